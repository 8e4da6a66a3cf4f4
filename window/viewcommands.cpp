// Theme, word wrap, font and zoom: each acts on every editor of both panes at once.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "window/prompter.h"

#include <QAction>
#include <QTabWidget>

// word_wrap_on and dark_mode must hold their start values before this runs, because the check
// marks are taken from them.
void EditorMain::_create_view_actions()
{
    word_wrap_act = _make_action(QStringLiteral("Word Wrap"), QKeySequence(), &EditorMain::format_toggle_wrap);
    word_wrap_act->setCheckable(true);
    word_wrap_act->setChecked(word_wrap_on);
    font_act = _make_action(QStringLiteral("Font..."), QKeySequence(), &EditorMain::format_font);
    zoom_in_act = _make_action(QStringLiteral("Zoom In"), QKeySequence::ZoomIn, &EditorMain::zoom_in);
    zoom_out_act = _make_action(QStringLiteral("Zoom Out"), QKeySequence::ZoomOut, &EditorMain::zoom_out);
    dark_mode_act = _make_action(QStringLiteral("Dark Mode"), QKeySequence(), &EditorMain::toggle_dark_mode);
    dark_mode_act->setCheckable(true);
    dark_mode_act->setChecked(dark_mode);
}

// Lists the left pane's editors before the right's; a tab whose widget is not a CodeEditor is
// skipped.
QList<CodeEditor *> EditorMain::_all_editors() const
{
    QList<CodeEditor *> editors;
    for (QTabWidget *pane : {left_tabs, right_tabs}) {
        for (int i = 0; i < pane->count(); ++i) {
            if (auto *editor = qobject_cast<CodeEditor *>(pane->widget(i)))
                editors.append(editor);
        }
    }
    return editors;
}

void EditorMain::toggle_dark_mode()
{
    // A checkable action flips its mark before it reports the trigger, so the new state is copied
    // from it. Negating the member instead could let the two drift apart.
    dark_mode = dark_mode_act->isChecked();
    settings.setValue(QStringLiteral("dark_mode"), dark_mode);
    apply_theme();
    _show_status(QStringLiteral("Switched to %1").arg(dark_mode ? QStringLiteral("Dark Mode")
                                                                : QStringLiteral("Light Mode")),
                 2000);
}

void EditorMain::format_toggle_wrap()
{
    word_wrap_on = word_wrap_act->isChecked();
    settings.setValue(QStringLiteral("word_wrap_on"), word_wrap_on);
    for (CodeEditor *editor : _all_editors())
        editor->setWordWrapMode(word_wrap_on ? QTextOption::WordWrap : QTextOption::NoWrap);
}

// The dialog starts from the target editor's font, but the choice goes to every editor; cancelling
// changes none.
void EditorMain::format_font()
{
    CodeEditor *target = _command_target(Need::Editor);
    if (!target)
        return;
    bool accepted = false;
    const QFont chosen = prompter().getFont(&accepted, target->font(), this, QStringLiteral("Choose Font"));
    if (!accepted)
        return;
    for (CodeEditor *editor : _all_editors())
        editor->setFont(chosen);
}

// The target's size sets the new size for all: with the target at 10 points and another editor at
// 14, both become 11.
void EditorMain::zoom_in()
{
    if (CodeEditor *target = _command_target(Need::Editor))
        _zoom_all_to(target->font().pointSize() + 1);
}

void EditorMain::zoom_out()
{
    // Stops at 6 points: 7 becomes 6, and 6 stays 6.
    if (CodeEditor *target = _command_target(Need::Editor))
        _zoom_all_to(qMax(6, target->font().pointSize() - 1));
}

void EditorMain::_zoom_all_to(int points)
{
    // Each editor keeps its own family and style; only the size becomes the same.
    for (CodeEditor *editor : _all_editors()) {
        // A changed copy has to be set back, as font() gives no way to alter the widget's own
        // font.
        QFont font = editor->font();
        font.setPointSize(points);
        editor->setFont(font);
    }
    _show_status(QStringLiteral("Font size: %1").arg(points), 2000);
}
