/*
 * Keeps marks as two parallel lists of starts and ends, so following an edit is integer arithmetic
 * and a look-up is two binary searches. The setters, clear and follow_change write the lists and
 * advance the generation; selections reads them and builds cursors just for the marks it returns.
 * follow_change has to get the length-changing edits in order, or the positions stop matching the
 * text.
 */
#include "editor/marklayer.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

void MarkLayer::set(const QList<QPair<int, int>> &ranges, const QTextCharFormat &format)
{
    _starts.clear();
    _ends.clear();
    _starts.reserve(ranges.size());
    _ends.reserve(ranges.size());
    for (const auto &[position, length] : ranges) {
        _starts.append(position);
        _ends.append(position + length);
    }
    _format = format;
    ++_generation;
}

void MarkLayer::set_bounds(QList<int> starts, QList<int> ends, const QTextCharFormat &format)
{
    Q_ASSERT(starts.size() == ends.size());
    _starts = std::move(starts);
    _ends = std::move(ends);
    _format = format;
    ++_generation;
}

void MarkLayer::clear()
{
    _starts.clear();
    _ends.clear();
    ++_generation;
}

namespace {

// Moves every boundary in the ascending list at or after position.
void follow(QList<int> &bounds, int position, int removed, int added)
{
    // For bounds 5, 12 and 20, position 10, 4 removed and 1 added: 5 stays, 12 lies before 14 and
    // becomes 11, 20 becomes 17.
    auto at = std::lower_bound(bounds.begin(), bounds.end(), position);
    const int removedEnd = position + removed;
    for (; at != bounds.end() && *at < removedEnd; ++at)
        *at = position + added;
    // The rest shift by the same amount: a plain loop the compiler vectorises.
    const int shift = added - removed;
    for (; at != bounds.end(); ++at)
        *at += shift;
}

} // namespace

void MarkLayer::follow_change(int position, int charsRemoved, int charsAdded)
{
    if (_starts.isEmpty() || charsRemoved == charsAdded)
        return;
    // A bound exactly at position moves too, so text inserted at a mark's start stays outside it,
    // while text inserted at its end extends it.
    follow(_starts, position, charsRemoved, charsAdded);
    follow(_ends, position, charsRemoved, charsAdded);
    ++_generation;
}

namespace {

QTextEdit::ExtraSelection mark(QTextDocument *document, int start, int end, int last,
                               const QTextCharFormat &format)
{
    QTextEdit::ExtraSelection selection;
    selection.format = format;
    selection.cursor = QTextCursor(document);
    selection.cursor.setPosition(qBound(0, start, last));
    selection.cursor.setPosition(qBound(0, end, last), QTextCursor::KeepAnchor);
    return selection;
}

} // namespace

QList<QTextEdit::ExtraSelection> MarkLayer::selections(QTextDocument *document, int from,
                                                         int to) const
{
    return selections(document, QList<QPair<int, int>>{{from, to}});
}

QList<QTextEdit::ExtraSelection> MarkLayer::selections(QTextDocument *document,
                                                         const QList<QPair<int, int>> &ranges) const
{
    QList<QTextEdit::ExtraSelection> out;
    // The count includes the final block separator, so this is the last position a cursor can
    // take.
    const int last = document->characterCount() - 1;
    qsizetype done = 0;   // marks before this index are out already or lie before the ranges
    for (const auto &[from, to] : ranges) {
        // Marks ending before from come first, marks starting after to last.
        const qsizetype first = std::lower_bound(_ends.begin() + done, _ends.end(), from) - _ends.begin();
        // Touching counts as meeting: with marks 0-5 and 5-9, the range 5-5 yields both.
        const qsizetype stop = std::upper_bound(_starts.begin(), _starts.end(), to) - _starts.begin();
        for (qsizetype i = first; i < stop; ++i)
            out.append(mark(document, _starts[i], _ends[i], last, _format));
        // A mark reaching into the next range is already out, so the next search of the ends
        // starts past it.
        done = qMax(done, qMax(first, stop));
    }
    return out;
}

QList<QTextEdit::ExtraSelection> MarkLayer::selections(QTextDocument *document) const
{
    return selections(document, INT_MIN, INT_MAX);
}
