#pragma once

#include <QList>
#include <QStringView>

class CodeEditor;
class QColor;
class QTextDocument;

// One line to mark: its number from 0 and the selection QTextCursor::BlockUnderCursor
// would make of it (the line's text with the break before it, when there is one).
struct LineMark {
    int line = 0;
    int anchor = 0;
    int position = 0;
    bool operator==(const LineMark &) const = default;
};

// What a positional comparison of two texts found.
struct LineComparison {
    bool differs = false;
    QList<LineMark> left;
    QList<LineMark> right;
};

// Compares two editors line by line, line k with line k, and marks the differing lines
// in both editors' diff layers. Built for one comparison; only the marks outlive it.
class DiffHighlighter {
public:
    DiffHighlighter(CodeEditor *left, CodeEditor *right);

    // Clears both layers, compares, marks; true when at least one line differs.
    bool highlight();
    // Empties the diff layers of each editor given (this comparison's and an aligned
    // one's) and repaints it; either may be null.
    static void clear_both(CodeEditor *left, CodeEditor *right);

    // The rule itself, on two texts whose lines end in separator (a document's raw
    // text separates its blocks with U+2029). Trailing white space does not count;
    // a line that is empty or white space only is never marked, though it may differ.
    // One pass over both texts; mark positions are offsets into them, which in a raw
    // text are the document's own cursor positions.
    static LineComparison compare_lines(QStringView left, QStringView right,
                                        QChar separator = QChar::ParagraphSeparator);
    static QStringView without_trailing_space(QStringView line);
    static QColor mark_colour();

    CodeEditor *left = nullptr;
    CodeEditor *right = nullptr;
};
