#pragma once

#include <QTabWidget>

// A pane of editor tabs. It carries a DraggableTabBar, which QTabWidget lets a subclass
// install. A pane without tabs has a bar of no size, so the pane's empty page area takes
// a tab dropped there in its bar's place, as a drop beside the last tab. It says when a
// tab arrives, however it was added.
class PaneTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit PaneTabWidget(QWidget *parent = nullptr);

signals:
    void tab_inserted(int index);

protected:
    void tabInserted(int index) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
