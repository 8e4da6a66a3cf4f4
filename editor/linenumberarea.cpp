#include "editor/linenumberarea.h"

#include "editor/codeeditor.h"

#include <cmath>

LineNumberArea::LineNumberArea(CodeEditor *owner)
    : QWidget(owner), editor(owner)
{
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize LineNumberArea::sizeHint() const
{
    return QSize(editor->line_number_area_width(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent *event)
{
    editor->line_number_area_paint_event(event);
}

RulerRow LineNumberArea::first_row(qreal blockTop, int firstBlock, int lineHeight)
{
    if (blockTop >= 0)
        return {int(blockTop), firstBlock};
    // Whole line heights above the view, and what is left of the top edge after them
    // (between -h and 0), truncated toward zero.
    const int above = int(std::floor(-blockTop / lineHeight));
    const int rest = int(blockTop + qreal(above) * lineHeight);
    if (rest < 0)
        return {rest + lineHeight, firstBlock + above + 1};
    return {0, firstBlock + above};
}
