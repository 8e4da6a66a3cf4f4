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
    LintOutcome outcome;
    const IssueList issues = _syntax_check_python(text, on_disk ? editor->path : QString(), &outcome);
    if (issues.isEmpty()) {
        _report_clean_check(name, outcome);
        return;
    }
    QStringList untold = outcome.failed;
    for (const QString &told : outcome.timed_out)
        untold.removeOne(told);
    if (!untold.isEmpty())
        prompter().warning(this, QStringLiteral("Syntax"),
                           QStringLiteral("Not every linter checked %1: %2.\n\nThe issues listed are those of %3.")
                               .arg(name, untold.join(QStringLiteral("; ")), outcome.checked.join(QStringLiteral(" and "))));
    _highlight_issue_lines(editor, issues);
    _goto_line_in_editor(editor, issues.first().line, issues.first().column);
    _show_issues_table(issues, name);
}

namespace {

// How to add a linter that is not installed, as the README gives it.
QString install_hint(const QString &linter)
{
    return linter == QLatin1String("pyright") ? QStringLiteral("npm install -g pyright")
                                              : QStringLiteral("pipx install ruff");
}

} // namespace

// A check without issues says which linters looked at the text; one that was missing or
// failed is named with why, and when none looked, nothing is called clean.
void EditorMain::_report_clean_check(const QString &name, const LintOutcome &outcome)
{
    QStringList notes;
    for (const QString &linter : outcome.missing)
        notes << QStringLiteral("%1 is not installed").arg(linter);
    notes += outcome.failed;
    QString hints;
    for (const QString &linter : outcome.missing)
        hints += QStringLiteral("\n  %1").arg(install_hint(linter));
    if (!hints.isEmpty())
        hints = QStringLiteral("\n\nTo add %1:%2").arg(outcome.missing.join(QStringLiteral(" and ")), hints);

    if (outcome.checked.isEmpty() && !outcome.failed.isEmpty()) {
        prompter().warning(this, QStringLiteral("Syntax"),
                           QStringLiteral("%1 was not checked: %2.%3").arg(name, notes.join(QStringLiteral("; ")), hints));
        return;
    }
    // Neither linter installed: the warning before has said so.
    const QString tools = outcome.checked.isEmpty() ? QStringLiteral("linters")
                                                    : outcome.checked.join(QStringLiteral(" and "));
    QString checked = QStringLiteral("Checked with %1").arg(tools);
    if (!outcome.checked.isEmpty() && !notes.isEmpty())
        checked += QStringLiteral("; ") + notes.join(QStringLiteral("; "));
    else
        hints.clear();
    prompter().information(this, QStringLiteral("Syntax"),
                           QStringLiteral("✓ No issues detected in %1\n\n%2.%3").arg(name, checked, hints));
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
    IssueList (*parse)(const QString &json, bool *is_report);
    QString timeout_title;
    QString timeout_text;
};

const Linter pyright_linter{QStringLiteral("pyright"), &LintReport::pyright_arguments, &LintReport::parse_pyright,
                            QStringLiteral("Pyright Timeout"),
                            QStringLiteral("Pyright took too long to analyze the file.")};
const Linter ruff_linter{QStringLiteral("ruff"), &LintReport::ruff_arguments, &LintReport::parse_ruff,
                         QStringLiteral("Ruff Timeout"), QStringLiteral("Ruff took too long to analyze the file.")};

// The first line of what a linter wrote to its error output, in quotes, or nothing.
QString first_error_line(const QString &std_err)
{
    const QString line = std_err.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.isEmpty())
        return QString();
    return QStringLiteral(", \"%1\"").arg(line.left(200));
}

// Why a run gave no report that can be trusted, or nothing when it gave one. pyright and
// ruff exit with 1 when they found issues; any other status is a failure of their own.
QString run_failure(const ProcessResult &run, bool is_report)
{
    if (!run.started)
        return QStringLiteral("it could not be started");
    if (run.timed_out)
        return QStringLiteral("it took too long");
    if (run.output_capped)
        return QStringLiteral("its output passed the size limit and it was stopped");
    if (!run.exit_normal)
        return QStringLiteral("it crashed") + first_error_line(run.std_err);
    if (run.exit_code != 0 && run.exit_code != 1)
        return QStringLiteral("exit status %1").arg(run.exit_code) + first_error_line(run.std_err);
    if (run.decode_failed)
        return QStringLiteral("its output is not UTF-8 text") + first_error_line(run.std_err);
    if (!is_report)
        return QStringLiteral("its output is not a report") + first_error_line(run.std_err);
    return QString();
}

// Runs one linter on the file and notes in `outcome` whether it checked it. A run that
// failed gives no issues, even those of a report it began.
IssueList run_linter(EditorMain *window, const Linter &linter, const QString &path, LintOutcome *outcome)
{
    const ProcessResult run = window->process_runner().run(linter.program, linter.arguments(path),
                                                           window->lint_timeout_ms);
    if (run.timed_out)
        window->prompter().warning(window, linter.timeout_title, linter.timeout_text);
    bool is_report = false;
    IssueList issues;
    if (run.started && !run.timed_out && !run.output_capped && !run.decode_failed)
        issues = linter.parse(run.std_out, &is_report);
    const QString failure = run_failure(run, is_report);
    if (!failure.isEmpty()) {
        outcome->failed << QStringLiteral("%1 failed: %2").arg(linter.program, failure);
        if (run.timed_out)
            outcome->timed_out << outcome->failed.last();
        return {};
    }
    outcome->checked << linter.program;
    return issues;
}

} // namespace

IssueList EditorMain::_syntax_check_python(const QString &text, const QString &filepath, LintOutcome *outcome)
{
    LintOutcome local;
    if (!outcome)
        outcome = &local;
    const bool has_pyright = command_exists(QStringLiteral("pyright"));
    const bool has_ruff = command_exists(QStringLiteral("ruff"));
    if (!has_pyright)
        outcome->missing << QStringLiteral("pyright");
    if (!has_ruff)
        outcome->missing << QStringLiteral("ruff");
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
            outcome->failed << QStringLiteral("no copy of it could be made for the linters");
            return {};
        }
        copy.close();
        path = copy.fileName();
    }

    IssueList issues;
    if (has_pyright)
        issues += run_linter(this, pyright_linter, path, outcome);
    if (has_ruff)
        issues += run_linter(this, ruff_linter, path, outcome);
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
