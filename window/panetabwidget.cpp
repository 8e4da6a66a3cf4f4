#include "window/panetabwidget.h"

#include "compare/draggabletabbar.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

PaneTabWidget::PaneTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new DraggableTabBar(this));
    setAcceptDrops(true);
}

// Only drags that are a tab of this window's other pane are offered here; an editor in
// a tab takes every drop over its own text area before the pane sees it.
void PaneTabWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (DraggableTabBar::parse_drag_text(event->mimeData()->text()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PaneTabWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (DraggableTabBar::parse_drag_text(event->mimeData()->text()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PaneTabWidget::dropEvent(QDropEvent *event)
{
    auto *bar = static_cast<DraggableTabBar *>(tabBar());
    // A point no tab of the bar covers: the tab lands at the end.
    if (bar->take_drop(event->mimeData()->text(), QPoint(-1, -1)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PaneTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    emit tab_inserted(index);
}
