/*
 * Looks in decoded text for traces of a wrong decoding, counts them as issues and rewrites or
 * removes those it has a rule for. diagnose() only reads; repair() edits its own copy in steps
 * whose order matters and records each one. left_after_repair() then searches the text before the
 * repair for sequences the repair misjudged, and the text after it for what still looks wrong,
 * partly by running diagnose() again. The other methods turn issues and records into text for
 * display.
 */
#include "text/encodingdiagnosis.h"

#include "text/textcodec.h"

#include <QHash>

namespace {

// One row of the table below. U+2019 is E2 80 99 in UTF-8, which Windows-1252 shows as the three
// characters of the first row; right is what repair() writes, there the plain ASCII apostrophe and
// not U+2019.
struct MojibakePattern {
    const char16_t *wrong;
    const char16_t *description;
    const char16_t *right;
};

// UTF-8 punctuation and accents read as Windows-1252. The apostrophe and the opening
// quote come before the bare "â€" they start with, so the repair of the closing quote
// only meets what is left of it.
constexpr MojibakePattern Mojibake[] = {
    {u"\u00E2\u20AC\u2122", u"Smart apostrophe misencoded", u"'"},
    {u"\u00E2\u20AC\u0153", u"Smart quote (open) misencoded", u"\""},
    {u"\u00E2\u20AC", u"Smart quote (close) misencoded", u"\""},
    {u"\u00C3\u00A9", u"Accented \u00E9 misencoded", u"\u00E9"},
    {u"\u00C3\u00A8", u"Accented \u00E8 misencoded", u"\u00E8"},
    {u"\u00C3 ", u"Accented \u00E0 misencoded", u"\u00E0"},
};

// The suspicious characters are counted but not listed beyond this many.
constexpr qsizetype SuspiciousLimit = 200;
// The repair removes Hangul syllables only when there are this few of them: more are
// more likely real Korean text than artifacts.
constexpr qsizetype HangulRepairLimit = 50;

QString str(const char16_t *text)
{
    return QStringView(text).toString();
}

// Every occurrence of wrong replaced, in one pass over the text. QString::replace moves
// the tail of the text once per few thousand occurrences, which on a big text with many
// of them takes minutes.
qsizetype replace_all(QString &text, QStringView wrong, QStringView right)
{
    // wrong must not be empty, or from would stay where it is and the loop would not end. For
    // "a\r\nb\r\n" with "\n" as right, matches at 1 and 4 move from to 3 and then 6, giving
    // "a\nb\n" and a count of 2.
    qsizetype at = text.indexOf(wrong);
    if (at < 0)
        return 0;
    QString out;
    // Enough for the whole result as long as right is no longer than wrong, which holds for the
    // table's rows and the other calls here.
    out.reserve(text.size());
    qsizetype from = 0;
    qsizetype count = 0;
    for (; at >= 0; at = text.indexOf(wrong, from)) {
        out.append(QStringView(text).mid(from, at - from));
        out.append(right);
        from = at + wrong.size();
        ++count;
    }
    out.append(QStringView(text).mid(from));
    text = std::move(out);
    return count;
}

} // namespace

const QString &EncodingDiagnosis::utf16_marker()
{
    // Built once and shared, so diagnose() and repair() search for the same two units and the
    // returned reference stays valid.
    static const QString marker = QStringView(u"\u0A0D\u0D00").toString();
    return marker;
}

bool EncodingDiagnosis::is_suspicious(char32_t c)
{
    if (is_hangul_syllable(c))
        return true;
    // The marker's own two units lie inside the ranges below. They are left out because diagnose()
    // reports the pair as an issue of its own.
    if (c == 0x0A0D || c == 0x0D00)
        return false;
    return (c >= 0x0D00 && c <= 0x0D7F) || (c >= 0x0A00 && c <= 0x0A7F);
}

qsizetype EncodingDiagnosis::count_of(QStringView text, QStringView what)
{
    // An empty what would match everywhere without moving at forward, so the loop below would not
    // end. Matches do not overlap: "aa" is found once in "aaa".
    if (what.isEmpty())
        return 0;
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + what.size()))
        ++count;
    return count;
}

qsizetype EncodingDiagnosis::code_points(QStringView text)
{
    // Only a high surrogate directly followed by a low one counts as a pair; a lone surrogate
    // stays one code point. An "a" and one emoji are 3 units with 1 pair, so 2.
    qsizetype pairs = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            ++pairs;
    }
    return text.size() - pairs;
}

QList<EncodingIssue> EncodingDiagnosis::diagnose(QStringView text)
{
    QList<EncodingIssue> issues;
    const QString &marker = utf16_marker();
    if (const qsizetype markers = count_of(text, marker)) {
        issues.append({QStringLiteral("UTF-16 CRLF Artifact"),
                       QStringLiteral("Found %1 instances of %2 (UTF-16 line endings read as UTF-8)")
                           .arg(markers)
                           .arg(marker),
                       markers});
    }
    if (const qsizetype nulls = text.count(QChar(0))) {
        issues.append({QStringLiteral("Null Bytes"),
                       QStringLiteral("Found %1 null bytes (possible binary data)").arg(nulls), nulls});
    }

    const qsizetype crlf = count_of(text, u"\r\n");
    // The plain counts include the characters inside CRLF pairs, so those are taken off.
    // "a\r\nb\nc\r" has one CRLF, 2 - 1 = 1 lone LF and 2 - 1 = 1 lone CR.
    const qsizetype lf = text.count(QLatin1Char('\n')) - crlf;
    const qsizetype cr = text.count(QLatin1Char('\r')) - crlf;
    // Each comparison adds 1 for a kind of line break in use; two kinds make the endings mixed.
    // The issue's count is the breaks that are not a plain LF.
    if ((crlf > 0) + (lf > 0) + (cr > 0) >= 2) {
        issues.append({QStringLiteral("Mixed Line Endings"),
                       QStringLiteral("CRLF: %1, LF: %2, CR: %3").arg(crlf).arg(lf).arg(cr), crlf + cr});
    }

    // Positions are in code points: every low surrogate after a high one is no
    // position of its own. Suspicious characters all lie in the BMP.
    qsizetype suspicious = 0;
    qsizetype first = -1;
    qsizetype pairs = 0;
    const char16_t *units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both ranges in is_suspicious() and the surrogates start at U+0A00 or above, so anything
        // lower needs no further test.
        const char16_t u = units[i];
        if (u < 0x0A00)
            continue;
        // The else branch counts each suspicious character but sets first only at the first one.
        // With an emoji before it, that character is at unit 2 with pairs at 1, so its position is
        // 1.
        if (QChar::isLowSurrogate(u) && i > 0 && QChar::isHighSurrogate(units[i - 1]))
            ++pairs;
        else if (is_suspicious(u) && suspicious++ == 0)
            first = i - pairs;
    }
    // 199 characters are reported, 200 are not: a text full of them gets no issue of this type.
    if (suspicious >= 1 && suspicious < SuspiciousLimit) {
        issues.append({QStringLiteral("Suspicious Characters"),
                       QStringLiteral("Found %1 characters that may be encoding artifacts at positions like %2")
                           .arg(suspicious)
                           .arg(first),
                       suspicious});
    }

    if (text.startsWith(QChar(0xFEFF)))
        issues.append({QStringLiteral("UTF-8 BOM"), QStringLiteral("File starts with byte order mark"), 1});

    for (const MojibakePattern &pattern : Mojibake) {
        const QString wrong = str(pattern.wrong);
        if (const qsizetype count = count_of(text, wrong)) {
            issues.append({QStringLiteral("Mojibake"),
                           QStringLiteral("%1: %2 instances of \"%3\"").arg(str(pattern.description)).arg(count).arg(wrong),
                           count});
        }
    }
    return issues;
}

EncodingRepair EncodingDiagnosis::repair(QString text)
{
    EncodingRepair result;
    // QString shares its data, so this copy costs little until a step changes text.
    const QString original = text;
    const QString &marker = utf16_marker();
    if (const qsizetype markers = replace_all(text, marker, QStringView())) {
        result.records << QStringLiteral("Removed %1 UTF-16 CRLF artifacts (%2)").arg(markers).arg(marker);
    }
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
        result.records << QStringLiteral("Removed UTF-8 BOM");
    }
    // Null bytes go before the line endings are handled: a CR and an LF with a null between them
    // then meet as one CRLF and become one LF, not two.
    if (const qsizetype nulls = text.count(QChar(0))) {
        text.remove(QChar(0));
        result.records << QStringLiteral("Removed %1 null bytes").arg(nulls);
    }
    // Every CR goes, also when the line endings were not mixed.
    if (text.contains(QLatin1Char('\r'))) {
        // CRLF has to go first. If each CR were replaced on its own, "a\r\nb" would end up with
        // two line breaks.
        replace_all(text, u"\r\n", u"\n");
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        result.records << QStringLiteral("Normalized line endings to LF (Unix style)");
    }
    for (const MojibakePattern &pattern : Mojibake) {
        const QString wrong = str(pattern.wrong);
        const QString right = str(pattern.right);
        if (const qsizetype count = replace_all(text, wrong, right)) {
            result.records << QStringLiteral("Fixed %1 mojibake: %2 \u2192 %3").arg(count).arg(wrong, right);
        }
    }
    qsizetype hangul = 0;
    for (QChar c : std::as_const(text))
        hangul += is_hangul_syllable(c.unicode());
    // 1 to 49 syllables are removed, 50 or more stay. The other ranges of is_suspicious() are not
    // touched here, so diagnose() can still report them afterwards.
    if (hangul >= 1 && hangul < HangulRepairLimit) {
        text.removeIf([](QChar c) { return is_hangul_syllable(c.unicode()); });
        result.records << QStringLiteral("Removed %1 suspicious characters (likely encoding artifacts)").arg(hangul);
    }
    // Must come before the move below, after which text no longer reliably holds the result.
    result.changed = text != original;
    result.text = std::move(text);
    return result;
}

EncodingDiagnosis::Severity EncodingDiagnosis::severity(qsizetype count)
{
    // The limits belong to the lower level: 10 is still Info, 11 to 50 are Warning, 51 is
    // Critical.
    if (count > 50)
        return Severity::Critical;
    if (count > 10)
        return Severity::Warning;
    return Severity::Info;
}

namespace {

struct SeverityLook {
    const char16_t *icon;
    const char16_t *name;
};

SeverityLook look_of(EncodingDiagnosis::Severity severity)
{
    switch (severity) {
    case EncodingDiagnosis::Severity::Critical:
        return {u"\U0001F534", u"CRITICAL"};
    case EncodingDiagnosis::Severity::Warning:
        return {u"\U0001F7E1", u"WARNING"};
    // Leaves the switch for the return below it, so a value outside the listed cases would also be
    // shown as INFO.
    case EncodingDiagnosis::Severity::Info:
        break;
    }
    return {u"\u26A0\uFE0F", u"INFO"};
}

} // namespace

QString EncodingDiagnosis::severity_icon(qsizetype count)
{
    return str(look_of(severity(count)).icon);
}

QString EncodingDiagnosis::severity_name(qsizetype count)
{
    return str(look_of(severity(count)).name);
}

QString EncodingDiagnosis::row_text(const EncodingIssue &issue)
{
    // One arg() call with all three values fills the places in a single pass, so a "%1" inside a
    // description is not taken for a place to fill.
    return QStringLiteral("%1 %2: %3").arg(severity_icon(issue.count), issue.type, issue.description);
}

QString EncodingDiagnosis::details_text(const EncodingIssue &issue)
{
    return QStringLiteral("%1\n\n%2\n\nOccurrences: %3").arg(issue.type, issue.description).arg(issue.count);
}

QString EncodingDiagnosis::report(const QString &name, const QList<EncodingIssue> &issues)
{
    const QString rule(60, QLatin1Char('='));
    QStringList lines{QStringLiteral("ENCODING DIAGNOSTICS REPORT"), QStringLiteral("File: %1").arg(name), rule,
                      QString()};
    for (const EncodingIssue &issue : issues) {
        lines << QStringLiteral("[%1] %2").arg(severity_name(issue.count), issue.type)
              << QStringLiteral("  ") + issue.description << QString();
    }
    // Counts the entries of the list, not their occurrences: one entry for 300 null bytes adds 1.
    lines << rule << QStringLiteral("Total issues: %1").arg(issues.size());
    return lines.join(QLatin1Char('\n'));
}

QString EncodingDiagnosis::repair_summary(const EncodingRepair &repair, qsizetype before, qsizetype after,
                                          const QStringList &left)
{
    QStringList lines;
    for (const QString &record : repair.records)
        lines << QStringLiteral("  \u2022 ") + record;
    // left alone decides the heading and whether the "Still left" part appears; the records do not
    // affect either.
    QString summary = left.isEmpty() ? QStringLiteral("\u2713 Repairs Applied Successfully\n\n")
                                     : QStringLiteral("\u2713 Repairs Applied; Some Issues Remain\n\n");
    summary += lines.join(QLatin1Char('\n'));
    if (!left.isEmpty()) {
        QStringList leftLines;
        for (const QString &line : left)
            leftLines << QStringLiteral("  \u2022 ") + line;
        summary += QStringLiteral("\n\nStill left:\n") + leftLines.join(QLatin1Char('\n'));
    }
    return summary + QStringLiteral("\n\nOriginal: %1 chars\nRepaired: %2 chars").arg(before).arg(after);
}

namespace {

// The byte each character stands for when UTF-8 is seen through Windows-1252: its
// Windows-1252 byte, or for a C1 control (how Latin-1 and the five undefined bytes of
// Windows-1252 come through) its own value. -1 for other characters.
int misread_byte(char16_t c)
{
    static const QHash<char16_t, uchar> bytes = [] {
        QHash<char16_t, uchar> map;
        const TextCodec cp1252 = *TextCodec::for_name(u"cp1252");
        // b is an int because a uchar would wrap from 0xFF to 0 and the loop would not end. Each
        // byte is decoded alone, and one the strict decoding refuses stays out of the map.
        for (int b = 0x80; b <= 0xFF; ++b) {
            const DecodeResult read = cp1252.decode(QByteArray(1, char(b)), DecodeMode::Strict);
            if (read.ok && read.text.size() == 1)
                map.insert(read.text[0].unicode(), uchar(b));
        }
        return map;
    }();
    if (c < 0x80)
        return c;
    if (c < 0xA0)
        return c;
    // The map holds only values from 0x80 up, so 0 can stand for a missing entry. The euro sign
    // gives 0x80, U+0100 gives -1.
    return bytes.value(c, 0) ? bytes.value(c) : -1;
}

bool is_continuation(int byte)
{
    // A -1 from misread_byte() falls outside the range, so a character that stands for no byte
    // breaks off the sequence.
    return byte >= 0x80 && byte <= 0xBF;
}

// The UTF-8 sequence that the characters at at spell when seen as bytes: its length in
// characters and the character it stands for, or 0 when there is none.
qsizetype misread_sequence_at(QStringView text, qsizetype at, QString *meant)
{
    // at must lie inside text. For "Ã©" the lead is 0xC3, so the length is 2; the second character
    // gives 0xA9, and C3 A9 decodes to "é". C0, C1 and values above F4 start no valid UTF-8 and
    // give length 0.
    const int lead = misread_byte(text[at].unicode());
    const qsizetype length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                          : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    QByteArray bytes(1, char(lead));
    for (qsizetype i = 1; i < length; ++i) {
        const int byte = misread_byte(text[at + i].unicode());
        if (!is_continuation(byte))
            return 0;
        bytes += char(byte);
    }
    // The ranges checked so far still admit byte runs that UTF-8 forbids, such as E0 80 80, so the
    // strict decoding has the last word. meant is written only on success.
    const DecodeResult read = TextCodec::for_name(u"utf-8")->decode(bytes, DecodeMode::Strict);
    if (!read.ok)
        return 0;
    *meant = read.text;
    return length;
}

} // namespace

QStringList EncodingDiagnosis::left_after_repair(QStringView before, QStringView after)
{
    QStringList left;
    // "â€" and one more character spell three bytes of UTF-8; only "â€" before U+009D,
    // or at the end, is the closing quote the repair writes.
    const QStringView quoteStart = u"\u00E2\u20AC";
    qsizetype wrongQuotes = 0;
    QString firstWrong, firstMeant;
    for (qsizetype at = before.indexOf(quoteStart); at >= 0; at = before.indexOf(quoteStart, at + 2)) {
        if (at + 2 >= before.size())
            continue;
        const char16_t next = before[at + 2].unicode();
        QString meant;
        // The first two characters complete patterns repaired on their own, and U+009D completes a
        // real closing quote. Without a valid three-byte sequence there is no other meaning to
        // report. U+201C passes: it stands for 0x93, and E2 80 93 is an en dash.
        if (next == 0x2122 || next == 0x0153 || next == 0x009D || misread_sequence_at(before, at, &meant) != 3)
            continue;
        if (wrongQuotes++ == 0) {
            firstWrong = before.mid(at, 3).toString();
            firstMeant = meant;
        }
    }
    if (wrongQuotes > 0) {
        left << QStringLiteral("%1 \"\u00E2\u20AC\" %2 taken for a closing quote, though %3 for other "
                               "punctuation, such as \"%4\" for \"%5\"")
                    .arg(wrongQuotes)
                    .arg(wrongQuotes == 1 ? QStringLiteral("sequence was") : QStringLiteral("sequences were"),
                         wrongQuotes == 1 ? QStringLiteral("it stands") : QStringLiteral("they stand"), firstMeant,
                         firstWrong);
    }

    qsizetype misread = 0;
    QString firstSeen, firstMeantHere;
    for (qsizetype at = 0; at < after.size();) {
        QString meant;
        // A lead byte is at least 0xC2, and a character below U+00A0 stands for its own value, so
        // it cannot start a sequence and skips the lookup.
        if (const qsizetype length = after[at].unicode() >= 0xA0 ? misread_sequence_at(after, at, &meant) : 0) {
            if (misread++ == 0) {
                firstSeen = after.mid(at, length).toString();
                firstMeantHere = meant;
            }
            // Steps over the whole sequence, so its later characters are not tried as the start of
            // another.
            at += length;
        } else {
            ++at;
        }
    }
    if (misread > 0) {
        left << QStringLiteral("%1 still %2 like UTF-8 read as Windows-1252, such as \"%3\" for \"%4\"")
                    .arg(misread == 1 ? QStringLiteral("1 sequence") : QStringLiteral("%1 sequences").arg(misread),
                         misread == 1 ? QStringLiteral("looks") : QStringLiteral("look"), firstSeen, firstMeantHere);
    }
    // Lists what the repair leaves on purpose as well, such as 50 to 199 Hangul syllables, which
    // are too many to remove but few enough to report.
    for (const EncodingIssue &issue : diagnose(after))
        left << QStringLiteral("%1: %2").arg(issue.type, issue.description);
    return left;
}
