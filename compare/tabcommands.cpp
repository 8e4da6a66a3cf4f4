// Moving tabs between the panes and within them, and the tab bars' context menus.
#include "window/editormain.h"

#include "compare/draggabletabbar.h"
#include "editor/codeeditor.h"
#include "window/prompter.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>
#include <QTabBar>
#include <QTabWidget>

void EditorMain::_create_tab_actions()
{
    // Both slots look up which pane holds the target editor when they run, so one pair of
    // shortcuts serves the two panes.
    move_tab_left_act = _make_action(QStringLiteral("Move Tab Left"), QKeySequence(QStringLiteral("Ctrl+Shift+,")),
                                     &EditorMain::move_tab_left);
    move_tab_right_act = _make_action(QStringLiteral("Move Tab Right"),
                                      QKeySequence(QStringLiteral("Ctrl+Shift+.")),
                                      &EditorMain::move_tab_right);
}

// The custom policy makes Qt emit customContextMenuRequested instead of handling the event itself.
// Each connection carries its own pane and side, so one handler serves both bars; pos is in the
// bar's coordinates.
void EditorMain::_setup_tabbar_context_menus()
{
    for (QTabWidget *pane : {left_tabs, right_tabs}) {
        const QString side = pane == left_tabs ? QStringLiteral("left") : QStringLiteral("right");
        QTabBar *bar = pane->tabBar();
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this, pane, side](const QPoint &pos) { _tabbar_menu(pane, side, pos); });
    }
}

// Each connection fixes the pane that receives the drop, while the signal names the pane the tab
// came from. A pane whose bar is not a DraggableTabBar is passed over.
void EditorMain::_connect_tab_drops()
{
    for (QTabWidget *pane : {left_tabs, right_tabs}) {
        if (auto *bar = qobject_cast<DraggableTabBar *>(pane->tabBar())) {
            connect(bar, &DraggableTabBar::tab_dropped, this,
                    [this, pane](quint64 source, int index, int at) { _take_dropped_tab(pane, source, index, at); });
        }
    }
}

void EditorMain::_tabbar_menu(QTabWidget *tabs, const QString &side, const QPoint &pos)
{
    QTabBar *bar = tabs->tabBar();
    const int index = bar->tabAt(pos);
    // tabAt gives -1 for a point beside the tabs, and then neither the target nor a menu changes.
    if (index < 0)
        return;
    // The right-clicked tab is the target from now on, chosen entry or not.
    if (auto *editor = qobject_cast<CodeEditor *>(tabs->widget(index)))
        _set_target_editor(editor);

    QMenu menu(this);
    // A left tab can go right in either mode, since the move enters Compare mode itself; a right
    // tab gets its entry only in Compare mode.
    if (side == QLatin1String("left")) {
        connect(menu.addAction(QStringLiteral("Move tab → Right Pane")), &QAction::triggered, this,
                [this, index] { _move_tab_between(left_tabs, right_tabs, index, true); });
    } else if (mode == QLatin1String("Compare")) {
        connect(menu.addAction(QStringLiteral("Move tab → Left Pane")), &QAction::triggered, this,
                [this, index] { _move_tab_between(right_tabs, left_tabs, index, false); });
    }
    if (auto *editor = qobject_cast<CodeEditor *>(tabs->widget(index)); editor && !editor->path.isEmpty())
        _add_file_place_entries(&menu, editor->path);
    // Nothing may have been added, as for a right tab without a path outside Compare mode; an
    // empty menu is not shown.
    if (!menu.isEmpty())
        prompter().exec_menu(&menu, bar->mapToGlobal(pos));
}

// Turns the id carried by the drag back into a pane. An id that matches neither pane leaves source
// null and the drop does nothing, as does a drop on the pane the tab came from.
void EditorMain::_take_dropped_tab(QTabWidget *target, quint64 source_pane, int index, int at)
{
    QTabWidget *source = nullptr;
    if (source_pane == DraggableTabBar::pane_id(left_tabs))
        source = left_tabs;
    else if (source_pane == DraggableTabBar::pane_id(right_tabs))
        source = right_tabs;
    // A drop on the right pane shows the two panes side by side but compares nothing yet.
    if (source && source != target)
        _move_tab_between(source, target, index, false, at);
}

void EditorMain::_add_file_place_entries(QMenu *menu, const QString &path)
{
    if (!menu->isEmpty())
        menu->addSeparator();
    // The path is captured by value, because the reference may be gone when the entry is
    // triggered.
    connect(menu->addAction(QStringLiteral("Copy Path")), &QAction::triggered, this, [this, path] {
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path));
        _show_status(QStringLiteral("Copied: %1").arg(QDir::toNativeSeparators(path)), 3000);
    });
    connect(menu->addAction(QStringLiteral("Show in Folder")), &QAction::triggered, this,
            [this, path] { _show_in_folder(path); });
}

void EditorMain::_show_in_folder(const QString &path)
{
    // For /a/b/c.txt this is /a/b. Only the folder has to exist, so a deleted file's folder can
    // still be shown.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        _show_status(QStringLiteral("The folder %1 is not there").arg(QDir::toNativeSeparators(folder)), 4000);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(folder);
    // A folder_opener that is set takes the place of the desktop's own service, and its result
    // decides about the message in the same way.
    const bool shown = folder_opener ? folder_opener(url) : QDesktopServices::openUrl(url);
    if (!shown)
        _show_status(QStringLiteral("No file manager could show %1").arg(QDir::toNativeSeparators(folder)), 4000);
}

// A negative at appends the tab, otherwise it is the index to insert before. An idx outside src
// leaves everything as it was.
void EditorMain::_move_tab_between(QTabWidget *src, QTabWidget *dst, int idx, bool auto_compare, int at)
{
    if (idx < 0 || idx >= src->count())
        return;
    if (dst == right_tabs && mode != QLatin1String("Compare"))
        _enter_compare_mode();
    // The same widget changes pane with all its state; only the title travels as text.
    QWidget *widget = src->widget(idx);
    const QString title = src->tabText(idx);
    // removeTab takes the page out without deleting it. The widget and title must be fetched
    // before this, since idx names another tab or none afterwards.
    src->removeTab(idx);
    // insertTab returns the index the tab really got, which is the one to make current.
    dst->setCurrentIndex(dst->insertTab(at < 0 ? dst->count() : at, widget, title));
    widget->setFocus(Qt::OtherFocusReason);
    if (auto *editor = qobject_cast<CodeEditor *>(widget))
        _set_target_editor(editor);
    if (auto_compare && mode == QLatin1String("Compare"))
        run_compare();
}

void EditorMain::_move_tab_within(QTabWidget *pane, int from, int to)
{
    // QTabBar::moveTab keeps the widget in its stack and its keyboard focus, where a
    // removal and insertion would hide it for a moment and lose the focus.
    pane->tabBar()->moveTab(from, to);
    // The moved tab need not have been the current one; this brings it to the front.
    pane->setCurrentIndex(to);
    if (auto *editor = qobject_cast<CodeEditor *>(pane->widget(to)))
        _set_target_editor(editor);
}

// In the left pane index 2 becomes 1 and index 0 stays put. A tab of the right pane goes to the
// end of the left one, without starting a comparison.
void EditorMain::move_tab_left()
{
    CodeEditor *target = _command_target(Need::Editor);
    if (!target)
        return;
    if (const int index = left_tabs->indexOf(target); index >= 0) {
        if (index > 0)
            _move_tab_within(left_tabs, index, index - 1);
    } else if (const int right = right_tabs->indexOf(target); right >= 0) {
        _move_tab_between(right_tabs, left_tabs, right, false);
    }
}

// In a right pane of three tabs index 1 becomes 2 and index 2 stays put. A tab of the left pane
// goes to the end of the right one and asks for a comparison.
void EditorMain::move_tab_right()
{
    CodeEditor *target = _command_target(Need::Editor);
    if (!target)
        return;
    if (const int index = left_tabs->indexOf(target); index >= 0) {
        _move_tab_between(left_tabs, right_tabs, index, true);
    } else if (const int right = right_tabs->indexOf(target); right >= 0) {
        if (right < right_tabs->count() - 1)
            _move_tab_within(right_tabs, right, right + 1);
    }
}
