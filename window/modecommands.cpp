// The Mode menu: the language mode of the target editor.
#include "window/editormain.h"

#include "editor/codeeditor.h"

#include <QAction>
#include <QActionGroup>
#include <QStatusBar>

const QStringList EditorMain::LANG_MODES = {QStringLiteral("Plain Text"), QStringLiteral("Python")};

void EditorMain::_create_mode_actions()
{
    mode_group = new QActionGroup(this);
    mode_group->setExclusive(true);
    for (const QString &label : LANG_MODES) {
        auto *action = new QAction(label, this);
        action->setCheckable(true);
        mode_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, label] { set_code_mode(label); });
        mode_actions.insert(label, action);
    }
    // The check shows the last choice made in this menu, never the target's own mode.
    mode_actions.value(LANG_MODES.first())->setChecked(true);
}

void EditorMain::set_code_mode(const QString &mode)
{
    // A loading document keeps its mode: switching it then would mark it modified.
    CodeEditor *target = _command_target(Need::WholeText);
    if (!target)
        return;
    const bool python = mode.toLower().contains(QLatin1String("python"));
    target->set_mode(python ? QStringLiteral("python") : QStringLiteral("plain text"), dark_mode);
    _show_status(QStringLiteral("Mode: %1").arg(mode), 2000);
}
