// The Encoding menu and the encoding label of the status bar.
#include "window/editormain.h"

#include "editor/codeeditor.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>

void EditorMain::_create_encoding_actions()
{
}

QAction *EditorMain::encoding_action(const QString &codec) const
{
    for (const auto &[name, action] : encoding_actions) {
        if (name == codec)
            return action;
    }
    return nullptr;
}

void EditorMain::_update_encoding_status(QWidget *widget)
{
    auto *editor = qobject_cast<CodeEditor *>(widget);
    if (!editor)
        return;
    encoding_label->setText(editor->encoding.toUpper());
}

void EditorMain::set_encoding(const QString &codec)
{
    Q_UNUSED(codec);
}
