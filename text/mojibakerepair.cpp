#include "text/mojibakerepair.h"

#include "text/textcodec.h"

#include <algorithm>
#include <optional>

namespace {

constexpr qsizetype ProbeBytes = 64 * 1024;

const char *const IntermediateCodecs[] = {"cp1252", "latin-1"};


// Windows-1252 leaves five bytes undefined; the programs that make mojibake pass them
// through as the C1 characters of the same value, so the closing quote U+201D (E2 80 9D)
// comes out as "â€" followed by U+009D. The 8-bit layer is undone the same way.
bool is_passed_through(char16_t c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// The text in the 8-bit codec, when the codec holds every character of it.
std::optional<QByteArray> encode_8bit(const QString &text, const TextCodec &codec)
{
    const bool passThrough = codec.kind() == TextCodec::Kind::Cp1252;
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !(passThrough && is_passed_through(text[i].unicode())))
            continue;
        const QStringView piece = QStringView(text).mid(start, i - start);
        const QByteArray encoded = codec.encode(piece);
        const DecodeResult back = codec.decode(encoded, DecodeMode::Strict);
        if (!back.ok || back.text != piece)
            return std::nullopt;
        bytes += encoded;
        if (i < text.size())
            bytes += char(text[i].unicode());
        start = i + 1;
    }
    return bytes;
}

QString decode_8bit(const QByteArray &bytes, const TextCodec &codec)
{
    QString text = codec.decode(bytes, DecodeMode::Replace).text;
    if (codec.kind() == TextCodec::Kind::Cp1252) {
        // Each byte is one character in this codec, so positions match.
        for (qsizetype i = 0; i < bytes.size() && i < text.size(); ++i) {
            if (is_passed_through(uchar(bytes[i])))
                text[i] = QChar(uchar(bytes[i]));
        }
    }
    return text;
}

// The text one layer down, when the 8-bit codec holds every character of it and its
// bytes are well-formed UTF-8 that says something else.
std::optional<QString> undo_layer(const QString &text, const TextCodec &codec, const TextCodec &utf8)
{
    const std::optional<QByteArray> bytes = encode_8bit(text, codec);
    if (!bytes)
        return std::nullopt;
    DecodeResult inner = utf8.decode(*bytes, DecodeMode::Strict);
    if (!inner.ok || inner.text == text)
        return std::nullopt;
    return inner.text;
}

// The text the layers were undone from: each layer done again, innermost first.
QString garble_again(QString text, const QStringList &layers)
{
    const TextCodec utf8 = *TextCodec::for_name(u"utf-8");
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer)
        text = decode_8bit(utf8.encode(text), *TextCodec::for_name(*layer));
    return text;
}

bool is_byte_codec(const QString &codec)
{
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    if (!textCodec)
        return false;
    switch (textCodec->kind()) {
    case TextCodec::Kind::Utf8:
    case TextCodec::Kind::Utf8Sig:
    case TextCodec::Kind::Cp1252:
    case TextCodec::Kind::Latin1:
    case TextCodec::Kind::Iso88591:
        return true;
    default:
        return false;
    }
}

bool all_ascii(QByteArrayView bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return uchar(b) < 0x80; });
}

// A window of the bytes cut after an ASCII byte at both ends (the file's own ends
// excepted): in UTF-8, and so at every layer of mojibake, a cut there falls between
// characters.
QByteArrayView window_at(QByteArrayView bytes, qsizetype from, qsizetype size)
{
    qsizetype start = from;
    if (start > 0) {
        while (start < bytes.size() && uchar(bytes[start - 1]) >= 0x80)
            ++start;
    }
    qsizetype end = qMin(bytes.size(), start + size);
    if (end < bytes.size()) {
        while (end > start && uchar(bytes[end - 1]) >= 0x80)
            --end;
    }
    return bytes.sliced(start, end - start);
}

} // namespace

QString MojibakeRepair::layer_name(const QString &layer)
{
    return layer == QLatin1String("cp1252") ? QStringLiteral("Windows-1252") : QStringLiteral("Latin-1");
}

QStringList MojibakeRepair::layers_of(QString *text)
{
    const TextCodec utf8 = *TextCodec::for_name(u"utf-8");
    QStringList layers;
    while (layers.size() < MaxLayers) {
        bool undone = false;
        for (const char *name : IntermediateCodecs) {
            const TextCodec codec = *TextCodec::for_name(QString::fromLatin1(name));
            if (std::optional<QString> inner = undo_layer(*text, codec, utf8)) {
                *text = std::move(*inner);
                layers << QLatin1String(name);
                undone = true;
                break;
            }
        }
        if (!undone)
            break;
    }
    return layers;
}

QStringList MojibakeRepair::layers_at_start(QByteArrayView bytes, const QString &codec)
{
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    if (!textCodec)
        return {};
    const bool whole = bytes.size() <= ProbeBytes;
    QString start = textCodec->decode(bytes.first(qMin(bytes.size(), ProbeBytes)), DecodeMode::Replace).text;
    if (!whole) {
        // An ASCII character ends every UTF-8 sequence inside the mojibake, so cutting
        // after the last one cuts between characters at every layer.
        qsizetype cut = start.size();
        while (cut > 0 && start[cut - 1].unicode() >= 0x80)
            --cut;
        if (cut > 0)
            start.truncate(cut);
    }
    return layers_of(&start);
}

QString MojibakeRepair::explain(const QStringList &layers)
{
    QStringList steps;
    for (const QString &layer : layers)
        steps << QStringLiteral("read as %1, re-decoded as UTF-8").arg(layer_name(layer));
    return steps.join(QStringLiteral("; then "));
}

MojibakePlan MojibakeRepair::plan(QByteArrayView bytes, const QString &codec)
{
    MojibakePlan plan;
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    if (!textCodec)
        return plan;
    const DecodeResult read = textCodec->decode(bytes, DecodeMode::Strict);
    if (!read.ok)
        return plan;
    QString text = read.text;
    const QStringList layers = layers_of(&text);
    if (layers.isEmpty())
        return plan;

    // Backwards through every layer, then into the file's codec: the file's bytes again.
    const QString back = garble_again(text, layers);
    if (textCodec->encode(back) != bytes && textCodec->encode_with_mark(back) != bytes)
        return plan;

    plan.offered = true;
    plan.text = std::move(text);
    plan.layers = layers;
    plan.explanation = explain(layers);
    return plan;
}

MojibakePlan MojibakeRepair::plan_of_text(const QString &text)
{
    MojibakePlan plan;
    QString repaired = text;
    const QStringList layers = layers_of(&repaired);
    if (layers.isEmpty() || garble_again(repaired, layers) != text)
        return plan;
    plan.offered = true;
    plan.text = std::move(repaired);
    plan.layers = layers;
    plan.explanation = explain(layers);
    return plan;
}

QStringList MojibakeRepair::layers_in_sample(QByteArrayView bytes, const QString &codec)
{
    // Multi-byte codecs would need their own cuts; mojibake is met in files of these.
    if (!is_byte_codec(codec) || bytes.isEmpty())
        return {};
    const TextCodec textCodec = *TextCodec::for_name(codec);
    const qsizetype step = qMax(SampleWindowBytes, bytes.size() / SampleWindows);
    QStringList found;
    for (qsizetype from = 0; from < bytes.size(); from += step) {
        const QByteArrayView window = window_at(bytes, from, SampleWindowBytes);
        if (all_ascii(window))
            continue;
        DecodeResult read = textCodec.decode(window, DecodeMode::Strict);
        if (!read.ok)
            return {};
        const QStringList layers = layers_of(&read.text);
        // A window without C1 characters reads alike as Windows-1252 and Latin-1, so
        // windows agree on the number of layers; the whole file's plan names them.
        if (layers.isEmpty() || (!found.isEmpty() && layers.size() != found.size()))
            return {};
        found = layers;
    }
    if (found.isEmpty() || bytes.size() > WholeCheckBytes)
        return found;
    return plan(bytes, codec).layers;
}

QString MojibakeRepair::misread_sentence(const QStringList &layers)
{
    if (layers.isEmpty())
        return QString();
    // Outermost first in the plan; the story is told from the first misreading on.
    QStringList names;
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer)
        names << layer_name(*layer);
    QString sentence = QStringLiteral("This text looks like UTF-8 that was read as %1 before it was saved").arg(names[0]);
    if (names.size() > 1 && names.count(names[0]) == names.size()) {
        sentence += QStringLiteral(", %1 times over").arg(names.size());
    } else {
        for (qsizetype i = 1; i < names.size(); ++i)
            sentence += QStringLiteral(", then read as %1 and saved again").arg(names[i]);
    }
    return sentence + QLatin1Char('.');
}
