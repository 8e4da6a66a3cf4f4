#pragma once

#include <QWidget>

class CodeEditor;

// Where the ruler starts numbering: the top edge of the first row it draws, in whole
// pixels, and the 0-based index whose number (index + 1) it draws there.
struct RulerRow {
    int y = 0;
    int index = 0;
    bool operator==(const RulerRow &) const = default;
};

// The line-number ruler at the left of a CodeEditor. It numbers the rows of the view at
// a fixed pitch of one font line, counting on from the first visible line.
class LineNumberArea : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberArea(CodeEditor *editor);

    QSize sizeHint() const override;

    // The first row to number, given the first visible block, its top edge in viewport
    // coordinates and the line height. Pure arithmetic so it can be checked on its own.
    static RulerRow first_row(qreal blockTop, int firstBlock, int lineHeight);

    CodeEditor *editor;

protected:
    void paintEvent(QPaintEvent *event) override;
};
