// Syntax Check: the Python document checked by pyright and ruff, its issue lines marked,
// and the two go-to-line steps the issues table uses.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "tools/issuestabledialog.h"
#include "tools/lintreport.h"
#include "tools/processrunner.h"
#include "window/prompter.h"

#include <QAction>
#include <QDir>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

void EditorMain::_create_lint_actions()
{
    syntax_check_act = _make_action(QStringLiteral("Syntax Check Current"),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+Y")),
                                    &EditorMain::syntax_check_current);
}

void EditorMain::syntax_check_current()
{
    CodeEditor *editor = _command_target(Need::WholeText, QStringLiteral("Syntax"), QStringLiteral("No document open."));
    if (!editor)
        return;
    // The document's own characters: the plain-text view would turn a no-break space
    // into a space and a line separator into a line break, so the linters would see
    // another text, with other line numbers, than the one in the editor and on disk.
    const QString text = editor->document_text();
    const QString mode = editor->mode().toLower();
    const QString name = display_name(editor->path);
    if (mode != QLatin1String("python")) {
        prompter().information(this, QStringLiteral("Syntax"),
                               QStringLiteral("Syntax checking is only available for Python.\n\n"
                                              "Current mode: %1").arg(mode));
        return;
    }

    const bool on_disk = !editor->path.isEmpty() && !editor->document()->isModified();
    const IssueList issues = _syntax_check_python(text, on_disk ? editor->path : QString());
    if (issues.isEmpty()) {
        QStringList tools;
        if (command_exists(QStringLiteral("pyright")))
            tools << QStringLiteral("pyright");
        if (command_exists(QStringLiteral("ruff")))
            tools << QStringLiteral("ruff");
        const QString list = tools.isEmpty() ? QStringLiteral("linters") : tools.join(QStringLiteral(" and "));
        prompter().information(this, QStringLiteral("Syntax"),
                               QStringLiteral("✓ No issues detected in %1\n\nChecked with %2.").arg(name, list));
        return;
    }
    _highlight_issue_lines(editor, issues);
    _goto_line_in_editor(editor, issues.first().line, issues.first().column);
    _show_issues_table(issues, name);
}

bool EditorMain::command_exists(const QString &command)
{
    const QString lookup = os_kind == OsKind::Windows ? QStringLiteral("where") : QStringLiteral("which");
    const ProcessResult result = process_runner().run(lookup, {command}, lookup_timeout_ms);
    return result.started && !result.timed_out && !result.output_capped && !result.decode_failed
           && result.exit_normal && result.exit_code == 0;
}

namespace {

// One linter: how it is started, what its time-out warning says, how its report reads.
struct Linter {
    QString program;
    QStringList (*arguments)(const QString &file_path);
    IssueList (*parse)(const QString &json);
    QString timeout_title;
    QString timeout_text;
};

const Linter pyright_linter{QStringLiteral("pyright"), &LintReport::pyright_arguments, &LintReport::parse_pyright,
                            QStringLiteral("Pyright Timeout"),
                            QStringLiteral("Pyright took too long to analyze the file.")};
const Linter ruff_linter{QStringLiteral("ruff"), &LintReport::ruff_arguments, &LintReport::parse_ruff,
                         QStringLiteral("Ruff Timeout"), QStringLiteral("Ruff took too long to analyze the file.")};

// Runs one linter on the file. Only its standard output counts, whatever its exit
// status; a run that was stopped, or whose output is not text, gives no issues.
IssueList run_linter(EditorMain *window, const Linter &linter, const QString &path)
{
    const ProcessResult run = window->process_runner().run(linter.program, linter.arguments(path),
                                                           window->lint_timeout_ms);
    if (run.timed_out)
        window->prompter().warning(window, linter.timeout_title, linter.timeout_text);
    if (!run.started || run.timed_out || run.output_capped || run.decode_failed)
        return {};
    return linter.parse(run.std_out);
}

} // namespace

IssueList EditorMain::_syntax_check_python(const QString &text, const QString &filepath)
{
    const bool has_pyright = command_exists(QStringLiteral("pyright"));
    const bool has_ruff = command_exists(QStringLiteral("ruff"));
    if (!has_pyright && !has_ruff) {
        prompter().warning(this, QStringLiteral("Linters Not Found"),
                           QStringLiteral("Neither pyright nor ruff is installed.\n\n"
                                          "Install them with:\n"
                                          "  pip install pyright ruff\n\n"
                                          "• Pyright: Type checking and error detection\n"
                                          "• Ruff: Fast linting and style checking"));
        return {};
    }

    // Created readable and writable by the user alone, and removed when this function
    // returns, whichever way it returns. Qt gives an empty temporary folder when the one
    // the environment names does not exist; the copy must not land in the root folder.
    const QString folder = QDir::tempPath();
    QTemporaryFile copy(folder + QStringLiteral("/quillmire_lint_XXXXXX.py"));
    QString path = filepath;
    if (path.isEmpty()) {
        const QByteArray bytes = LintReport::temporary_copy_bytes(text, os_kind);
        if (folder.isEmpty() || !copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
            const QString error = folder.isEmpty() ? QStringLiteral("The temporary folder does not exist.")
                                                   : copy.errorString();
            prompter().critical(this, QStringLiteral("Linter Error"),
                                QStringLiteral("Error running linters:\n\n%1").arg(error));
            return {};
        }
        copy.close();
        path = copy.fileName();
    }

    IssueList issues;
    if (has_pyright)
        issues += run_linter(this, pyright_linter, path);
    if (has_ruff)
        issues += run_linter(this, ruff_linter, path);
    LintReport::sort_issues(issues);
    return issues;
}

namespace {

// The block of a 1-based line as the layout counts lines: with word wrap on, a wrapped
// paragraph counts as several. Line 0 or less is the first block.
QTextBlock block_for_line(QTextDocument *document, int line)
{
    return document->findBlockByLineNumber(qMax(0, line - 1));
}

} // namespace

void EditorMain::_highlight_issue_lines(CodeEditor *editor, const IssueList &issues, const QColor &color)
{
    if (!editor)
        return;
    QTextDocument *document = editor->document();
    // One check's marks are one step of the undo history: a single Undo takes them away.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const Issue &issue : issues) {
        const QTextBlock block = block_for_line(document, issue.line);
        if (!block.isValid())
            continue;
        QTextCursor line(block);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat mark;
        mark.setBackground(color);
        line.setCharFormat(mark);
    }
    cursor.endEditBlock();
}

void EditorMain::_goto_line_in_editor(CodeEditor *editor, int line, int col)
{
    if (!editor)
        return;
    const QTextBlock block = block_for_line(editor->document(), line);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // One cursor position per column; past the end of the line it carries on into the
    // next lines and stops at the end of the document.
    if (col > 1)
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, col - 1);
    editor->setTextCursor(cursor);
    editor->centerCursor();
    editor->setFocus(Qt::OtherFocusReason);
    // The focus event makes it the window's target only once the window is active; a
    // jump made while a dialog still covers the window must target it as well.
    _set_target_editor(editor);
}

void EditorMain::_goto_line(int line, int col)
{
    if (CodeEditor *editor = _current())
        _goto_line_in_editor(editor, line, col);
}

void EditorMain::_show_issues_table(const IssueList &issues, const QString &source_name)
{
    IssuesTableDialog dialog(issues, source_name, this);
    _connect_issues_table(dialog);
    prompter().exec_dialog(&dialog);
}

void EditorMain::_connect_issues_table(IssuesTableDialog &dialog)
{
    connect(&dialog, &IssuesTableDialog::goto_requested, this, [this](int line, int column) { _goto_line(line, column); });
    connect(&dialog, &IssuesTableDialog::status_message, this, &EditorMain::_show_status);
}
