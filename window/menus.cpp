// The menu bar, the keyboard's way into it, and the window's entries in the editor
// context menu. This is the one place that decides what stands where: the command
// groups create their actions and nothing else.
#include "window/editormain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <initializer_list>

namespace {

// In the item lists below a null entry stands for a separator, so that each list reads
// like the menu it makes.
constexpr QAction *Separator = nullptr;

void add_items(QMenu *menu, std::initializer_list<QAction *> items)
{
    for (QAction *action : items) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
}

} // namespace

void EditorMain::_create_menus()
{
    if (_menus_built)
        return;
    _menus_built = true;
    _apply_menu_display_rules();
    QMenuBar *bar = menuBar();

    // The "&" gives each title its Alt access key; the title a user reads has none.
    file_menu = bar->addMenu(QStringLiteral("&File"));
    add_items(file_menu, {new_act, open_act});
    // Its entries change with every open and save; the menu is built again before it shows.
    recent_menu = file_menu->addMenu(QStringLiteral("Open &Recent"));
    recent_menu->setToolTipsVisible(true);
    connect(recent_menu, &QMenu::aboutToShow, this, &EditorMain::_fill_recent_menu);
    _fill_recent_menu();
    add_items(file_menu, {save_act, save_as_act, save_as_pdf_act, Separator,
                          print_act, Separator,
                          close_tab_act, Separator,
                          exit_act});

    // Clear Search Highlight stands beside Clear All Highlights: the two ways of taking
    // marks away, one group.
    edit_menu = bar->addMenu(QStringLiteral("&Edit"));
    add_items(edit_menu, {undo_act, redo_act, Separator,
                          cut_act, copy_act, paste_act, delete_act, select_all_act, Separator,
                          goto_line_act, Separator,
                          find_act, find_next_act, find_prev_act, replace_act, Separator,
                          clear_search_highlight_act, clear_all_highlights_act, Separator,
                          move_tab_left_act, move_tab_right_act});

    format_menu = bar->addMenu(QStringLiteral("F&ormat"));
    add_items(format_menu, {word_wrap_act, font_act});

    // Remove Artifacts is a repair of the text in place: it stands with the other repairs,
    // after Fix Garbled Text.
    encoding_menu = bar->addMenu(QStringLiteral("E&ncoding"));
    for (const auto &[codec, action] : encoding_actions)
        encoding_menu->addAction(action);
    // Line endings sit with the codecs: both decide the bytes Save writes, and their
    // labels stand side by side in the status bar.
    encoding_menu->addSeparator();
    line_end_menu = encoding_menu->addMenu(QStringLiteral("Line Endings"));
    for (const auto &[end, action] : line_end_actions)
        line_end_menu->addAction(action);
    add_items(line_end_menu, {Separator, keep_line_endings_act});
    add_items(encoding_menu, {Separator,
                              reopen_encoding_act, fix_garbled_act, remove_artifacts_act,
                              encoding_diagnostics_act});

    view_menu = bar->addMenu(QStringLiteral("&View"));
    add_items(view_menu, {zoom_in_act, zoom_out_act, Separator, dark_mode_act});

    tools_menu = bar->addMenu(QStringLiteral("&Tools"));
    QMenu *hash_document = tools_menu->addMenu(QStringLiteral("Hash Current Document"));
    add_items(hash_document, {hash_md5_act, hash_sha1_act, hash_sha256_act, hash_sha512_act});
    QMenu *hash_file = tools_menu->addMenu(QStringLiteral("Hash File..."));
    add_items(hash_file, {hash_file_md5_act, hash_file_sha1_act, hash_file_sha256_act, hash_file_sha512_act});
    add_items(tools_menu, {Separator,
                           syntax_check_act, run_console_act, Separator,
                           encoding_diagnostics_act});

    // The exclusive mode group's actions, in the order of LANG_MODES.
    mode_menu = bar->addMenu(QStringLiteral("&Mode"));
    for (const QString &label : LANG_MODES)
        mode_menu->addAction(mode_actions.value(label));

    // Compare Mode switches the right pane on and off; it stands with the commands that
    // use that pane, apart from them.
    compare_menu = bar->addMenu(QStringLiteral("&Compare"));
    add_items(compare_menu, {compare_file_act, compare_with_tab_act, compare_run_act, compare_aligned_act,
                             next_difference_act, previous_difference_act, compare_ignore_space_act,
                             Separator, compare_toggle_act});

    help_menu = bar->addMenu(QStringLiteral("&Help"));
    add_items(help_menu, {help_act, about_act});

    // F10 opens the first menu, as in the usual desktops; the arrow keys go on from there.
    auto *menu_key = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menu_key->setContext(Qt::WindowShortcut);
    connect(menu_key, &QShortcut::activated, this, &EditorMain::_open_menu_bar);
}

void EditorMain::_apply_menu_display_rules()
{
    // These show their shortcut also in context menus, and never an icon in a menu. An
    // action a group has not created is passed over.
    const QList<QAction *> shown = {
        undo_act, redo_act, cut_act, copy_act, paste_act, delete_act, select_all_act,
        new_act, open_act, save_act, save_as_act, save_as_pdf_act, print_act, close_tab_act,
        find_act, find_next_act, find_prev_act, replace_act, clear_search_highlight_act,
        clear_all_highlights_act, move_tab_left_act, move_tab_right_act,
        syntax_check_act, run_console_act,
        compare_toggle_act, compare_file_act, compare_with_tab_act, compare_run_act,
        compare_aligned_act, next_difference_act, previous_difference_act,
        fix_garbled_act, zoom_in_act, zoom_out_act};
    for (QAction *action : shown) {
        if (!action)
            continue;
        action->setShortcutVisibleInContextMenu(true);
        action->setIconVisibleInMenu(false);
    }
}

void EditorMain::_open_menu_bar()
{
    if (file_menu)
        menuBar()->setActiveAction(file_menu->menuAction());
}

void EditorMain::_add_editor_context_entries(QMenu *menu)
{
    add_items(menu, {Separator,
                     zoom_in_act, zoom_out_act, Separator,
                     syntax_check_act, Separator,
                     find_act, find_next_act, find_prev_act, replace_act, Separator,
                     clear_all_highlights_act, Separator,
                     move_tab_left_act, move_tab_right_act, Separator,
                     compare_file_act, compare_with_tab_act, compare_run_act});
}
