#pragma once

#include <QPoint>
#include <QTabBar>

#include <optional>

// The tab bar of each pane. Tabs can be reordered within the bar and, once dragging
// between panes is wired, dropped onto the other pane's bar.
class DraggableTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit DraggableTabBar(QWidget *parent = nullptr);

    std::optional<QPoint> drag_start_pos;
    int drag_tab_index = -1;
};
