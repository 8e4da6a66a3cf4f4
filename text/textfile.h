#pragma once

#include "text/readreport.h"
#include "text/textcodec.h"

#include <QByteArray>
#include <QString>

struct TextResult
{
    bool ok = false;
    QString text;
    QString error;
    ReadReport report;   // decode_for_editing fills it; decode and read give the U+FFFD count only
};

struct BytesResult
{
    bool ok = false;
    QByteArray bytes;
    QString error;
};

// Reading files as text and building the content of text files. Files are read
// whole; line ends are LF in memory and on disk.
class TextFile
{
public:
    // The whole file; error is a readable description that includes the OS reason.
    static BytesResult read_bytes(const QString &path);
    // Decodes with the named codec, then turns every CR LF and lone CR into LF.
    static TextResult decode(QByteArrayView bytes, const QString &codec, DecodeMode mode);
    static TextResult read(const QString &path, const QString &codec, DecodeMode mode);
    // What opening puts into an editor: decoded with replacement and passed through the
    // normalising clean, with the report of what that changed.
    static TextResult decode_for_editing(QByteArrayView bytes, const QString &codec);
    // The codec's byte-order mark, then the text encoded with replacement.
    static BytesResult encode_file(QStringView text, const QString &codec);

    static QString unknown_codec_message(const QString &codec);
};
