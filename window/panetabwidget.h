#pragma once

#include <QTabWidget>

// A pane of editor tabs. It differs from a plain QTabWidget only in carrying a
// DraggableTabBar, which QTabWidget lets a subclass install.
class PaneTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit PaneTabWidget(QWidget *parent = nullptr);
};
