// Open Recent: the files last opened or saved, newest first, kept in the settings store.
#include "window/editormain.h"

#include "editor/codeeditor.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>

namespace {

const QString RecentKey = QStringLiteral("recent_files");

} // namespace

void EditorMain::_create_recent_actions()
{
    // Must exist before _create_menus() runs, because _fill_recent_menu() uses this action without
    // a null check.
    clear_recent_act = _make_action(QStringLiteral("Clear Recent Files"), QKeySequence(),
                                    &EditorMain::clear_recent_files);
}

QStringList EditorMain::recent_files() const
{
    // A store edited by hand may hold anything: only distinct, non-empty paths count.
    QStringList out;
    for (const QString &path : settings.value(RecentKey).toStringList()) {
        // The first of two equal paths stays, which is the newer one.
        if (!path.isEmpty() && !out.contains(path))
            out << path;
        if (out.size() == RecentLimit)
            break;
    }
    return out;
}

void EditorMain::_remember_recent(const QString &path)
{
    if (path.isEmpty())
        return;
    // Made absolute so that one file reached by different relative paths has one entry; links are
    // not resolved.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = recent_files();
    // Taking the path out before putting it in front moves a known file up: with a, b, c stored,
    // remembering b gives b, a, c. A new path in a full list pushes out the oldest.
    paths.removeAll(absolute);
    paths.prepend(absolute);
    settings.setValue(RecentKey, paths.mid(0, RecentLimit));
    _fill_recent_menu();
}

void EditorMain::clear_recent_files()
{
    settings.setValue(RecentKey, QStringList());
    _fill_recent_menu();
}

void EditorMain::open_recent(const QString &path)
{
    CodeEditor *target = _current();
    // The file opens in the pane of the current editor; with no current editor it goes to the left
    // one.
    QTabWidget *pane = target && right_tabs->indexOf(target) >= 0 ? right_tabs : left_tabs;
    _open_in_tabs(pane, path);
}

void EditorMain::_fill_recent_menu()
{
    // The list can change before the menus are built; the menu is then filled by _create_menus().
    if (!recent_menu)
        return;
    recent_menu->clear();
    const QStringList paths = recent_files();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        // "&1" .. "&9", then "1&0": each entry has its access key. A "&" of the path
        // itself is doubled so that it shows.
        QString label = base_name(path) + QStringLiteral("  —  ") + QFileInfo(path).path();
        // Done before the number is put in front, or its access key would be doubled too: a label
        // "R&D" becomes "&1 R&&D".
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QAction *entry = recent_menu->addAction(number + QLatin1Char(' ') + label);
        entry->setData(path);
        if (QFileInfo(path).isFile()) {
            entry->setToolTip(path);
        } else {
            // A missing file stays listed but cannot be chosen. The disk is asked at each fill, so
            // the entry works again once the file is back.
            entry->setEnabled(false);
            entry->setToolTip(QStringLiteral("%1 is no longer there").arg(path));
        }
        // The path is captured by value, as the list it comes from is gone when the entry is
        // clicked.
        connect(entry, &QAction::triggered, this, [this, path] { open_recent(path); });
    }
    if (paths.isEmpty())
        recent_menu->addAction(QStringLiteral("No Recent Files"))->setEnabled(false);
    recent_menu->addSeparator();
    recent_menu->addAction(clear_recent_act);
    clear_recent_act->setEnabled(!paths.isEmpty());
}
