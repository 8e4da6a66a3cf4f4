// New, Close, Exit and the Edit menu's commands on the target editor.
#include "window/editormain.h"

#include "editor/codeeditor.h"

#include <QAction>
#include <QTabWidget>
#include <QTextCursor>

void EditorMain::_create_edit_actions()
{
    new_act = _make_action(QStringLiteral("New"), QKeySequence::New, &EditorMain::file_new);
    close_tab_act = _make_action(QStringLiteral("Close"), QKeySequence::Close,
                                 &EditorMain::file_close_tab);
    exit_act = new QAction(QStringLiteral("Exit"), this);
    connect(exit_act, &QAction::triggered, this, &QWidget::close);

    undo_act = _make_action(QStringLiteral("Undo"), QKeySequence::Undo, &EditorMain::edit_undo);
    redo_act = _make_action(QStringLiteral("Redo"), QKeySequence(QStringLiteral("Ctrl+Y")),
                            &EditorMain::edit_redo);
    cut_act = _make_action(QStringLiteral("Cut"), QKeySequence::Cut, &EditorMain::edit_cut);
    copy_act = _make_action(QStringLiteral("Copy"), QKeySequence::Copy, &EditorMain::edit_copy);
    paste_act = _make_action(QStringLiteral("Paste"), QKeySequence::Paste, &EditorMain::edit_paste);
    delete_act = _make_action(QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete),
                              &EditorMain::edit_delete);
    select_all_act = _make_action(QStringLiteral("Select All"), QKeySequence::SelectAll,
                                  &EditorMain::edit_select_all);
}

void EditorMain::file_new()
{
    CodeEditor *target = _current();
    QTabWidget *pane = left_tabs;
    if (target && right_tabs->indexOf(target) >= 0)
        pane = right_tabs;
    _new_tab(pane);
}

void EditorMain::file_close_tab()
{
    CodeEditor *target = _command_target(Need::Editor);
    if (!target)
        return;
    if (const int index = left_tabs->indexOf(target); index >= 0)
        _close_tab_with_prompt(left_tabs, index);
    else if (const int right = right_tabs->indexOf(target); right >= 0)
        _close_tab_with_prompt(right_tabs, right);
}

void EditorMain::edit_undo()
{
    if (CodeEditor *target = _command_target(Need::WholeText))
        target->undo();
}

void EditorMain::edit_redo()
{
    if (CodeEditor *target = _command_target(Need::WholeText))
        target->redo();
}

void EditorMain::edit_cut()
{
    if (CodeEditor *target = _command_target(Need::WholeText))
        target->cut();
}

void EditorMain::edit_copy()
{
    if (CodeEditor *target = _command_target(Need::Editor))
        target->copy();
}

void EditorMain::edit_paste()
{
    if (CodeEditor *target = _command_target(Need::WholeText))
        target->paste();
}

void EditorMain::edit_select_all()
{
    if (CodeEditor *target = _command_target(Need::Editor))
        target->selectAll();
}

void EditorMain::edit_delete()
{
    // A cursor edits past the widget's read-only flag, which is all that guards a
    // loading document: the check comes first.
    CodeEditor *target = _command_target(Need::WholeText);
    if (!target)
        return;
    QTextCursor cursor = target->textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    else
        cursor.deleteChar();
    target->setTextCursor(cursor);
}
