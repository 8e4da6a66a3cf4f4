#include "compare/diffhighlighter.h"

#include "editor/codeeditor.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// The next line of a text from pos on; false once the text has no more lines. A text
// always has at least one line, the empty text too, as a document has one block.
struct LineWalker {
    QStringView text;
    QChar separator;
    qsizetype pos = 0;
    bool more = true;

    bool next(QStringView *line, qsizetype *start)
    {
        if (!more)
            return false;
        qsizetype end = text.indexOf(separator, pos);
        if (end < 0) {
            end = text.size();
            more = false;
        }
        *start = pos;
        *line = text.sliced(pos, end - pos);
        pos = end + 1;
        return true;
    }
};

LineMark mark_for(int line, qsizetype start, qsizetype length)
{
    const int begin = int(start);
    return {line, line > 0 ? begin - 1 : begin, int(start + length)};
}

// The marks as (position, length) ranges for a diff layer; they ascend and never
// overlap, as the lines do.
QList<QPair<int, int>> ranges_of(const QList<LineMark> &marks)
{
    QList<QPair<int, int>> ranges;
    ranges.reserve(marks.size());
    for (const LineMark &line : marks)
        ranges.append({line.anchor, line.position - line.anchor});
    return ranges;
}

QTextCharFormat mark_format()
{
    QTextCharFormat format;
    format.setBackground(DiffHighlighter::mark_colour());
    return format;
}

} // namespace

DiffHighlighter::DiffHighlighter(CodeEditor *leftEditor, CodeEditor *rightEditor)
    : left(leftEditor), right(rightEditor)
{
}

QColor DiffHighlighter::mark_colour()
{
    return QColor(255, 255, 0, 220);
}

QStringView DiffHighlighter::without_trailing_space(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return line.first(end);
}

LineComparison DiffHighlighter::compare_lines(QStringView leftText, QStringView rightText,
                                              QChar separator)
{
    LineComparison result;
    LineWalker leftLines{leftText, separator};
    LineWalker rightLines{rightText, separator};
    for (int line = 0;; ++line) {
        QStringView leftLine, rightLine;
        qsizetype leftStart = 0, rightStart = 0;
        const bool hasLeft = leftLines.next(&leftLine, &leftStart);
        const bool hasRight = rightLines.next(&rightLine, &rightStart);
        if (!hasLeft && !hasRight)
            break;
        const QStringView leftCore = without_trailing_space(leftLine);
        const QStringView rightCore = without_trailing_space(rightLine);
        if (leftCore == rightCore)
            continue;
        result.differs = true;
        if (hasLeft && !leftCore.isEmpty())
            result.left.append(mark_for(line, leftStart, leftLine.size()));
        if (hasRight && !rightCore.isEmpty())
            result.right.append(mark_for(line, rightStart, rightLine.size()));
    }
    return result;
}

bool DiffHighlighter::highlight()
{
    clear_both(left, right);
    // The raw texts hold each document once in one piece, and their offsets are the
    // documents' cursor positions, so no block is visited twice and none is laid out.
    const LineComparison result = [this] {
        const QString leftText = left->document()->toRawText();
        const QString rightText = right->document()->toRawText();
        return compare_lines(leftText, rightText);
    }();
    if (!result.differs)
        return false;
    left->_diff_highlights.set(ranges_of(result.left), mark_format());
    right->_diff_highlights.set(ranges_of(result.right), mark_format());
    left->highlight_current_line();
    right->highlight_current_line();
    return true;
}

void DiffHighlighter::clear_both(CodeEditor *leftEditor, CodeEditor *rightEditor)
{
    for (CodeEditor *editor : {leftEditor, rightEditor}) {
        if (!editor)
            continue;
        editor->_diff_highlights.clear();
        editor->highlight_current_line();
    }
}
