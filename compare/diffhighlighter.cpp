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

// Gives the editor's diff layer the marks, which ascend and never overlap, as the lines do.
void set_layer(CodeEditor *editor, const QList<LineMark> &marks, const QTextCharFormat &format)
{
    QList<int> starts;
    QList<int> ends;
    starts.reserve(marks.size());
    ends.reserve(marks.size());
    for (const LineMark &line : marks) {
        starts.append(line.anchor);
        ends.append(line.position);
    }
    editor->_diff_highlights.set_bounds(std::move(starts), std::move(ends), format);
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
    const QTextCharFormat format = mark_format();
    set_layer(left, result.left, format);
    set_layer(right, result.right, format);
    left->highlight_current_line();
    right->highlight_current_line();
    return true;
}

void DiffHighlighter::clear_both(CodeEditor *leftEditor, CodeEditor *rightEditor)
{
    for (CodeEditor *editor : {leftEditor, rightEditor}) {
        if (!editor)
            continue;
        editor->clear_diff_layers();
    }
}
