// Open, Save, Save As and the unsaved-changes question.
#include "window/editormain.h"

#include "editor/codeeditor.h"

#include <QAction>

void EditorMain::_create_file_actions()
{
    open_act = _make_action(QStringLiteral("Open"), QKeySequence::Open, &EditorMain::file_open);
    save_act = _make_action(QStringLiteral("Save"), QKeySequence::Save, &EditorMain::file_save);
    save_as_act = _make_action(QStringLiteral("Save As"), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
                               &EditorMain::file_save_as);
}

CodeEditor *EditorMain::_open_in_tabs(QTabWidget *, const QString &) { return nullptr; }
void EditorMain::_open_external_paths(const QStringList &) {}
void EditorMain::file_open() {}
bool EditorMain::_save_widget(CodeEditor *) { return false; }
bool EditorMain::_save_as_widget(CodeEditor *) { return false; }
void EditorMain::file_save() {}
void EditorMain::file_save_as() {}
bool EditorMain::_maybe_save_editor(CodeEditor *) { return true; }
