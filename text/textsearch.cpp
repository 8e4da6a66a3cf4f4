/*
 * Finds a needle in a text and works out what replacing it gives, without changing the text
 * itself. replace_positions() picks the matches to replace, and its ascending list is what the
 * preview, the result ranges and the replaced span are computed from. Positions and lengths count
 * UTF-16 units, not characters. No state is kept, so a list of positions holds only for the text
 * it was made from.
 */
#include "text/textsearch.h"

#include <QRegularExpression>

// Returns (start, length) pairs. The search goes on one unit after each match, so matches may
// overlap: "aa" in "aaa" is found at 0 and 1.
QList<QPair<int, int>> TextSearch::find_all(QStringView text, QStringView needle)
{
    QList<QPair<int, int>> results;
    if (needle.isEmpty())
        return results;
    const int length = int(needle.size());
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1))
        results.append({int(at), length});
    return results;
}

QString TextSearch::whole_word_pattern(const QString &needle)
{
    // Escaping makes the needle match literally, so the dot in "a.b" stands for a dot alone.
    return QStringLiteral("\\b") + QRegularExpression::escape(needle) + QStringLiteral("\\b");
}

namespace {

// PCRE refuses a subject that is not valid UTF-16 and finds nothing in it. A lone
// surrogate stands in for one unit, so U+FFFD in its place keeps every position.
QString with_lone_surrogates_replaced(QStringView text)
{
    QString copy = text.toString();
    char16_t *unit = reinterpret_cast<char16_t *>(copy.data());
    const qsizetype size = copy.size();
    for (qsizetype i = 0; i < size; ++i) {
        // A valid pair is stepped over whole; otherwise its low half would be taken for a lone
        // surrogate on the next turn.
        if (QChar::isHighSurrogate(unit[i]) && i + 1 < size && QChar::isLowSurrogate(unit[i + 1]))
            ++i;
        else if (QChar::isSurrogate(unit[i]))
            unit[i] = u'\uFFFD';
    }
    return copy;
}

QList<int> whole_word_positions(QStringView text, const QString &needle)
{
    QList<int> positions;
    // With Unicode properties, \b counts letters such as "é" as part of a word, not as its edge.
    const QRegularExpression pattern(TextSearch::whole_word_pattern(needle),
                                     QRegularExpression::UseUnicodePropertiesOption);
    // Declared outside the branch because text becomes a view of it and is read until the last
    // match.
    QString repaired;
    if (!text.isValidUtf16()) {
        repaired = with_lone_surrogates_replaced(text);
        text = repaired;
    }
    // The subject was checked above; PCRE need not check it again on every match.
    QRegularExpressionMatchIterator matches =
        pattern.globalMatch(text, 0, QRegularExpression::NormalMatch,
                            QRegularExpression::DontCheckSubjectStringMatchOption);
    while (matches.hasNext())
        positions.append(int(matches.next().capturedStart()));
    return positions;
}

} // namespace

QList<int> TextSearch::replace_positions(QStringView text, const QString &needle, bool wholeWord)
{
    if (needle.isEmpty())
        return {};
    if (wholeWord)
        return whole_word_positions(text, needle);
    QList<int> positions;
    // Steps over the whole match, unlike find_all(), since replaced stretches must not overlap:
    // "aa" in "aaa" gives only 0.
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        positions.append(int(at));
    return positions;
}

namespace {

// The first count code points of line; a character outside the Basic Multilingual Plane
// is never cut in half.
QStringView first_characters(QStringView line, int count)
{
    qsizetype units = 0;
    for (int taken = 0; taken < count && units < line.size(); ++taken) {
        const bool pair = line[units].isHighSurrogate() && units + 1 < line.size()
                          && line[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return line.first(units);
}

} // namespace

QString TextSearch::replace_preview(QStringView text, const QList<int> &positions)
{
    QStringList entries;
    // Positions ascend, so the line count goes on from the previous entry.
    qsizetype counted = 0;
    qsizetype lineNumber = 1;
    const qsizetype shown = qMin<qsizetype>(positions.size(), PreviewEntries);
    for (qsizetype i = 0; i < shown; ++i) {
        const qsizetype at = qBound(qsizetype(0), qsizetype(positions[i]), text.size());
        lineNumber += text.sliced(counted, at - counted).count(u'\n');
        counted = at;
        // At 0 there is nothing before to search, and a start index of -1 would make lastIndexOf()
        // search from the end of the text.
        const qsizetype start = at == 0 ? 0 : text.lastIndexOf(u'\n', at - 1) + 1;
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        // The line goes in last, so a "%1" within it is not taken for a placeholder.
        entries << QStringLiteral("Line %1: %2").arg(lineNumber).arg(first_characters(line, PreviewWidth));
    }
    QString preview = entries.join(QLatin1Char('\n'));
    if (positions.size() > PreviewEntries)
        preview += QStringLiteral("\n... and %1 more").arg(positions.size() - PreviewEntries);
    return preview;
}

// Where the replacements lie in the new text: each match moves by the length change of the i
// matches before it. Positions 2 and 7 with lengths 3 and 5 give 2 and 9.
QList<QPair<int, int>> TextSearch::replaced_results(const QList<int> &positions, int findLength,
                                                    int replacementLength)
{
    QList<QPair<int, int>> results;
    results.reserve(positions.size());
    const qint64 shift = qint64(replacementLength) - findLength;
    for (qsizetype i = 0; i < positions.size(); ++i)
        results.append({int(positions[i] + qint64(i) * shift), replacementLength});
    return results;
}

// Builds only the stretch from the first match to the end of the last, to be put in place of that
// same stretch. In "a cat, cat!", positions 2 and 7 with "horse" give "horse, horse". Positions
// must ascend without overlapping, or the gap copied between two matches would get a negative
// length.
QString TextSearch::replaced_span(QStringView text, const QList<int> &positions, int findLength,
                                 QStringView replacement)
{
    if (positions.isEmpty())
        return {};
    const qsizetype from = positions.first();
    const qsizetype to = qsizetype(positions.last()) + findLength;
    QString span;
    span.reserve(to - from + positions.size() * (replacement.size() - findLength));
    qsizetype copied = from;
    for (const int position : positions) {
        span.append(text.mid(copied, position - copied));
        span.append(replacement);
        copied = qsizetype(position) + findLength;
    }
    return span;
}

int TextSearch::step_index(int index, int count, bool forward)
{
    if (count <= 0)
        return -1;
    // The remainder keeps the sign in C++, so stepping back from 0 of 5 gives -1, which becomes 4
    // below.
    const int next = (index + (forward ? 1 : -1)) % count;
    return next < 0 ? next + count : next;
}
