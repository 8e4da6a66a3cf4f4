// New, Close, Exit and the Edit menu's commands on the target editor.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "window/prompter.h"

#include <QAction>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

void EditorMain::_create_edit_actions()
{
    new_act = _make_action(QStringLiteral("New"), QKeySequence::New, &EditorMain::file_new);
    close_tab_act = _make_action(QStringLiteral("Close"), QKeySequence::Close,
                                 &EditorMain::file_close_tab);
    // Exit closes the window through QWidget::close, so it sends the same close event as the
    // window's own button, and a handler that ignores the event keeps the program open.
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
    goto_line_act = _make_action(QStringLiteral("Go to Line..."), QKeySequence(QStringLiteral("Ctrl+G")),
                                 &EditorMain::edit_go_to_line);
}

void EditorMain::file_new()
{
    CodeEditor *target = _current();
    // The new tab joins the pane that holds the current editor; the left one also serves when
    // there is no current editor.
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
    // indexOf gives -1 for a pane that does not hold the editor, so the right pane is searched
    // only after the left one has failed.
    if (const int index = left_tabs->indexOf(target); index >= 0)
        _close_tab_with_prompt(left_tabs, index);
    else if (const int right = right_tabs->indexOf(target); right >= 0)
        _close_tab_with_prompt(right_tabs, right);
}

void EditorMain::edit_undo()
{
    // Commands that change the text ask for Need::WholeText; copy and select all leave it
    // unchanged and ask only for Need::Editor.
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
    // textCursor() returned a copy: the removal through it has already changed the document, and
    // this makes the editor's visible cursor follow.
    target->setTextCursor(cursor);
}

// Fills line and column only on success and error only on failure, so a caller must look at the
// result before using either. Both numbers are at least 1 but have no upper bound tied to a
// document; the caller limits them.
bool EditorMain::parse_line_column(const QString &text, int *line, int *column, QString *error)
{
    // The minus sign is let through on purpose: -3 then fails the range check and gets the message
    // about counting from 1, not the one about a malformed entry. Blanks around the numbers and
    // the colon are accepted, while "120:" without a column is not.
    static const QRegularExpression form(QStringLiteral("^\\s*(-?\\d+)\\s*(?::\\s*(-?\\d+)\\s*)?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        *error = QStringLiteral("\"%1\" is not a line number. Enter a line, or a line and a column "
                                "as line:column (for example 120 or 120:8).")
                     .arg(text.trimmed());
        return false;
    }
    bool lineOk = false;
    // Starts true because it is not written when no column was typed; "120" then means column 1.
    bool columnOk = true;
    // Read as 64 bits so that a number too big for an int, such as 3000000000, still parses and
    // can be cut to INT_MAX below.
    const qlonglong l = match.captured(1).toLongLong(&lineOk);
    const qlonglong c = match.hasCaptured(2) ? match.captured(2).toLongLong(&columnOk) : 1;
    if (!lineOk || l < 1 || !columnOk || c < 1) {
        *error = QStringLiteral("Lines and columns are counted from 1.");
        return false;
    }
    // Anything past the end is taken to the end: a huge number is no error.
    *line = int(qMin<qlonglong>(l, INT_MAX));
    *column = int(qMin<qlonglong>(c, INT_MAX));
    return true;
}

void EditorMain::edit_go_to_line()
{
    CodeEditor *target = _current();
    // The line count offered and the limit on the jump both come from the document as it stands,
    // so a loading one is turned away first.
    if (!target || _still_loading(target))
        return;
    QTextDocument *document = target->document();
    const int lines = document->blockCount();
    const QTextCursor now = target->textCursor();
    bool accepted = false;
    // The box opens with the present position, whose block and column count from 0 and are shown
    // from 1. A line here is a text block, so wrapping does not alter its number.
    const QString answer = prompter().getText(
        this, QStringLiteral("Go to Line"),
        QStringLiteral("Line, or line:column (1 to %1):").arg(lines),
        QStringLiteral("%1:%2").arg(now.blockNumber() + 1).arg(now.positionInBlock() + 1), &accepted);
    // Tells Cancel from an empty answer: Cancel ends quietly, while an empty text goes on to the
    // parser and is reported as not a line number.
    if (!accepted)
        return;
    int line = 1;
    int column = 1;
    QString error;
    if (!parse_line_column(answer, &line, &column, &error)) {
        prompter().warning(this, QStringLiteral("Go to Line"), error);
        return;
    }
    // findBlockByNumber walks the document's block tree, not its text: a jump into a
    // file of millions of lines costs what one into a short one does.
    const QTextBlock block = document->findBlockByNumber(qMin(line, lines) - 1);
    QTextCursor cursor(block);
    // A block's length counts its closing separator, so the largest offset is the end of the
    // line's text. For "abc" the length is 4: column 9 becomes 4, offset 3, just after the c. An
    // empty line has length 1 and gives offset 0.
    cursor.setPosition(block.position() + qMin(column, block.length()) - 1);
    target->setTextCursor(cursor);
    target->centerCursor();
    target->setFocus(Qt::OtherFocusReason);
    // line still holds the number asked for, as the limit was applied only in the lookup. A column
    // past the end is shortened without a message.
    if (line > lines)
        _show_status(QStringLiteral("The document has %1 lines: went to the last one").arg(lines), 4000);
}
