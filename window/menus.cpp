// The menu bar and the window's entries in the editor context menu.
#include "window/editormain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void EditorMain::_create_menus()
{
    if (_menus_built)
        return;
    _menus_built = true;
    QMenuBar *bar = menuBar();

    file_menu = bar->addMenu(QStringLiteral("File"));
    file_menu->addAction(new_act);
    file_menu->addAction(open_act);
    file_menu->addAction(save_act);
    file_menu->addAction(save_as_act);
    file_menu->addAction(save_as_pdf_act);
    file_menu->addSeparator();
    file_menu->addAction(print_act);
    file_menu->addSeparator();
    file_menu->addAction(close_tab_act);
    file_menu->addSeparator();
    file_menu->addAction(exit_act);

    edit_menu = bar->addMenu(QStringLiteral("Edit"));
    edit_menu->addAction(undo_act);
    edit_menu->addAction(redo_act);
    edit_menu->addSeparator();
    edit_menu->addAction(cut_act);
    edit_menu->addAction(copy_act);
    edit_menu->addAction(paste_act);
    edit_menu->addAction(delete_act);
    edit_menu->addAction(select_all_act);
    edit_menu->addSeparator();
    edit_menu->addAction(find_act);
    edit_menu->addAction(find_next_act);
    edit_menu->addAction(find_prev_act);
    edit_menu->addAction(replace_act);
    // The two ways of clearing marks stand together.
    edit_menu->addSeparator();
    edit_menu->addAction(clear_search_highlight_act);
    // Compare group: highlights and tab moves
    edit_menu->addAction(clear_all_highlights_act);
    edit_menu->addSeparator();
    edit_menu->addAction(move_tab_left_act);
    edit_menu->addAction(move_tab_right_act);

    format_menu = bar->addMenu(QStringLiteral("Format"));
    format_menu->addAction(word_wrap_act);
    format_menu->addAction(font_act);

    encoding_menu = bar->addMenu(QStringLiteral("Encoding"));
    for (const auto &[codec, action] : encoding_actions)
        encoding_menu->addAction(action);
    encoding_menu->addSeparator();
    encoding_menu->addAction(reopen_encoding_act);
    encoding_menu->addAction(fix_garbled_act);
    encoding_menu->addAction(remove_artifacts_act);
    encoding_menu->addAction(encoding_diagnostics_act);

    view_menu = bar->addMenu(QStringLiteral("View"));
    view_menu->addAction(zoom_in_act);
    view_menu->addAction(zoom_out_act);
    view_menu->addSeparator();
    view_menu->addAction(dark_mode_act);

    tools_menu = bar->addMenu(QStringLiteral("Tools"));
    tools_menu->addAction(encoding_diagnostics_act);
    QMenu *hash_document = tools_menu->addMenu(QStringLiteral("Hash Current Document"));
    hash_document->addActions({hash_md5_act, hash_sha1_act, hash_sha256_act, hash_sha512_act});
    QMenu *hash_file = tools_menu->addMenu(QStringLiteral("Hash File..."));
    hash_file->addActions({hash_file_md5_act, hash_file_sha1_act, hash_file_sha256_act, hash_file_sha512_act});

    tools_menu->addSeparator();
    tools_menu->addAction(syntax_check_act);
    tools_menu->addAction(run_console_act);

    mode_menu = bar->addMenu(QStringLiteral("Mode"));
    for (const QString &label : LANG_MODES)
        mode_menu->addAction(mode_actions.value(label));
    compare_menu = bar->addMenu(QStringLiteral("Compare"));
    compare_menu->addAction(compare_file_act);
    compare_menu->addAction(compare_with_tab_act);
    compare_menu->addAction(compare_run_act);
    // The switch has no fixed place; beside the commands that need it is where users look.
    compare_menu->addSeparator();
    compare_menu->addAction(compare_toggle_act);
    help_menu = bar->addMenu(QStringLiteral("Help"));
}

void EditorMain::_add_editor_context_entries(QMenu *menu)
{
    // The window's commands join the standard menu as the other command groups arrive.
    menu->addSeparator();
    menu->addAction(syntax_check_act);
    menu->addSeparator();
    menu->addAction(find_act);
    menu->addAction(find_next_act);
    menu->addAction(find_prev_act);
    menu->addAction(replace_act);
}
