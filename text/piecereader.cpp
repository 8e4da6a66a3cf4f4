#include "text/piecereader.h"

#include "text/backgroundrelease.h"
#include "text/encodingdetector.h"
#include "text/fileprobe.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Decodes a file's bytes whole in the codec detection chose, and lets the bytes go
// before the editor copies the text.
void decode_whole(QByteArray &bytes, OpenedText &opened)
{
    TextResult decoded = TextFile::decode_for_editing(bytes, opened.codec);
    BackgroundRelease::release(std::exchange(bytes, QByteArray()));
    if (!decoded.ok) {
        opened.error = decoded.error;
        return;
    }
    opened.ok = true;
    opened.text = std::move(decoded.text);
    opened.report = decoded.report;
}

// The codec that decodes the pieces after the first: the same but without the mark a
// codec drops at the start. Empty for codecs whose pieces are not cut here (UTF-16 and
// UTF-32 are decoded whole).
QString codec_after_first_piece(const QString &codec)
{
    if (codec == QLatin1String("utf-8") || codec == QLatin1String("utf-8-sig"))
        return QStringLiteral("utf-8");
    if (codec == QLatin1String("latin-1"))
        return codec;
    return QString();
}

bool stop_asked(const PieceRead &how)
{
    return how.stop && how.stop->load();
}

} // namespace

OpenedText read_for_editing(const QString &path)
{
    OpenedText opened;
    // One read serves detection and decoding; detection on the bytes in memory gives
    // the same codec as probing the file again would.
    BytesResult bytes = TextFile::read_bytes(path);
    if (!bytes.ok) {
        opened.error = bytes.error;
        return opened;
    }
    opened.codec = EncodingDetector::detect(bytes.bytes);
    decode_whole(bytes.bytes, opened);
    return opened;
}

HeadText read_head_for_editing(const QString &path, qint64 head_bytes)
{
    HeadText head;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return head;
    QByteArray bytes = file.read(head_bytes);
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    if (lastBreak < 0)
        return head;
    bytes.truncate(lastBreak + 1);
    const QString codec = EncodingDetector::detect(bytes);
    // Without a mark, UTF-16 is a guess from the whole content; a beginning alone says
    // too little to show it.
    if (codec == QLatin1String("utf-16"))
        return head;
    TextResult decoded = TextFile::decode_for_editing(bytes, codec);
    const qsizetype lastLine = decoded.ok ? decoded.text.lastIndexOf(QLatin1Char('\n')) : -1;
    if (lastLine < 0)
        return head;
    decoded.text.truncate(lastLine + 1);
    head.text = std::move(decoded.text);
    head.bytes = bytes.size();
    return head;
}

OpenedText read_in_pieces(const QString &path, const PieceRead &how)
{
    OpenedText opened;
    QFile file;
    QString reason;
    if (!FileProbe::open_regular(file, path, &reason)) {
        opened.error = QStringLiteral("Cannot read %1: %2").arg(path, reason);
        return opened;
    }
    const qint64 size = file.size();
    if (file.isSequential() || size <= 0) {
        // Made up by the system as it is read: the whole-file read and its own bound.
        file.close();
        BytesResult bytes = TextFile::read_bytes(path);
        if (!bytes.ok) {
            opened.error = bytes.error;
            return opened;
        }
        return read_in_pieces(std::move(bytes.bytes), how);
    }
    const qint64 limit = how.size_limit >= 0 ? qMin(size, how.size_limit) : size;
    QByteArray bytes(limit, Qt::Uninitialized);
    qint64 done = 0;
    while (done < limit) {
        if (stop_asked(how)) {
            opened.stopped = true;
            return opened;
        }
        const qint64 got = file.read(bytes.data() + done, qMin<qint64>(qMax<qsizetype>(1, how.read_bytes), limit - done));
        if (got < 0) {
            opened.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
            return opened;
        }
        if (got == 0)
            break;
        done += got;
        if (how.on_read)
            how.on_read(done);
    }
    bytes.truncate(done);
    char more = 0;
    const bool grew = done == limit && file.read(&more, 1) == 1;
    if (grew) {
        // The last line may be half written: the text ends after the last whole one.
        const qsizetype lastBreak = bytes.lastIndexOf('\n');
        if (lastBreak >= 0)
            bytes.truncate(lastBreak + 1);
    }
    opened = read_in_pieces(std::move(bytes), how);
    opened.grew = grew;
    return opened;
}

OpenedText read_in_pieces(QByteArray bytes, const PieceRead &how)
{
    OpenedText opened;
    opened.codec = how.codec.isEmpty() ? EncodingDetector::detect(bytes) : how.codec;
    const std::optional<TextCodec> first = TextCodec::for_name(opened.codec);
    const QString rest = codec_after_first_piece(opened.codec);
    if (!first || rest.isEmpty()) {
        decode_whole(bytes, opened);
        if (!opened.ok)
            return opened;
        opened.lines = std::count(opened.text.cbegin(), opened.text.cend(), QLatin1Char('\n')) + 1;
        if (stop_asked(how))
            opened.stopped = true;
        else
            how.sink(std::exchange(opened.text, QString()));
        return opened;
    }
    const std::optional<TextCodec> next = TextCodec::for_name(rest);
    const QByteArrayView all(bytes);
    CleanCounts cleaned;
    LineEndCounts ends;   // a piece never splits a CR LF, so the pieces' counts add up
    qsizetype replacements = 0;
    qsizetype breaks = 0;
    for (qsizetype from = 0; from < all.size();) {
        if (stop_asked(how)) {
            opened.stopped = true;
            break;
        }
        qsizetype to = all.size();
        const qsizetype piece = qMax<qsizetype>(1, how.piece_bytes);
        if (from + piece < all.size()) {
            const qsizetype lineEnd = bytes.indexOf('\n', from + piece);
            to = lineEnd < 0 ? all.size() : lineEnd + 1;
        }
        DecodeResult decoded = (from == 0 ? *first : *next).decode(all.sliced(from, to - from), DecodeMode::Replace);
        CleanCounts counts;
        QString text = TextCleaner::normalize_line_endings(std::move(decoded.text), &counts, &ends);
        cleaned += counts;
        replacements += decoded.replacements;
        breaks += std::count(text.cbegin(), text.cend(), QLatin1Char('\n'));
        how.sink(std::move(text));
        from = to;
    }
    opened.report = ReadReport::make(bytes, opened.codec, replacements, cleaned, ends);
    BackgroundRelease::release(std::exchange(bytes, QByteArray()));
    opened.lines = breaks + 1;
    opened.ok = true;
    return opened;
}
