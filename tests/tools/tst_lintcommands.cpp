/*
 * Follows a syntax check from an editor tab to the linters and back: the text or file path goes
 * out, JSON reports come in, and issues end up as table rows, line marks and a caret position.
 * FakeTools stands in for the programs, RecordingRunner for the process layer where just the calls
 * matter, and the window's prompter records each message or dialog in place of a user. Environment
 * variables belong to the whole process, so the tests change them through guards that undo the
 * change at the end of a scope. Further tests call the marking and jumping methods directly, and
 * the last two run real linters.
 */
#include "editor/codeeditor.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "tools/issuestabledialog.h"
#include "tools/processrunner.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QtTest>

#include <optional>


// Syntax Check through the window: fake pyright, ruff and which first on PATH, the real
// run-and-wait layer between them and the window, and the real pyright once.

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
public:
    // The old state is read in the initialiser list, before the body overwrites it. qgetenv gives
    // an empty value both for an unset variable and for one set to nothing, so _had records which
    // it was.
    EnvGuard(const char *name, const QByteArray &value) : _name(name), _had(qEnvironmentVariableIsSet(name)),
                                                          _old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Guards of the same variable may nest, as each restores what it found. That works because
    // scopes end in reverse order; a guard that outlived an inner one would bring the wrong value
    // back.
    ~EnvGuard()
    {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    // Just the pointer is kept, so the name must outlive the guard; the callers pass string
    // literals.
    const char *_name;
    bool _had;
    QByteArray _old;
};

// A folder of fake tools at the front of PATH. Its "which" finds exactly the tools in
// the folder; every tool notes its call in the file "calls". A linter made by `report`
// records its arguments, a copy of the file it was given and that file's permissions,
// then prints the report.
class FakeTools {
public:
    // Uses dir, which is ready because it is declared before _path. The old PATH stays behind the
    // folder, since the scripts themselves need programs such as cat and stat.
    FakeTools() : _path("PATH", (dir.path() + QLatin1Char(':') + qgetenv("PATH")).toLocal8Bit())
    {
        // Both lookup names are installed because the window's os_kind decides which one is
        // called. The script logs a line such as "which ruff", and its exit status is that of test
        // -x on the file in this folder, so a linter installed elsewhere on the machine isn't
        // found.
        for (const QString lookup : {QStringLiteral("which"), QStringLiteral("where")})
            install(lookup, QStringLiteral("echo \"%2 $1\" >> '%1/calls'\n"
                                           "test -x '%1/'\"$1\"\n").arg(dir.path(), lookup));
    }

    // Replaces a tool of the same name, so a test can change a linter's behaviour between two
    // checks.
    void install(const QString &name, const QString &body)
    {
        const QString path = dir.filePath(name);
        put_file(path, ("#!/bin/sh\n" + body).toUtf8());
        // Without the execute bit the program could not be started, and the fake lookup would not
        // find it either.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    void report(const QString &name, const QByteArray &json, const QString &then = QString())
    {
        // The JSON goes to a file of its own that the script prints with cat, so its quotes need
        // no escaping for the shell.
        put_file(dir.filePath(name + QStringLiteral(".json")), json);
        // The empty loop leaves the last argument, the checked file, in $last. Calls are appended
        // to one shared log, while .args, .input and .mode are overwritten and so describe the
        // latest run. `then` is placed after the report has been printed, which lets a tool answer
        // first and misbehave later. The three-argument arg() replaces all markers in one pass, so
        // a percent sign in an inserted text is not taken for a marker.
        install(name, QStringLiteral("echo \"%2\" >> '%1/calls'\n"
                                     "printf '%s\\n' \"$@\" > '%1/%2.args'\n"
                                     "for last; do :; done\n"
                                     "cat \"$last\" > '%1/%2.input'\n"
                                     "stat -c %a \"$last\" > '%1/%2.mode'\n"
                                     "cat '%1/%2.json'\n%3\n")
                          .arg(dir.path(), name, then));
    }

    // The tools share one log, so the list also shows the order in which they ran.
    QStringList calls() const { return read(QStringLiteral("calls")).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QStringList args(const QString &name) const
    {
        return read(name + QStringLiteral(".args")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A file that was never written reads as empty text, so a tool that did not run has an empty
    // list of arguments.
    QString read(const QString &file) const
    {
        QFile f(dir.filePath(file));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Must stay above _path, whose initialiser asks for the folder's name. It is also destroyed
    // after _path, so PATH is restored before the folder goes away.
    QTemporaryDir dir;

private:
    EnvGuard _path;
};

const QByteArray one_pyright_issue = R"({"generalDiagnostics": [
    {"severity": "error", "message": "bad type", "rule": "reportX", "range": {"start": {"line": 1, "character": 4}}}]})";
// Ruff counts from 1, so row 1, column 1 is shown unchanged.
const QByteArray one_ruff_issue = R"([{"code": "F401", "message": "unused", "location": {"row": 1, "column": 1}}])";
const QByteArray clean_pyright = R"({"generalDiagnostics": []})";
// The end of the closing message when pyright is the one linter found; it follows "Checked with
// pyright".
const QString ruff_missing = QStringLiteral("; ruff is not installed.\n\nTo add ruff:\n  pipx install ruff");

// What the issues table showed, read back from the dialog the window opened.
struct SeenTable {
    // Counts each dialog the handler is given, including one that is not an issues table.
    int opened = 0;
    QString title;
    QStringList rows;
};

// The handler keeps the bare pointer, so `seen` has to live until the last check of the test has
// run. Rows read "line|column|message".
void watch_table(ScriptedWindow &w, SeenTable *seen)
{
    w.prompter->dialog_handler = [seen](QDialog *dialog) {
        auto *table = qobject_cast<IssuesTableDialog *>(dialog);
        ++seen->opened;
        if (!table)
            return 0;
        // Copied out while the handler runs, because the dialog need not exist once the handler
        // has returned.
        seen->title = table->windowTitle();
        for (int row = 0; row < table->table->rowCount(); ++row)
            seen->rows << table->table->item(row, 0)->text() + QLatin1Char('|') + table->table->item(row, 1)->text()
                              + QLatin1Char('|') + table->table->item(row, 2)->text();
        // The value 0 is QDialog::Rejected: the table closes without a Go To, so a later caret
        // position is the work of the check itself.
        return 0;
    };
}

CodeEditor *python_tab(ScriptedWindow &w, const QString &text)
{
    CodeEditor *editor = w->_new_tab(w->left_tabs, text);
    // Without this the tab counts as plain text and the command refuses it.
    editor->set_mode(QStringLiteral("python"));
    return editor;
}

// The backgrounds marked in each block, "-" for a block with no mark; a mark must cover
// the block's whole text and carry no other property.
QStringList marks(CodeEditor *editor)
{
    QStringList out;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        QString seen = QStringLiteral("-");
        int covered = 0;
        // A block is walked in fragments, runs of text with the same format. An empty line has no
        // fragment and therefore stays "-".
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::BackgroundBrush))
                continue;
            covered += fragment.length();
            const QColor c = format.background().color();
            seen = QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
            // The background must be the sole property, which shows that the mark replaced the old
            // format and did not add to it.
            if (format.properties().size() != 1)
                seen += QStringLiteral(" +props");
        }
        // block.length() counts the paragraph separator too, hence the 1 taken off: "first" has
        // length 6 and is fully marked at 5.
        if (covered && covered != block.length() - 1)
            seen += QStringLiteral(" partial");
        out << seen;
    }
    return out;
}

// Red, green, blue and alpha, in the order in which marks() writes them.
const QString red = QStringLiteral("255,120,120,70");

// A runner that starts nothing: it records each call and answers from a rule.
class RecordingRunner : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList args;
        int timeout_ms;
    };
    QList<Call> calls;
    // While this is unset a call returns a default ProcessResult, the value the lookup test uses
    // for a program that did not start.
    std::function<ProcessResult(const QString &, const QStringList &)> answer;

    // Returns at once and starts nothing, so programs and paths in such a test need not exist. The
    // last argument is not recorded.
    ProcessResult run(const QString &program, const QStringList &args, int timeout_ms, const QByteArray &) override
    {
        calls.append({program, args, timeout_ms});
        return answer ? answer(program, args) : ProcessResult{};
    }
};

// A program that started and ended by itself with `code`. Tests for failures start from it and
// change single flags.
ProcessResult finished(int code, const QString &out = QString())
{
    ProcessResult r;
    r.started = true;
    r.exit_normal = true;
    r.exit_code = code;
    r.std_out = out;
    return r;
}

// Installs an npm package into `prefix`; empty when it worked, else why it did not.
QString npm_install(const QString &prefix, const QString &package)
{
    ProcessRunner npm;
    // The prefix keeps the package inside the caller's folder. The limit is 120000 ms, two
    // minutes, as the package may have to be downloaded.
    const ProcessResult r = npm.run(QStringLiteral("npm"),
                                    {QStringLiteral("install"), QStringLiteral("--prefix"), prefix,
                                     QStringLiteral("--no-audit"), QStringLiteral("--no-fund"), package},
                                    120000);
    // Told apart from a failed fetch, since the cure differs: install npm, or look at what npm
    // wrote. Of that the last 400 characters are kept.
    if (!r.started)
        return QStringLiteral("there is no npm; scripts/setup.sh installs it");
    if (r.timed_out || !r.exit_normal || r.exit_code != 0)
        return QStringLiteral("npm could not fetch %1: %2").arg(package, r.std_err.right(400));
    return QString();
}

} // namespace

// Lets ProcessResult be the type of a test data column. The macro has to stand outside any
// namespace and before the column that uses it.
Q_DECLARE_METATYPE(ProcessResult)

class TstLintCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { use_empty_test_settings(); }

    void the_action_its_shortcut_and_menus()
    {
        ScriptedWindow w;
        QCOMPARE(w->syntax_check_act->text(), QStringLiteral("Syntax Check Current"));
        QCOMPARE(w->syntax_check_act->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Y")));
        QVERIFY(!w->syntax_check_act->isCheckable());
        QVERIFY(w->tools_menu->actions().contains(w->syntax_check_act));
        QMenu context;
        w->_add_editor_context_entries(&context);
        QVERIFY(context.actions().contains(w->syntax_check_act));
        QVERIFY(w->syntax_check_act->isShortcutVisibleInContextMenu());

        // The key from inside an editor runs the command: a plain document is refused.
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("x = 1\n"));
        // Focus arrives through the event loop, so the test waits for it; a key sent earlier might
        // not reach the window's shortcut.
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
        // One message and nothing after it: the command stopped at the mode.
        QCOMPARE(w.prompter->kinds(), QStringList{QStringLiteral("information")});
        QCOMPARE(w.prompter->requests.at(0).text,
                 QStringLiteral("Syntax checking is only available for Python.\n\nCurrent mode: plain text"));
    }

    void no_document_open()
    {
        FakeTools tools;
        ScriptedWindow w;
        w->syntax_check_current();
        QCOMPARE(w.prompter->requests.size(), 1);
        QCOMPARE(w.prompter->requests.at(0).kind, QStringLiteral("information"));
        QCOMPARE(w.prompter->requests.at(0).title, QStringLiteral("Syntax"));
        QCOMPARE(w.prompter->requests.at(0).text, QStringLiteral("No document open."));
        // Not even a lookup was logged, so the missing document is noticed before any program is
        // started.
        QVERIFY(tools.calls().isEmpty());
    }

    void mode_is_compared_in_lower_case()
    {
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), clean_pyright);
        ScriptedWindow w;
        CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("x = 1\n"));
        // The capital P is the point of the test: the mode has to be lowered before it is compared
        // with "python".
        editor->set_mode(QStringLiteral("Python"));
        w->syntax_check_current();
        QCOMPARE(w.prompter->requests.last().text,
                 QStringLiteral("✓ No issues detected in Untitled\n\nChecked with pyright%1").arg(ruff_missing));
    }

    void an_untitled_document_goes_through_a_private_temporary_copy()
    {
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), one_pyright_issue);
        tools.report(QStringLiteral("ruff"), one_ruff_issue);
        ScriptedWindow w;
        SeenTable seen;
        QString copy_path;
        watch_table(w, &seen);
        // Holds a letter outside ASCII and a no-break space. QTextDocument::toPlainText() turns
        // the latter into a plain space, so a copy made from it would fail the comparison below.
        const QString text = QStringLiteral("import os\nx: int = 'é'\u00a0\n");
        CodeEditor *editor = python_tab(w, text);
        w->syntax_check_current();

        // Both lookups come first, then the linters one after the other, pyright before ruff.
        QCOMPARE(tools.calls(), (QStringList{"which pyright", "which ruff", "pyright", "ruff"}));
        const QStringList pyright_args = tools.args(QStringLiteral("pyright"));
        QCOMPARE(pyright_args.size(), 2);
        QCOMPARE(pyright_args.at(0), QStringLiteral("--outputjson"));
        // The path is taken from what pyright was given. Ruff must get the very same one, so one
        // copy serves both linters.
        copy_path = pyright_args.at(1);
        QVERIFY2(copy_path.endsWith(QStringLiteral(".py")), qPrintable(copy_path));
        QCOMPARE(QFileInfo(copy_path).absolutePath(), QDir::tempPath());
        QCOMPARE(tools.args(QStringLiteral("ruff")),
                 (QStringList{QStringLiteral("check"), QStringLiteral("--output-format=json"), copy_path}));
        // The document's own characters, UTF-8, no byte-order mark; readable by the user alone.
        QCOMPARE(tools.read(QStringLiteral("pyright.input")), text);
        // The script read these permissions while the check was running: read and write for the
        // owner, nothing for others.
        QCOMPARE(tools.read(QStringLiteral("pyright.mode")).trimmed(), QStringLiteral("600"));
        // The copy is gone once the check returns.
        QVERIFY(!QFile::exists(copy_path));

        QCOMPARE(seen.opened, 1);
        QCOMPARE(seen.title, QStringLiteral("Syntax Issues — Untitled"));
        // Sorted by position and not by linter: ruff's issue at 1:1 comes before pyright's at 2:5,
        // though pyright ran first.
        QCOMPARE(seen.rows, (QStringList{QStringLiteral("1|1|[ruff:F401] unused"),
                                         QStringLiteral("2|5|[pyright:error] bad type (reportX)")}));
        // Marks on both lines, the caret on the first issue.
        QCOMPARE(marks(editor), (QStringList{red, red, QStringLiteral("-")}));
        QCOMPARE(editor->textCursor().blockNumber(), 0);
        QCOMPARE(editor->textCursor().positionInBlock(), 0);
        QVERIFY(!editor->textCursor().hasSelection());
        // With both linters working and issues found, the table is the sole thing shown.
        QCOMPARE(w.prompter->kinds(), QStringList{QStringLiteral("dialog")});
    }

    void on_windows_the_copy_has_crlf_line_ends()
    {
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), clean_pyright);
        ScriptedWindow w;
        // Set by hand, so the Windows branch runs on whatever system the test runs on.
        w->os_kind = OsKind::Windows;
        python_tab(w, QStringLiteral("a = 1\nb = 2\n"));
        w->syntax_check_current();
        QCOMPARE(tools.calls().value(0), QStringLiteral("where pyright"));
        // Each line end is written as CR LF in the copy, while the editor's text uses a bare LF.
        QCOMPARE(tools.read(QStringLiteral("pyright.input")), QStringLiteral("a = 1\r\nb = 2\r\n"));
    }

    void a_saved_file_is_checked_in_place()
    {
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), one_pyright_issue);
        QTemporaryDir docs;
        const QString path = writeFile(docs, QStringLiteral("saved.py"), "x = 1\ny = 2\n");
        ScriptedWindow w;
        SeenTable seen;
        watch_table(w, &seen);
        CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path);
        QVERIFY(editor);
        editor->set_mode(QStringLiteral("python"));
        QVERIFY(!editor->document()->isModified());
        // Listed before the check because the temporary folder is shared and may hold such files
        // already; comparing both lists shows that none was added.
        const QStringList before = QDir::temp().entryList({QStringLiteral("quillmire_lint_*")});
        w->syntax_check_current();
        // An unmodified file is handed over by its own path, with no copy in between.
        QCOMPARE(tools.args(QStringLiteral("pyright")), (QStringList{QStringLiteral("--outputjson"), path}));
        QCOMPARE(QDir::temp().entryList({QStringLiteral("quillmire_lint_*")}), before);
        QCOMPARE(seen.title, QStringLiteral("Syntax Issues — saved.py"));
        // The marks change the document: it counts as modified and its title says so.
        QVERIFY(editor->document()->isModified());
        QCOMPARE(w->left_tabs->tabText(w->left_tabs->indexOf(editor)), QStringLiteral("*saved.py"));
        // So the next check goes through a copy of the editor's text.
        w->syntax_check_current();
        // The arguments file is overwritten on each run, so this is the second check's path.
        QVERIFY(tools.args(QStringLiteral("pyright")).last() != path);
    }

    void a_modified_file_is_checked_through_a_copy_of_the_editor_text()
    {
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), clean_pyright);
        QTemporaryDir docs;
        const QString path = writeFile(docs, QStringLiteral("edited.py"), "on_disk = 1\n");
        ScriptedWindow w;
        CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path);
        editor->set_mode(QStringLiteral("python"));
        QTextCursor edit(editor->document());
        // Moving to the end with the anchor kept selects the whole text, so the insertion replaces
        // it. The file still says "on_disk", which tells the two sources apart.
        edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        edit.insertText(QStringLiteral("in_editor = 2\n"));
        QVERIFY(editor->document()->isModified());
        w->syntax_check_current();
        QVERIFY(tools.args(QStringLiteral("pyright")).last() != path);
        QCOMPARE(tools.read(QStringLiteral("pyright.input")), QStringLiteral("in_editor = 2\n"));
        QCOMPARE(w.prompter->requests.last().text,
                 QStringLiteral("✓ No issues detected in edited.py\n\nChecked with pyright%1").arg(ruff_missing));
    }

    // The calls column lists lookups and runs together, so a second lookup or the start of a
    // linter that was not found would show.
    void which_linters_are_found_data()
    {
        QTest::addColumn<bool>("pyright");
        QTest::addColumn<bool>("ruff");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("tools_text");
        // Each is looked up once; the message says what the check found.
        QTest::newRow("both") << true << true
                              << QStringList{"which pyright", "which ruff", "pyright", "ruff"}
                              << QStringLiteral("pyright and ruff.");
        QTest::newRow("only pyright") << true << false
                                      << QStringList{"which pyright", "which ruff", "pyright"}
                                      << QStringLiteral("pyright; ruff is not installed.\n\nTo add ruff:\n  pipx install ruff");
        QTest::newRow("only ruff, pyright not run") << false << true
                                      << QStringList{"which pyright", "which ruff", "ruff"}
                                      << QStringLiteral("ruff; pyright is not installed.\n\n"
                                                        "To add pyright:\n  npm install -g pyright");
        QTest::newRow("neither") << false << false
                                 << QStringList{"which pyright", "which ruff"}
                                 << QStringLiteral("linters.");
    }
    void which_linters_are_found()
    {
        QFETCH(bool, pyright);
        QFETCH(bool, ruff);
        QFETCH(QStringList, calls);
        QFETCH(QString, tools_text);
        FakeTools tools;
        if (pyright)
            tools.report(QStringLiteral("pyright"), clean_pyright);
        if (ruff)
            tools.report(QStringLiteral("ruff"), "[]");
        ScriptedWindow w;
        python_tab(w, QStringLiteral("x = 1\n"));
        w->syntax_check_current();
        QCOMPARE(tools.calls(), calls);
        // The outcome is the last message; when neither linter is found a warning comes before it.
        const auto &last = w.prompter->requests.last();
        QCOMPARE(last.kind, QStringLiteral("information"));
        QCOMPARE(last.title, QStringLiteral("Syntax"));
        QCOMPARE(last.text, QStringLiteral("✓ No issues detected in Untitled\n\nChecked with %1").arg(tools_text));
        // Here requests.at(0) is the warning with the install hint, and the information message
        // checked above is the second request.
        if (!pyright && !ruff) {
            QCOMPARE(w.prompter->kinds(), (QStringList{"warning", "information"}));
            QCOMPARE(w.prompter->requests.at(0).title, QStringLiteral("Linters Not Found"));
            QCOMPARE(w.prompter->requests.at(0).text,
                     QStringLiteral("Neither pyright nor ruff is installed.\n\nInstall them with:\n  pip install pyright ruff\n\n"
                                    "• Pyright: Type checking and error detection\n• Ruff: Fast linting and style checking"));
        } else {
            QCOMPARE(w.prompter->kinds(), QStringList{"information"});
        }
    }

    // The reason must carry what the linter wrote to its error output, in quotes, when it exited
    // with an error or crashed. Otherwise it names the trouble with the output itself: not a
    // report, not UTF-8, or too long.
    void a_linter_that_fails_is_named_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("why");
        QTest::newRow("an error exit") << QStringLiteral("status")
                                       << QStringLiteral("exit status 2, \"Error: no configuration file found.\"");
        QTest::newRow("killed by a signal") << QStringLiteral("crash") << QStringLiteral("it crashed, \"Segmentation fault\"");
        QTest::newRow("output that is no report") << QStringLiteral("garbage") << QStringLiteral("its output is not a report");
        QTest::newRow("no output") << QStringLiteral("nothing") << QStringLiteral("its output is not a report");
        QTest::newRow("output that is not UTF-8") << QStringLiteral("not-utf8") << QStringLiteral("its output is not UTF-8 text");
        // An endless stream of diagnostics: read to the end it would exhaust memory.
        QTest::newRow("a report past the output cap")
            << QStringLiteral("flood") << QStringLiteral("its output passed the size limit and it was stopped");
        QTest::newRow("error output past the cap")
            << QStringLiteral("flood-errors") << QStringLiteral("its output passed the size limit and it was stopped");
    }

    // The failing linter is pyright; ruff finds one issue, nothing, or is not installed.
    void a_linter_that_fails_is_named()
    {
        QFETCH(QString, failure);
        QFETCH(QString, why);
        // The fake linter is a child process and inherits this variable, which carries the kind of
        // failure to it. The guard covers all three rounds of the loop.
        EnvGuard mode("FAKE_LINTER_FAILURE", failure.toUtf8());
        const QString failed = QStringLiteral("pyright failed: ") + why;
        // Each round builds new tools and a new window, so requests.first() belongs to the round
        // at hand.
        for (const QString ruff : {QStringLiteral("issue"), QStringLiteral("clean"), QStringLiteral("missing")}) {
            FakeTools tools;
            // exec puts the failing script in the place of the shell, so its exit status or signal
            // reaches the runner directly.
            tools.install(QStringLiteral("pyright"),
                          QStringLiteral("exec '%1/tests/tools/fakes/failing-linter.sh' \"$@\"").arg(QUILLMIRE_SOURCE_DIR));
            if (ruff != QLatin1String("missing"))
                tools.report(QStringLiteral("ruff"), ruff == QLatin1String("issue") ? one_ruff_issue : "[]");
            ScriptedWindow w;
            auto runner = std::make_unique<ProcessRunner>();
            // Sets the limit of 4 MiB that the two flood rows run into. It has to be set before
            // the runner is moved into the window, as the local pointer is empty afterwards.
            runner->set_output_cap(4 * 1024 * 1024);
            w->set_process_runner(std::move(runner));
            SeenTable seen;
            watch_table(w, &seen);
            python_tab(w, QStringLiteral("import os\n"));
            w->syntax_check_current();
            const auto &told = w.prompter->requests.first();
            if (ruff == QLatin1String("issue")) {
                // Ruff's issues are still worth showing, so the warning about pyright comes first
                // and the table follows.
                QCOMPARE(w.prompter->kinds(), (QStringList{"warning", "dialog"}));
                QCOMPARE(told.text, QStringLiteral("Not every linter checked Untitled: %1.\n\n"
                                                   "The issues listed are those of ruff.").arg(failed));
                QCOMPARE(seen.rows, QStringList{QStringLiteral("1|1|[ruff:F401] unused")});
            } else if (ruff == QLatin1String("clean")) {
                // One message does both jobs: no issues from ruff, and the reason why pyright
                // doesn't count.
                QCOMPARE(w.prompter->kinds(), QStringList{"information"});
                QCOMPARE(told.text, QStringLiteral("✓ No issues detected in Untitled\n\nChecked with ruff; %1.").arg(failed));
            } else {
                // Nothing looked at the text: nothing is called clean.
                QCOMPARE(w.prompter->kinds(), QStringList{"warning"});
                QCOMPARE(told.text, QStringLiteral("Untitled was not checked: ruff is not installed; %1.\n\n"
                                                   "To add ruff:\n  pipx install ruff").arg(failed));
            }
            QCOMPARE(told.title, QStringLiteral("Syntax"));
        }
    }

    // The expected rows are those of the other linter, so a time-out in one must not cost the user
    // the results of the other.
    void a_hanging_linter_is_stopped_with_its_children_data()
    {
        QTest::addColumn<QString>("hanging");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("pyright") << QStringLiteral("pyright") << QStringLiteral("Pyright Timeout")
                                 << QStringLiteral("Pyright took too long to analyze the file.")
                                 << QStringList{QStringLiteral("1|1|[ruff:F401] unused")};
        QTest::newRow("ruff") << QStringLiteral("ruff") << QStringLiteral("Ruff Timeout")
                              << QStringLiteral("Ruff took too long to analyze the file.")
                              << QStringList{QStringLiteral("2|5|[pyright:error] bad type (reportX)")};
    }
    void a_hanging_linter_is_stopped_with_its_children()
    {
        QFETCH(QString, hanging);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        FakeTools tools;
        // Both linters get a working report first; the call further down replaces the one that is
        // to hang.
        tools.report(QStringLiteral("pyright"), one_pyright_issue);
        tools.report(QStringLiteral("ruff"), one_ruff_issue);
        // It prints its report, hands work to a child that runs on, and hangs itself.
        tools.report(hanging, hanging == QLatin1String("ruff") ? one_ruff_issue : one_pyright_issue,
                     QStringLiteral("sleep 60 & echo $! > '%1/child'\nsleep 60").arg(tools.dir.path()));
        ScriptedWindow w;
        // 600 ms in place of the usual limit keeps the test short. One linter hangs per data row,
        // so this wait is spent once.
        w->lint_timeout_ms = 600;
        SeenTable seen;
        watch_table(w, &seen);
        python_tab(w, QStringLiteral("import os\nx = 1\n"));
        QElapsedTimer clock;
        clock.start();
        w->syntax_check_current();
        const qint64 waited = clock.elapsed();
        // The lower bound shows that the linter was given its full time, the upper one that nobody
        // waited for the 60 s sleep.
        QVERIFY2(waited >= 600 && waited < 5000, qPrintable(QString::number(waited)));
        QCOMPARE(w.prompter->kinds(), (QStringList{"warning", "dialog"}));
        QCOMPARE(w.prompter->requests.at(0).title, title);
        QCOMPARE(w.prompter->requests.at(0).text, text);
        // The stopped linter had printed a complete report before it hung, yet its issue is not
        // listed.
        QCOMPARE(seen.rows, rows);
        // The script wrote the process number of its background sleep here. A missing file would
        // read as 0, which the next line catches.
        const qint64 child = tools.read(QStringLiteral("child")).trimmed().toLongLong();
        QVERIFY(child > 0);
        // A process takes a moment to vanish after it is killed, hence the polling. Stopping just
        // the shell would leave this child running for a minute.
        QTRY_VERIFY_WITH_TIMEOUT(process_gone(child), 3000);
    }

    void issues_at_the_same_place_keep_pyright_first()
    {
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), R"({"generalDiagnostics": [
            {"message": "p-late", "range": {"start": {"line": 2, "character": 0}}},
            {"message": "p-same", "range": {"start": {"line": 0, "character": 2}}}]})");
        tools.report(QStringLiteral("ruff"), R"([{"code": "R", "message": "r-same", "location": {"row": 1, "column": 3}},
            {"code": "R", "message": "r-first", "location": {"row": 1, "column": 1}}])");
        ScriptedWindow w;
        SeenTable seen;
        watch_table(w, &seen);
        python_tab(w, QStringLiteral("a\nb\nc\n"));
        w->syntax_check_current();
        QCOMPARE(seen.rows, (QStringList{QStringLiteral("1|1|[ruff:R] r-first"), QStringLiteral("1|3|[pyright:error] p-same"),
                                         QStringLiteral("1|3|[ruff:R] r-same"), QStringLiteral("3|1|[pyright:error] p-late")}));
    }

    // Two ways to have no usable folder: a path that exists but is a plain file, and a path that
    // does not exist.
    void a_temporary_copy_that_cannot_be_made_data()
    {
        QTest::addColumn<QString>("tmpdir");
        QTest::addColumn<QString>("error");
        QTest::newRow("temporary folder is a file") << QStringLiteral("file") << QStringLiteral("Not a directory");
        QTest::newRow("temporary folder missing") << QStringLiteral("no/such/folder")
                                                  << QStringLiteral("The temporary folder does not exist.");
    }
    void a_temporary_copy_that_cannot_be_made()
    {
        QFETCH(QString, tmpdir);
        QFETCH(QString, error);
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), one_pyright_issue);
        // Has to be made before TMPDIR changes, since QTemporaryDir puts its folder where TMPDIR
        // points; the same goes for the tools above.
        QTemporaryDir scratch;
        put_file(scratch.filePath(QStringLiteral("file")), "x");
        EnvGuard tmp("TMPDIR", scratch.filePath(tmpdir).toLocal8Bit());
        ScriptedWindow w;
        python_tab(w, QStringLiteral("x = 1\n"));
        w->syntax_check_current();
        QCOMPARE(w.prompter->requests.at(0).title, QStringLiteral("Linter Error"));
        QVERIFY2(w.prompter->requests.at(0).text.startsWith(QStringLiteral("Error running linters:\n\n")),
                 qPrintable(w.prompter->requests.at(0).text));
        QVERIFY2(w.prompter->requests.at(0).text.contains(error), qPrintable(w.prompter->requests.at(0).text));
        // A copy that can't go to the temporary folder must not land in the root folder instead.
        QVERIFY(QDir(QStringLiteral("/")).entryList({QStringLiteral("quillmire_lint_*")}).isEmpty());
        // First the error itself, then the summary saying that the document was not checked.
        QCOMPARE(w.prompter->kinds().join(','), QStringLiteral("critical,warning"));
        QCOMPARE(w.prompter->requests.at(1).text,
                 QStringLiteral("Untitled was not checked: ruff is not installed; no copy of it could be made "
                                "for the linters.\n\nTo add ruff:\n  pipx install ruff"));
        // The log does hold "which pyright", but contains() compares whole entries, so this asks
        // whether pyright itself was run.
        QVERIFY(!tools.calls().contains(QStringLiteral("pyright")));
    }

    void programs_arguments_and_time_outs_by_system_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("lookup");
        // The system is passed as an int, a type that QtTest columns take without any
        // registration.
        QTest::newRow("windows looks up with where") << int(OsKind::Windows) << QStringLiteral("where");
        QTest::newRow("macos looks up with which") << int(OsKind::MacOS) << QStringLiteral("which");
        QTest::newRow("other systems look up with which") << int(OsKind::Other) << QStringLiteral("which");
    }
    void programs_arguments_and_time_outs_by_system()
    {
        QFETCH(int, kind);
        QFETCH(QString, lookup);
        ScriptedWindow w;
        auto recording = std::make_unique<RecordingRunner>();
        // The window takes ownership below, so this bare pointer is the way to read the calls
        // afterwards. It is valid as long as the window keeps this runner.
        RecordingRunner *runner = recording.get();
        // Each call ends with status 0 and no output, so both lookups succeed and both linters are
        // run.
        runner->answer = [](const QString &, const QStringList &) { return finished(0); };
        w->set_process_runner(std::move(recording));
        w->os_kind = OsKind(kind);
        const IssueList issues = w->_syntax_check_python(QStringLiteral("x = 1\n"), QStringLiteral("/d/a.py"));
        QVERIFY(issues.isEmpty());
        // Two lookups and then two linter runs; the indexes below rely on that order.
        QCOMPARE(runner->calls.size(), 4);
        QCOMPARE(runner->calls.at(0).program, lookup);
        QCOMPARE(runner->calls.at(0).args, QStringList{"pyright"});
        // A lookup gets 2 s, a linter run 10 s.
        QCOMPARE(runner->calls.at(0).timeout_ms, 2000);
        QCOMPARE(runner->calls.at(1).program, lookup);
        QCOMPARE(runner->calls.at(1).args, QStringList{"ruff"});
        QCOMPARE(runner->calls.at(2).program, QStringLiteral("pyright"));
        QCOMPARE(runner->calls.at(2).args, (QStringList{"--outputjson", "/d/a.py"}));
        QCOMPARE(runner->calls.at(2).timeout_ms, 10000);
        QCOMPARE(runner->calls.at(3).program, QStringLiteral("ruff"));
        QCOMPARE(runner->calls.at(3).args, (QStringList{"check", "--output-format=json", "/d/a.py"}));
        QCOMPARE(runner->calls.at(3).timeout_ms, 10000);
    }

    // The failing rows with a flag set start from finished(0), so their exit code is 0 and the
    // flag alone must turn the answer to "not found".
    void a_lookup_counts_only_a_clean_zero_exit_data()
    {
        QTest::addColumn<ProcessResult>("result");
        QTest::addColumn<bool>("found");
        QTest::newRow("status 0") << finished(0, QStringLiteral("/usr/bin/ruff\n")) << true;
        QTest::newRow("status 1") << finished(1) << false;
        ProcessResult not_started;
        QTest::newRow("lookup program missing") << not_started << false;
        // A program stopped for taking too long did not end normally either, so both fields are
        // set as a real run would leave them.
        ProcessResult timed_out = finished(0);
        timed_out.timed_out = true;
        timed_out.exit_normal = false;
        QTest::newRow("time-out") << timed_out << false;
        ProcessResult undecodable = finished(0);
        undecodable.decode_failed = true;
        QTest::newRow("output not text") << undecodable << false;
        ProcessResult crashed = finished(0);
        crashed.exit_normal = false;
        QTest::newRow("crashed") << crashed << false;
    }
    void a_lookup_counts_only_a_clean_zero_exit()
    {
        QFETCH(ProcessResult, result);
        QFETCH(bool, found);
        ScriptedWindow w;
        auto recording = std::make_unique<RecordingRunner>();
        RecordingRunner *runner = recording.get();
        // The result is captured by value, so the same answer is given to both questions.
        runner->answer = [result](const QString &, const QStringList &) { return result; };
        w->set_process_runner(std::move(recording));
        QCOMPARE(w->command_exists(QStringLiteral("ruff")), found);
        // Nothing is cached: a second question runs the lookup again.
        w->command_exists(QStringLiteral("ruff"));
        QCOMPARE(runner->calls.size(), 2);
    }

    void the_real_which_finds_a_real_program()
    {
        ScriptedWindow w;
        // No fake tools here: the machine's own lookup program answers.
        QVERIFY(w->command_exists(QStringLiteral("sh")));
        QVERIFY(!w->command_exists(QStringLiteral("quillmire-no-such-tool")));
    }

    // Marks

    void marks_by_line_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QStringList>("expected");
        // Three lines without a final line break, so there are three blocks and three entries in
        // each expected list.
        const QString three = QStringLiteral("first\nsecond\nthird");
        QTest::newRow("line 2 marks the second line only") << three << QList<int>{2} << QStringList{"-", red, "-"};
        QTest::newRow("line 0 marks the first line") << three << QList<int>{0} << QStringList{red, "-", "-"};
        QTest::newRow("a negative line marks the first line") << three << QList<int>{-4} << QStringList{red, "-", "-"};
        QTest::newRow("a line past the end is skipped") << three << QList<int>{9, 3} << QStringList{"-", "-", red};
        QTest::newRow("an empty line shows no mark") << QStringLiteral("a\n\nc") << QList<int>{2, 3}
                                                     << QStringList{"-", "-", red};
        QTest::newRow("the same line twice") << three << QList<int>{1, 1} << QStringList{red, "-", "-"};
    }
    void marks_by_line()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, lines);
        QFETCH(QStringList, expected);
        ScriptedWindow w;
        CodeEditor *editor = w->_new_tab(w->left_tabs, text);
        IssueList issues;
        // The column is the same for each issue: marks cover whole lines and do not depend on it.
        for (int line : lines)
            issues.append({line, 7, QStringLiteral("m")});
        w->_highlight_issue_lines(editor, issues);
        QCOMPARE(marks(editor), expected);
    }

    void a_mark_replaces_the_line_format()
    {
        ScriptedWindow w;
        CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("bold line\nnext"));
        QTextCursor cursor(editor->document());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // The first line is bold before it is marked. Had the mark been merged into the format,
        // marks() would report "+props".
        cursor.setCharFormat(bold);
        w->_highlight_issue_lines(editor, {{1, 1, QStringLiteral("m")}});
        QCOMPARE(marks(editor), (QStringList{red, "-"}));
    }

    void with_word_wrap_marks_and_jumps_count_layout_lines()
    {
        ScriptedWindow w;
        // Set before the tab is made, so the new editor starts out wrapped.
        w->word_wrap_on = true;
        w->resize(900, 600);
        QVERIFY(w.shown());
        // 200 words come to 999 characters after trimming, more than fits on one line of a window
        // 900 pixels wide.
        const QString wrapped = QStringLiteral("word ").repeated(200).trimmed();
        CodeEditor *editor = w->_new_tab(w->left_tabs, wrapped + QStringLiteral("\nsecond\nthird"));
        QTRY_VERIFY(editor->document()->firstBlock().layout()->lineCount() > 2);
        // The table's line 3 lies inside the wrapped first paragraph.
        w->_highlight_issue_lines(editor, {{3, 1, QStringLiteral("m")}});
        QCOMPARE(marks(editor), (QStringList{red, "-", "-"}));
        w->_goto_line_in_editor(editor, 3, 1);
        QCOMPARE(editor->textCursor().blockNumber(), 0);
    }

    void undo_takes_one_check_s_marks_away()
    {
        FakeTools tools;
        ScriptedWindow w;
        QTemporaryDir docs;
        const QString path = writeFile(docs, QStringLiteral("u.py"), "one\ntwo\nthree\n");
        CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path);
        editor->set_mode(QStringLiteral("python"));
        tools.report(QStringLiteral("pyright"), R"({"generalDiagnostics": [
            {"message": "a", "range": {"start": {"line": 0, "character": 0}}},
            {"message": "c", "range": {"start": {"line": 2, "character": 0}}}]})");
        w->syntax_check_current();
        QCOMPARE(marks(editor), (QStringList{red, "-", red, "-"}));
        QVERIFY(editor->document()->isModified());
        // A second check adds its marks and removes none.
        tools.report(QStringLiteral("pyright"), R"({"generalDiagnostics": [
            {"message": "b", "range": {"start": {"line": 1, "character": 0}}}]})");
        w->syntax_check_current();
        QCOMPARE(marks(editor), (QStringList{red, red, red, "-"}));
        // Undo takes one check's marks at a time; the text stays as it was.
        editor->undo();
        // One undo removes the second check's mark and leaves those of the first, so a check must
        // form a single undo step of its own.
        QCOMPARE(marks(editor), (QStringList{red, "-", red, "-"}));
        editor->undo();
        // Two marked lines disappear with one undo, which shows that the marks of a check are
        // grouped.
        QCOMPARE(marks(editor), (QStringList{"-", "-", "-", "-"}));
        QCOMPARE(editor->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
        // With both steps undone the document is back at its saved state, so the star in the tab
        // title goes as well.
        QVERIFY(!editor->document()->isModified());
        QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("u.py"));
    }

    // Going to a line

    void goto_line_and_column_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("column");
        // "ab\n\ncdef"
        QTest::newRow("column 1 is the line start") << 3 << 1 << 2 << 0;
        QTest::newRow("column 3") << 3 << 3 << 2 << 2;
        // A column below 1 is treated as 1, and in the next row a line below 1 as the first line.
        QTest::newRow("column 0 counts as 1") << 3 << 0 << 2 << 0;
        QTest::newRow("line 0 is the first line") << 0 << 2 << 0 << 1;
        QTest::newRow("an empty line") << 2 << 1 << 1 << 0;
        QTest::newRow("past the line end carries on") << 1 << 6 << 2 << 1;
        // The text has 8 characters, so the walk stops at position 8, which is block 2, position
        // 4.
        QTest::newRow("past the document end stops there") << 3 << 99 << 2 << 4;
        QTest::newRow("a huge column stops at the end") << 1 << 2000000000 << 2 << 4;
    }
    void goto_line_and_column()
    {
        QFETCH(int, line);
        QFETCH(int, col);
        QFETCH(int, block);
        QFETCH(int, column);
        ScriptedWindow w;
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        CodeEditor *other = w->_new_tab(w->left_tabs, QStringLiteral("other"));
        w->right_tabs->show();
        CodeEditor *editor = w->_new_tab(w->right_tabs, QStringLiteral("ab\n\ncdef"));
        // The focus is put in the other pane first, so that the jump has to bring it to the editor
        // it was given.
        other->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), other);
        w->_goto_line_in_editor(editor, line, col);
        QCOMPARE(editor->textCursor().blockNumber(), block);
        QCOMPARE(editor->textCursor().positionInBlock(), column);
        QVERIFY(!editor->textCursor().hasSelection());
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        // The jump also changes the current editor, so later commands act on the one jumped to.
        QCOMPARE(w->_current(), editor);
    }

    void the_jump_centres_the_line()
    {
        ScriptedWindow w;
        w->resize(900, 700);
        QVERIFY(w.shown());
        CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("row\n").repeated(3000));
        w->_goto_line_in_editor(editor, 1500, 1);
        QCOMPARE(editor->textCursor().blockNumber(), 1499);
        // cursorRect() is in viewport coordinates, so half the viewport's height is the middle to
        // compare with. One line height of difference is allowed.
        const int middle = editor->viewport()->height() / 2;
        const int at = editor->cursorRect().center().y();
        QVERIFY2(qAbs(at - middle) <= editor->fontMetrics().height(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(at).arg(middle)));
    }

    void goto_a_line_past_the_end_changes_nothing()
    {
        ScriptedWindow w;
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("x\n").repeated(200));
        w->right_tabs->show();
        CodeEditor *other = w->_new_tab(w->right_tabs, QStringLiteral("o"));
        // The focus must rest elsewhere before the call, or the last check could not tell that the
        // jump left it alone.
        QTRY_COMPARE(QApplication::focusWidget(), other);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(10);
        editor->setTextCursor(cursor);
        const int scroll = editor->verticalScrollBar()->value();
        w->_goto_line_in_editor(editor, 500, 1);
        QCOMPARE(editor->textCursor().position(), 10);
        QCOMPARE(editor->verticalScrollBar()->value(), scroll);
        QVERIFY(!editor->hasFocus());
    }

    void goto_line_acts_on_the_target()
    {
        ScriptedWindow w;
        w->_goto_line(3, 1);   // no target: nothing happens, nothing fails
        CodeEditor *left = w->_new_tab(w->left_tabs, QStringLiteral("a\nb\nc"));
        w->right_tabs->show();
        CodeEditor *right = w->_new_tab(w->right_tabs, QStringLiteral("1\n2\n3"));
        // The tab opened last is the target, so the jump must reach the right editor and leave the
        // left one at its first line.
        QCOMPARE(w->_current(), right);
        w->_goto_line(3, 1);
        QCOMPARE(right->textCursor().blockNumber(), 2);
        QCOMPARE(left->textCursor().blockNumber(), 0);
    }

    void a_line_past_the_end_is_listed_but_not_jumped_to()
    {
        FakeTools tools;
        tools.report(QStringLiteral("pyright"), R"({"generalDiagnostics": [
            {"message": "far", "range": {"start": {"line": 40, "character": 0}}}]})");
        ScriptedWindow w;
        SeenTable seen;
        watch_table(w, &seen);
        CodeEditor *editor = python_tab(w, QStringLiteral("a\nb\n"));
        QTextCursor cursor = editor->textCursor();
        // Position 2 is the start of "b". A jump that stopped at the nearest line would move the
        // caret away from there.
        cursor.setPosition(2);
        editor->setTextCursor(cursor);
        w->syntax_check_current();
        QCOMPARE(seen.rows, QStringList{QStringLiteral("41|1|[pyright:error] far")});
        QCOMPARE(editor->textCursor().position(), 2);
        QCOMPARE(marks(editor), (QStringList{"-", "-", "-"}));
    }

    // The real pyright from npm: a known type error at its line and column.
    void the_real_pyright_finds_a_type_error()
    {
        ScriptedWindow w;
        QTemporaryDir npm_prefix;
        // Empty unless pyright has to be fetched. Declared after the folder, so PATH is restored
        // before the folder is deleted.
        std::optional<EnvGuard> search_path;
        if (!w->command_exists(QStringLiteral("pyright"))) {
            // Not on this machine: fetch it from npm into a folder of this test alone.
            const QString failure = npm_install(npm_prefix.path(), QStringLiteral("pyright"));
            // Without a network or npm the test is skipped and not failed, as that says nothing
            // about the program.
            if (!failure.isEmpty())
                QSKIP(qPrintable(QStringLiteral("pyright is not installed and ") + failure));
            // npm links a package's commands into node_modules/.bin, so that folder is what PATH
            // needs.
            search_path.emplace("PATH", (npm_prefix.path() + QStringLiteral("/node_modules/.bin:")).toLocal8Bit()
                                            + qgetenv("PATH"));
            QVERIFY(w->command_exists(QStringLiteral("pyright")));
        }
        QTemporaryDir docs;
        const QString path = writeFile(docs, QStringLiteral("typed.py"), "import os\n\ncount: int = \"many\"\n");
        // The document counts as a saved file here: the path is given and the text is left empty.
        const IssueList issues = w->_syntax_check_python(QString(), path);
        QVERIFY2(w.prompter->requests.isEmpty(), qPrintable(w.prompter->kinds().join(',')));
        // Searches the whole list because a ruff on the machine may add issues of its own, for
        // instance about the unused import.
        const auto found = std::find_if(issues.begin(), issues.end(), [](const Issue &issue) {
            return issue.message.startsWith(QStringLiteral("[pyright:error] "))
                   && issue.message.endsWith(QStringLiteral(" (reportAssignmentType)"));
        });
        QVERIFY2(found != issues.end(), qPrintable(QString::number(issues.size())));
        QCOMPARE(found->line, 3);
        // "count: int = " takes 13 characters, so the string that is wrong for an int starts at
        // column 14.
        QCOMPARE(found->column, 14);
    }

    // The real ruff engine (npm's WebAssembly build, behind a small script that answers
    // as the ruff command does) next to the real pyright, through the whole command.
    void the_real_engines_through_the_command()
    {
        ScriptedWindow w;
        // Unlike the test above, this one does not fetch pyright; it is skipped when pyright is
        // not on PATH.
        if (!w->command_exists(QStringLiteral("pyright")))
            QSKIP("pyright is not installed; scripts/setup.sh installs it with npm");
        if (!w->command_exists(QStringLiteral("node")))
            QSKIP("node is not installed; scripts/setup.sh installs it");
        QTemporaryDir npm_prefix;
        const QString failure = npm_install(npm_prefix.path(), QStringLiteral("@astral-sh/ruff-wasm-nodejs"));
        if (!failure.isEmpty())
            QSKIP(qPrintable(failure));
        // Passes the folder of the downloaded module to the script through the environment.
        EnvGuard module("RUFF_WASM_MODULE",
                        (npm_prefix.path() + QStringLiteral("/node_modules/@astral-sh/ruff-wasm-nodejs")).toLocal8Bit());
        QTemporaryDir bin;
        put_file(bin.filePath(QStringLiteral("ruff")),
                 QStringLiteral("#!/bin/sh\nexec node '%1/tests/tools/fakes/ruff-engine.js' \"$@\"\n")
                     .arg(QStringLiteral(QUILLMIRE_SOURCE_DIR)).toUtf8());
        // Owner rights suffice because the test runs the script itself; the shell needs to read
        // the file as well as execute it.
        QFile::setPermissions(bin.filePath(QStringLiteral("ruff")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EnvGuard search_path("PATH", (bin.path() + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));

        SeenTable seen;
        watch_table(w, &seen);
        CodeEditor *editor = python_tab(w, QStringLiteral("import os\n\ncount: int = \"many\"\n"));
        w->syntax_check_current();
        QCOMPARE(w.prompter->kinds(), QStringList{"dialog"});
        QCOMPARE(seen.rows.size(), 2);
        // In "import os" the name begins at column 8, which is also where the caret ends up: block
        // 0, position 7.
        QCOMPARE(seen.rows.at(0), QStringLiteral("1|8|[ruff:F401] `os` imported but unused"));
        QVERIFY2(seen.rows.at(1).startsWith(QStringLiteral("3|14|[pyright:error] ")), qPrintable(seen.rows.at(1)));
        QCOMPARE(marks(editor), (QStringList{red, "-", red, "-"}));
        QCOMPARE(editor->textCursor().blockNumber(), 0);
        QCOMPARE(editor->textCursor().positionInBlock(), 7);
    }
};

// As the test class is defined in this source file, its moc code is included after it, where the
// class is complete.
QTEST_MAIN(TstLintCommands)
#include "tst_lintcommands.moc"
