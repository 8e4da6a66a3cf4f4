#include "text/encodingcandidates.h"

#include "text/encodingdiagnosis.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"

#include <tuple>

namespace {

// A cut through the bytes can change only the last few characters decoded before it: a
// truncated UTF-8 sequence (three bytes at most), half a surrogate pair, part of a UTF-32
// unit. Dropping this many units from a prefix leaves what the whole decoding starts with.
constexpr qsizetype UnsettledUnits = 8;
constexpr qsizetype FirstPrefixBytes = 16 * 1024;

QString cleaned_reading(QString raw, bool cleaned)
{
    QString text = TextCleaner::normalize_line_endings(std::move(raw));
    return cleaned ? TextCleaner::clean_aggressive(std::move(text)) : text;
}

// Units taken by the first count code points of text (all of it when shorter).
qsizetype units_of_code_points(QStringView text, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype seen = 0; seen < count && units < text.size(); ++seen) {
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size()
                          && text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units;
}

bool is_implausible(char32_t c)
{
    if (c == 0x09 || c == 0x0A || c == 0x0D)
        return false;
    if (EncodingDiagnosis::is_suspicious(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

} // namespace

const QList<EncodingCandidate> &EncodingCandidates::all()
{
    static const QList<EncodingCandidate> candidates = {
        {QStringLiteral("UTF-8"), QStringLiteral("utf-8")},
        {QStringLiteral("UTF-8 with BOM"), QStringLiteral("utf-8-sig")},
        {QStringLiteral("UTF-16"), QStringLiteral("utf-16")},
        {QStringLiteral("UTF-16 LE"), QStringLiteral("utf-16-le")},
        {QStringLiteral("UTF-16 BE"), QStringLiteral("utf-16-be")},
        {QStringLiteral("UTF-32"), QStringLiteral("utf-32")},
        {QStringLiteral("UTF-32 LE"), QStringLiteral("utf-32-le")},
        {QStringLiteral("UTF-32 BE"), QStringLiteral("utf-32-be")},
        {QStringLiteral("Windows-1252 (CP1252)"), QStringLiteral("cp1252")},
        {QStringLiteral("Latin-1 (ISO-8859-1)"), QStringLiteral("latin-1")},
        {QStringLiteral("ASCII"), QStringLiteral("ascii")},
    };
    return candidates;
}

TextResult EncodingCandidates::reading(QByteArrayView bytes, const QString &codec, bool cleaned)
{
    // Read as opening reads, with the report of what the normalising clean changed.
    TextResult result = TextFile::decode_for_editing(bytes, codec);
    if (result.ok && cleaned)
        result.text = TextCleaner::clean_aggressive(std::move(result.text));
    return result;
}

ReadingPreview EncodingCandidates::preview(QByteArrayView bytes, const QString &codec, bool cleaned,
                                           qsizetype limit)
{
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    if (!textCodec)
        return {};
    // The normalising clean may drop much of a prefix (a UTF-16 file read as UTF-8 loses
    // every other byte), so the prefix grows until it yields more than the preview shows.
    for (qsizetype take = qMin(bytes.size(), FirstPrefixBytes);; take = qMin(bytes.size(), take * 4)) {
        const bool whole = take == bytes.size();
        QString raw = textCodec->decode(bytes.first(take), DecodeMode::Replace).text;
        if (!whole) {
            raw.chop(qMin(raw.size(), UnsettledUnits));
            // A high surrogate or a CR at the cut may pair with what follows it.
            while (!raw.isEmpty() && (raw.back().isHighSurrogate() || raw.back() == QLatin1Char('\r')))
                raw.chop(1);
        }
        const QString text = cleaned_reading(std::move(raw), cleaned);
        const qsizetype units = units_of_code_points(text, limit);
        if (units < text.size())
            return {text.left(units), true};
        if (whole)
            return {text, false};
    }
}

QString EncodingCandidates::finished(QString raw, bool cleaned)
{
    return cleaned_reading(std::move(raw), cleaned);
}

ReadingPreview EncodingCandidates::preview_of(const QString &reading, qsizetype limit)
{
    const qsizetype units = units_of_code_points(reading, limit);
    return {reading.left(units), units < reading.size()};
}

ReadingScore EncodingCandidates::score(QStringView text)
{
    ReadingScore score;
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = units[i];
        // Most of a text is ASCII: settle it without a look at the character tables.
        if (c < 0x80) {
            if (c >= 0x20 && c < 0x7F)
                ++score.ascii;
            else if (c != 0x09 && c != 0x0A && c != 0x0D)
                ++score.suspicious;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), units[i + 1]);
            ++i;
        }
        if (c == 0xFFFD)
            ++score.replacements;
        else if (is_implausible(c))
            ++score.suspicious;
    }
    return score;
}

int EncodingCandidates::best_reading(const QList<ReadingScore> &scores)
{
    const auto rank = [](const ReadingScore &s) {
        return std::make_tuple(s.misread_layers == 0, s.replacements, s.suspicious, s.misread_layers, -s.ascii);
    };
    int best = -1;
    for (int i = 0; i < scores.size(); ++i) {
        if (best < 0 || rank(scores[i]) < rank(scores[best]))
            best = i;
    }
    return best;
}
