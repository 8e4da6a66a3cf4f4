// The Line Endings submenu, the line-end label of the status bar, and the setting that
// keeps the line endings of opened files.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "text/lineends.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QTextDocument>

namespace {

struct LineEndChoice {
    LineEnd end;
    const char *label;
};

// The order is the menu's order, and LF has to stay first: _create_line_end_actions() checks the
// first entry as the starting choice.
constexpr LineEndChoice MenuLineEnds[] = {
    {LineEnd::Lf, "LF"}, {LineEnd::CrLf, "CR LF"}, {LineEnd::Cr, "CR"}};

} // namespace

void EditorMain::_create_line_end_actions()
{
    line_end_group = new QActionGroup(this);
    for (const LineEndChoice &choice : MenuLineEnds) {
        auto *action = new QAction(QString::fromLatin1(choice.label), this);
        action->setCheckable(true);
        line_end_group->addAction(action);
        const LineEnd end = choice.end;
        // triggered comes from the user's click and not from setChecked(), so
        // _check_line_end_action() can move the mark without changing a document.
        connect(action, &QAction::triggered, this, [this, end] { set_line_end(end); });
        line_end_actions.append({end, action});
    }
    line_end_actions.first().second->setChecked(true);
    keep_line_endings_act = new QAction(QStringLiteral("Keep the line endings of opened files"), this);
    keep_line_endings_act->setCheckable(true);
    // Set before toggled is connected, so showing the stored value does not write the setting
    // again.
    keep_line_endings_act->setChecked(keep_line_endings);
    connect(keep_line_endings_act, &QAction::toggled, this, &EditorMain::set_keep_line_endings);
}

void EditorMain::_check_line_end_action(LineEnd end)
{
    for (const auto &[choice, action] : line_end_actions)
        action->setChecked(choice == end);
}

void EditorMain::_update_line_end_status(CodeEditor *editor)
{
    _check_line_end_action(editor->line_end);
    // The label tells what the file holds, the menu mark what Save will write. They can differ: a
    // CR LF file opened with keep_line_endings off gets LF.
    line_ending_label->setText(line_end_label(editor->file_line_ends));
    const QString notice = line_end_notice(editor->file_line_ends, editor->line_end);
    line_ending_label->setToolTip(notice.isEmpty()
                                      ? QStringLiteral("Save writes %1.").arg(line_end_name(editor->line_end))
                                      : notice);
}

void EditorMain::set_line_end(LineEnd end)
{
    CodeEditor *target = _current();
    if (!target || _still_loading(target)) {
        // The click has already moved the check mark, so a refused choice must put it back: to the
        // loading document's own value, or to LF with no document.
        _check_line_end_action(target ? target->line_end : LineEnd::Lf);
        return;
    }
    _set_line_end(target, end);
}

void EditorMain::_set_line_end(CodeEditor *editor, LineEnd end)
{
    if (editor->line_end != end) {
        editor->line_end = end;
        // Save now writes other bytes, so the document has a change to save; except
        // when it was unedited and the choice gives back the file's own line endings,
        // which Save would then write unchanged.
        LineEnd file_end;
        // file_end has no value until uniform() returns true, so that test must stay first. For an
        // unedited file all in CR LF, choosing CR marks it modified, choosing CR LF does not.
        const bool back_to_file = editor->file_line_ends.uniform(&file_end) && file_end == end;
        if (!editor->document()->isModified() && !back_to_file) {
            editor->document()->setModified(true);
            _retitle(editor);
        }
        _show_status(QStringLiteral("Save writes %1 line endings.").arg(line_end_name(end)), 4000);
        _renew_line_end_notice(editor);
    }
    // The notice's Keep button passes its own editor, which need not be the current one; the
    // status bar describes the current one only.
    if (editor == _current())
        _update_encoding_status(editor);
}

void EditorMain::set_keep_line_endings(bool keep)
{
    // Open documents keep their line_end; the new value counts when _line_end_for_opened() is next
    // asked.
    keep_line_endings = keep;
    settings.setValue(QStringLiteral("keep_line_endings"), keep);
}

LineEnd EditorMain::_line_end_for_opened(const LineEndCounts &file) const
{
    return keep_line_endings ? file.dominant() : LineEnd::Lf;
}
