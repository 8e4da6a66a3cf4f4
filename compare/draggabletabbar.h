#pragma once

#include <QPoint>
#include <QString>
#include <QTabBar>

#include <optional>

class QTabWidget;

// The fields of a tab drag text "{pane}:{index}:{title}".
struct TabDragText {
    quint64 pane = 0;
    int index = -1;
    QString title;
    bool operator==(const TabDragText &) const = default;
};

// The tab bar of each pane. A tab dragged off it carries only its pane, index and title
// as plain text; the bar it is dropped on tells which tab came where (tab_dropped), and
// the window moves it.
class DraggableTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit DraggableTabBar(QWidget *parent = nullptr);

    // A number that tells one pane apart from every other object while the program runs.
    static quint64 pane_id(const QTabWidget *pane);
    static QString drag_text(const QTabWidget *pane, int index);
    // Splits at the first two colons only, so a title keeps its own; none for text
    // that is not of that shape or whose first two fields are not decimal integers.
    static std::optional<TabDragText> parse_drag_text(const QString &text);

    // The drop of a tab drag text at a point of the bar: true when a tab came in.
    bool take_drop(const QString &text, const QPoint &pos);

    std::optional<QPoint> drag_start_pos;
    int drag_tab_index = -1;

signals:
    // The tab `index` of the pane `source_pane` (pane_id) was dropped here, to go in at
    // tab `at` (-1: at the end). Heard at once: the drop's outcome depends on it.
    void tab_dropped(quint64 source_pane, int index, int at);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
