#include "text/secondopinion.h"

#include "text/textcodec.h"

#include <unicode/ucsdet.h>

namespace {

struct DetectorName
{
    const char *name;
    const char *codec;
};

// ICU's names for the charsets it can tell that are among the twelve codecs. UTF-16 and
// UTF-32 are named with their byte order; a mark would have decided before.
const DetectorName detectorNames[] = {
    {"UTF-8", "utf-8"},         {"UTF-16LE", "utf-16-le"}, {"UTF-16BE", "utf-16-be"},
    {"UTF-32LE", "utf-32-le"},  {"UTF-32BE", "utf-32-be"}, {"ISO-8859-1", "latin-1"},
    {"windows-1252", "cp1252"}, {"US-ASCII", "ascii"},
};

bool has_c1_bytes(QByteArrayView bytes)
{
    for (const char b : bytes) {
        if (uchar(b) >= 0x80 && uchar(b) < 0xA0)
            return true;
    }
    return false;
}

struct Detected
{
    QByteArray name;
    int confidence = 0;
};

Detected ask_detector(QByteArrayView sample)
{
    Detected detected;
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return detected;
    ucsdet_setText(detector, sample.data(), int32_t(sample.size()), &status);
    const UCharsetMatch *match = ucsdet_detect(detector, &status);
    if (U_SUCCESS(status) && match) {
        const char *name = ucsdet_getName(match, &status);
        const int confidence = ucsdet_getConfidence(match, &status);
        if (U_SUCCESS(status) && name) {
            detected.name = QByteArray(name);
            detected.confidence = confidence;
        }
    }
    ucsdet_close(detector);
    return detected;
}

} // namespace

QString SecondOpinion::codec_of_detector_name(QByteArrayView name, QByteArrayView bytes)
{
    for (const DetectorName &known : detectorNames) {
        if (name.compare(QByteArrayView(known.name), Qt::CaseInsensitive) != 0)
            continue;
        const QString codec = QString::fromLatin1(known.codec);
        // Read as Latin-1, bytes 80-9F are control characters that text hardly holds;
        // in Windows-1252 they are its curly quotes, dashes and euro sign.
        if (codec == QLatin1String("latin-1") && has_c1_bytes(bytes)
            && TextCodec::for_name(u"cp1252")->is_valid(bytes))
            return QStringLiteral("cp1252");
        return codec;
    }
    return QString();
}

QString SecondOpinion::decide(QByteArrayView bytes, const QString &current, QByteArrayView detectedName,
                              int confidence)
{
    if (confidence < MinConfidence)
        return QString();
    const QString codec = codec_of_detector_name(detectedName, bytes);
    const std::optional<TextCodec> offered = TextCodec::for_name(codec);
    if (codec.isEmpty() || codec == current || !offered || !offered->is_valid(bytes))
        return QString();
    // A reading that gives the text shown already is no remedy (UTF-16-LE for a file
    // read as UTF-16, Latin-1 for one read as Windows-1252 without bytes in 80-9F).
    const std::optional<TextCodec> now = TextCodec::for_name(current);
    const QByteArray sample = sample_of(bytes);
    if (now && now->decode(sample, DecodeMode::Replace).text == offered->decode(sample, DecodeMode::Replace).text)
        return QString();
    return codec;
}

QString SecondOpinion::codec_for(QByteArrayView bytes, const QString &current)
{
    if (bytes.isEmpty())
        return QString();
    const Detected detected = ask_detector(sample_of(bytes));
    return decide(bytes, current, detected.name, detected.confidence);
}

QByteArray SecondOpinion::sample_of(QByteArrayView bytes)
{
    if (bytes.size() <= WholeSampleBytes)
        return bytes.toByteArray();
    QByteArray sample;
    sample.reserve(WholeSampleBytes);
    // Even steps keep every window on the file's UTF-16 code-unit boundaries.
    const qsizetype step = (bytes.size() / SampleWindows) & ~qsizetype(1);
    for (int i = 0; i < SampleWindows; ++i)
        sample.append(bytes.sliced(i * step, SampleWindowBytes));
    return sample;
}

QString SecondOpinion::display_name(const QString &codec)
{
    if (codec == QLatin1String("cp1252"))
        return QStringLiteral("Windows-1252");
    if (codec == QLatin1String("latin-1") || codec == QLatin1String("iso-8859-1"))
        return QStringLiteral("Latin-1");
    return TextCodec::upper_name(codec);
}

QString SecondOpinion::sentence(const QString &codec)
{
    return QStringLiteral("These bytes look like %1 text.").arg(display_name(codec));
}
