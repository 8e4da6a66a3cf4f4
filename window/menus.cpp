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

    format_menu = bar->addMenu(QStringLiteral("Format"));
    format_menu->addAction(word_wrap_act);
    format_menu->addAction(font_act);

    encoding_menu = bar->addMenu(QStringLiteral("Encoding"));
    for (const auto &[codec, action] : encoding_actions)
        encoding_menu->addAction(action);

    view_menu = bar->addMenu(QStringLiteral("View"));
    view_menu->addAction(zoom_in_act);
    view_menu->addAction(zoom_out_act);
    view_menu->addSeparator();
    view_menu->addAction(dark_mode_act);

    tools_menu = bar->addMenu(QStringLiteral("Tools"));
    QMenu *hash_document = tools_menu->addMenu(QStringLiteral("Hash Current Document"));
    hash_document->addActions({hash_md5_act, hash_sha1_act, hash_sha256_act, hash_sha512_act});
    QMenu *hash_file = tools_menu->addMenu(QStringLiteral("Hash File..."));
    hash_file->addActions({hash_file_md5_act, hash_file_sha1_act, hash_file_sha256_act, hash_file_sha512_act});

    tools_menu->addAction(syntax_check_act);
    tools_menu->addAction(run_console_act);
    mode_menu = bar->addMenu(QStringLiteral("Mode"));
    compare_menu = bar->addMenu(QStringLiteral("Compare"));
    help_menu = bar->addMenu(QStringLiteral("Help"));
}

void EditorMain::_add_editor_context_entries(QMenu *menu)
{
    // The window's commands join the standard menu as the other command groups arrive.
    menu->addSeparator();
    menu->addAction(syntax_check_act);
}
