/*
 * Reads files whole into bytes, turns bytes into text through a named codec, and builds the bytes
 * of a text file without writing them out. read() chains read_bytes() and decode(), while
 * decode_for_editing() takes bytes already read and reports what its stronger clean changed.
 * Failures come back as ok == false with a message in error, so callers test ok first.
 */
#include "text/textfile.h"

#include "text/fileprobe.h"
#include "text/textcleaner.h"

#include <QFile>

namespace {

// The file was opened from its descriptor, so it has no name of its own to give.
BytesResult read_failure(const QString &path, const QFile &file)
{
    // A fresh result, so bytes read before the failure do not reach the caller. The two-argument
    // arg() fills both places at once, which leaves a "%2" inside the path as it is.
    BytesResult result;
    result.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
    return result;
}

constexpr qint64 UnsizedFileLimit = FileProbe::UnsizedFileLimit;

// Reads 64 KiB chunks until read() returns 0. On false, reason is set only when the limit was
// passed; left empty, it makes read_bytes() take the message from the QFile.
bool read_unsized(QFile &file, QByteArray &bytes, QString *reason)
{
    bytes.clear();
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // Tested before appending, so bytes never grows past the limit; exactly the limit is still
        // accepted.
        if (bytes.size() + got > UnsizedFileLimit) {
            *reason = QStringLiteral("The file reports no size and does not end within %1 MB")
                          .arg(UnsizedFileLimit >> 20);
            return false;
        }
        bytes.append(chunk.constData(), got);
    }
}

// Reads into a buffer of the file's size, so the bytes are held once.
bool read_whole(QFile &file, QByteArray &bytes, QString *reason)
{
    const qint64 size = file.size();
    // Size 0 does not prove a file empty: those under /proc, for example, report 0 yet have
    // content. A truly empty file also goes this way and gives empty bytes.
    if (file.isSequential() || size <= 0)
        return read_unsized(file, bytes, reason) && file.error() == QFileDevice::NoError;
    bytes = QByteArray(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    // Cuts off the uninitialised tail if the file ended before size bytes came.
    bytes.truncate(done);
    // The file may have grown since size() was taken.
    bytes += file.readAll();
    // readAll() has no failure value of its own, so the error state has to tell a failed read from
    // the end.
    return file.error() == QFileDevice::NoError;
}

} // namespace

BytesResult TextFile::read_bytes(const QString &path)
{
    QFile file;
    BytesResult result;
    QString reason;
    if (!FileProbe::open_regular(file, path, &reason)) {
        result.error = QStringLiteral("Cannot read %1: %2").arg(path, reason);
        return result;
    }
    if (!read_whole(file, result.bytes, &reason)) {
        if (reason.isEmpty())
            return read_failure(path, file);
        result.bytes.clear();
        result.error = QStringLiteral("Cannot read %1: %2").arg(path, reason);
        return result;
    }
    result.ok = true;
    return result;
}

TextResult TextFile::decode(QByteArrayView bytes, const QString &codec, DecodeMode mode)
{
    TextResult result;
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    if (!textCodec) {
        result.error = unknown_codec_message(codec);
        return result;
    }
    DecodeResult decoded = textCodec->decode(bytes, mode);
    if (!decoded.ok) {
        result.error = decoded.error;
        return result;
    }
    result.ok = true;
    result.text = TextCleaner::convert_line_breaks(std::move(decoded.text));
    // No cleaning here, but undecodable bytes may have become U+FFFD: the caller tells.
    result.report.codec = codec;
    result.report.replacements = decoded.replacements;
    return result;
}

TextResult TextFile::decode_for_editing(QByteArrayView bytes, const QString &codec)
{
    TextResult result;
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    if (!textCodec) {
        result.error = unknown_codec_message(codec);
        return result;
    }
    // Replace mode does not fail on ill-formed input, so ok is not tested here.
    DecodeResult decoded = textCodec->decode(bytes, DecodeMode::Replace);
    // The normalising clean turns CR LF and CR into LF as well: one pass does both.
    CleanCounts counts;
    LineEndCounts ends;
    result.text = TextCleaner::normalize_line_endings(std::move(decoded.text), &counts, &ends);
    result.report = ReadReport::make(bytes, codec, decoded.replacements, counts, ends);
    result.ok = true;
    return result;
}

TextResult TextFile::read(const QString &path, const QString &codec, DecodeMode mode)
{
    // Checked first, so that an unknown codec is reported without opening the file.
    if (!TextCodec::is_known(codec))
        return {false, {}, unknown_codec_message(codec)};
    BytesResult file = read_bytes(path);
    if (!file.ok)
        return {false, {}, file.error};
    return decode(file.bytes, codec, mode);
}

BytesResult TextFile::encode_file(QStringView text, const QString &codec)
{
    BytesResult result;
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    if (!textCodec) {
        result.error = unknown_codec_message(codec);
        return result;
    }
    // Set even if characters became "?"; TextCodec::unencodable() counts those.
    result.ok = true;
    result.bytes = textCodec->encode_with_mark(text);
    return result;
}

QString TextFile::unknown_codec_message(const QString &codec)
{
    return QStringLiteral("unknown encoding: %1").arg(codec);
}
