#include "window/panetabwidget.h"

#include "compare/draggabletabbar.h"

PaneTabWidget::PaneTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new DraggableTabBar(this));
}
