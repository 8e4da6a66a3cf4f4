#include "text/encodingdetector.h"

#include "text/textcodec.h"
#include "text/textfile.h"

namespace {

struct Mark
{
    QByteArrayView bytes;
    const char *codec;
};

// Longer marks first: FF FE 00 00 is UTF-32LE although it starts with the UTF-16LE mark.
const Mark marks[] = {
    {QByteArrayView("\xFF\xFE\x00\x00", 4), "utf-32-le"},
    {QByteArrayView("\x00\x00\xFE\xFF", 4), "utf-32-be"},
    {QByteArrayView("\xFF\xFE", 2), "utf-16-le"},
    {QByteArrayView("\xFE\xFF", 2), "utf-16-be"},
    {QByteArrayView("\xEF\xBB\xBF", 3), "utf-8-sig"},
};

// "cp1252" and "iso-8859-1" would follow "latin-1", but Latin-1 decodes every byte
// sequence, so the trials end there.
const char *const trials[] = {"utf-8", "utf-16"};

} // namespace

QString EncodingDetector::detect(QByteArrayView bytes)
{
    for (const Mark &mark : marks) {
        if (bytes.startsWith(mark.bytes))
            return QString::fromLatin1(mark.codec);
    }
    for (const char *name : trials) {
        if (TextCodec::for_name(QString::fromLatin1(name))->is_valid(bytes))
            return QString::fromLatin1(name);
    }
    return QStringLiteral("latin-1");
}

// Detection reads the file once and runs the mark probe and every trial on the bytes
// in memory. Each result equals the one of reading the first four bytes and then
// reopening the file for each trial: the probe looks at the same first bytes, and a
// trial's verdict depends only on the content (the line-break conversion after
// decoding cannot make a decoding fail). Only a file that cannot be read gives fallback.
QString EncodingDetector::detect_file(const QString &path, const QString &fallback)
{
    const BytesResult file = TextFile::read_bytes(path);
    return file.ok ? detect(file.bytes) : fallback;
}
