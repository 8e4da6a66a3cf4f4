#pragma once

#include <QList>
#include <QPair>
#include <QTextCharFormat>
#include <QTextEdit>

class QTextDocument;

// A highlight layer of an editor: marks all in one format, each covering a range of the
// document (the results of a search, the differing lines of a comparison). The marks move
// with the text the way a QTextCursor selection does (follow_change), but they are kept
// as plain positions: a document updates every live cursor on each edit and reports each
// moved one, so a million QTextCursors would cost every keystroke a quarter of a second.
// Only the marks in view become extra selections, each with a cursor of its own
// (selections).
class MarkLayer {
public:
    // Replaces every mark: one per (position, length) pair. Both the starts and the ends
    // must ascend, as they do for ranges that do not overlap and come in document order
    // (touching is fine: a line's mark may start where the previous one ends).
    void set(const QList<QPair<int, int>> &ranges, const QTextCharFormat &format);
    // The same from the marks' starts and ends, index by index, taken over without a copy.
    void set_bounds(QList<int> starts, QList<int> ends, const QTextCharFormat &format);
    void clear();
    bool isEmpty() const { return _starts.isEmpty(); }
    qsizetype size() const { return _starts.size(); }
    int start(qsizetype index) const { return _starts.at(index); }
    int end(qsizetype index) const { return _ends.at(index); }
    const QTextCharFormat &format() const { return _format; }
    // Counts every change of the marks, so a view can tell whether what it shows is stale.
    quint64 generation() const { return _generation; }

    // Moves the marks for a change reported by QTextDocument::contentsChange, as Qt moves
    // a cursor when charsRemoved characters at position are replaced by charsAdded ones:
    // an end inside the removed text goes to the end of the inserted one, an end at or
    // after it shifts. A change that keeps the length of the text it touches is how Qt
    // reports a change of formatting, and moves nothing.
    void follow_change(int position, int charsRemoved, int charsAdded);

    // Extra selections for the marks that meet [from, to], their cursors kept inside the
    // document.
    QList<QTextEdit::ExtraSelection> selections(QTextDocument *document, int from, int to) const;
    // The same for the marks that meet any of the ranges, which ascend; a mark that meets
    // two of them comes once.
    QList<QTextEdit::ExtraSelection> selections(QTextDocument *document,
                                                const QList<QPair<int, int>> &ranges) const;
    // Every mark as an extra selection.
    QList<QTextEdit::ExtraSelection> selections(QTextDocument *document) const;

private:
    // Both lists ascend (see set), and moving them with the text never changes the order
    // of two ends: the look-ups of selections are binary searches in each.
    QList<int> _starts;
    QList<int> _ends;
    QTextCharFormat _format;
    quint64 _generation = 0;
};
