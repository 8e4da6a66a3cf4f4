#include "text/mojibakerepair.h"

#include "text/textcodec.h"

#include <optional>

namespace {

constexpr qsizetype ProbeBytes = 64 * 1024;

const char *const IntermediateCodecs[] = {"cp1252", "latin-1"};

QString display_name(const QString &codec)
{
    return codec == QLatin1String("cp1252") ? QStringLiteral("Windows-1252") : QStringLiteral("Latin-1");
}

// The text one layer down, when codec holds every character of it and its bytes are
// well-formed UTF-8 that says something else.
std::optional<QString> undo_layer(const QString &text, const TextCodec &codec, const TextCodec &utf8)
{
    const QByteArray bytes = codec.encode(text);
    const DecodeResult back = codec.decode(bytes, DecodeMode::Strict);
    if (!back.ok || back.text != text)
        return std::nullopt;
    DecodeResult inner = utf8.decode(bytes, DecodeMode::Strict);
    if (!inner.ok || inner.text == text)
        return std::nullopt;
    return inner.text;
}

} // namespace

QStringList MojibakeRepair::layersOf(QString *text)
{
    const TextCodec utf8 = *TextCodec::forName(u"utf-8");
    QStringList layers;
    while (layers.size() < MaxLayers) {
        bool undone = false;
        for (const char *name : IntermediateCodecs) {
            const TextCodec codec = *TextCodec::forName(QString::fromLatin1(name));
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

bool MojibakeRepair::startLooksRepairable(QByteArrayView bytes, const QString &codec)
{
    const std::optional<TextCodec> textCodec = TextCodec::forName(codec);
    if (!textCodec)
        return false;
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
    return !layersOf(&start).isEmpty();
}

MojibakePlan MojibakeRepair::plan(QByteArrayView bytes, const QString &codec)
{
    MojibakePlan plan;
    const std::optional<TextCodec> textCodec = TextCodec::forName(codec);
    if (!textCodec)
        return plan;
    const DecodeResult read = textCodec->decode(bytes, DecodeMode::Strict);
    if (!read.ok)
        return plan;
    QString text = read.text;
    const QStringList layers = layersOf(&text);
    if (layers.isEmpty())
        return plan;

    // Backwards through every layer, then into the file's codec: the file's bytes again.
    const TextCodec utf8 = *TextCodec::forName(u"utf-8");
    QString back = text;
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer)
        back = TextCodec::forName(*layer)->decode(utf8.encode(back), DecodeMode::Strict).text;
    if (textCodec->encode(back) != bytes && textCodec->encodeWithMark(back) != bytes)
        return plan;

    QStringList steps;
    for (const QString &layer : layers)
        steps << QStringLiteral("read as %1, re-decoded as UTF-8").arg(display_name(layer));
    plan.offered = true;
    plan.text = std::move(text);
    plan.layers = layers;
    plan.explanation = steps.join(QStringLiteral("; then "));
    return plan;
}
