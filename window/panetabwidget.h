#pragma once

#include <QTabWidget>

// A pane of editor tabs. It differs from a plain QTabWidget in carrying a
// DraggableTabBar, which QTabWidget lets a subclass install, and in saying when a tab
// arrives, however it was added.
class PaneTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit PaneTabWidget(QWidget *parent = nullptr);

signals:
    void tab_inserted(int index);

protected:
    void tabInserted(int index) override;
};
