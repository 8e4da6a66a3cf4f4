#include "window/panetabwidget.h"

#include "compare/draggabletabbar.h"

PaneTabWidget::PaneTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new DraggableTabBar(this));
}

void PaneTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    emit tab_inserted(index);
}
