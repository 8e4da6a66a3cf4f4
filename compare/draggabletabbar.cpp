/*
 * Lets tabs be dragged between panes by carrying a short plain text through Qt's drag and drop. A
 * left press records the point and the tab under it; once the pointer has moved far enough, the
 * move handler writes that tab's text and starts the drag. On the receiving bar the drop handler
 * parses the text, emits tab_dropped and judges success by whether its own pane gained a tab. Both
 * ends need a QTabWidget as the bar's direct parent.
 */
#include "compare/draggabletabbar.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabWidget>

namespace {

// Decimal digits only, with an optional minus for the index: no spaces, no plus sign.
bool is_decimal(QStringView field, bool allowMinus)
{
    if (allowMinus && field.startsWith(QLatin1Char('-')))
        field = field.sliced(1);
    // Checked after the minus is cut off, so a lone "-" fails as well as an empty field.
    if (field.isEmpty())
        return false;
    for (QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

DraggableTabBar::DraggableTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setAcceptDrops(true);
    setMovable(true);
}

quint64 DraggableTabBar::pane_id(const QTabWidget *pane)
{
    return quint64(reinterpret_cast<quintptr>(pane));
}

QString DraggableTabBar::drag_text(const QTabWidget *pane, int index)
{
    // The title goes in last, so a "%1" within it is not taken for a placeholder by a later arg().
    return QStringLiteral("%1:%2:%3").arg(pane_id(pane)).arg(index).arg(pane->tabText(index));
}

std::optional<TabDragText> DraggableTabBar::parse_drag_text(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    if (first < 0)
        return std::nullopt;
    const qsizetype second = text.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0)
        return std::nullopt;
    const QStringView paneField = QStringView(text).first(first);
    // For "12:-1:a:b" the colons are at 2 and 5, so this takes two characters, "-1", and the title
    // becomes "a:b".
    const QStringView indexField = QStringView(text).sliced(first + 1, second - first - 1);
    if (!is_decimal(paneField, false) || !is_decimal(indexField, true))
        return std::nullopt;
    bool paneOk = false;
    bool indexOk = false;
    TabDragText parsed;
    parsed.pane = paneField.toULongLong(&paneOk);
    parsed.index = indexField.toInt(&indexOk);
    // Digits alone can still overflow the number type, which only the conversion reports.
    if (!paneOk || !indexOk)
        return std::nullopt;
    parsed.title = text.mid(second + 1);
    return parsed;
}

void DraggableTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        drag_start_pos = event->position().toPoint();
        drag_tab_index = tabAt(*drag_start_pos);
    }
    QTabBar::mousePressEvent(event);
}

void DraggableTabBar::mouseMoveEvent(QMouseEvent *event)
{
    auto *pane = qobject_cast<QTabWidget *>(parentWidget());
    // The order matters: the point and the pane are tested before they are used, and the index is
    // checked against the current tab count.
    const bool dragging = (event->buttons() & Qt::LeftButton) && drag_start_pos && drag_tab_index >= 0
                          && pane && drag_tab_index < pane->count()
                          && (event->position().toPoint() - *drag_start_pos).manhattanLength()
                                 >= QApplication::startDragDistance();
    if (!dragging) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    // Taking over at the start-drag distance keeps Qt's own in-bar tab dragging from
    // ever starting. The receiving bar moves the tab; the outcome here is not needed.
    auto *mime = new QMimeData;
    mime->setText(drag_text(pane, drag_tab_index));
    auto *drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void DraggableTabBar::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void DraggableTabBar::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void DraggableTabBar::dropEvent(QDropEvent *event)
{
    if (take_drop(event->mimeData()->text(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool DraggableTabBar::take_drop(const QString &text, const QPoint &pos)
{
    const std::optional<TabDragText> drag = text.isEmpty() ? std::nullopt : parse_drag_text(text);
    auto *target = qobject_cast<QTabWidget *>(parentWidget());
    if (!drag || !target)
        return false;
    // The count is compared around the emit, so a slot must insert the tab before returning; a
    // queued one would make this false.
    const int before = target->count();
    emit tab_dropped(drag->pane, drag->index, tabAt(pos));
    return target->count() > before;
}
