/*
 * Drives the editor window's command that runs the selected tab in a console, and stops just short
 * of opening a terminal. A test builds a RunFixture, puts fake interpreters on the search path,
 * tells the recording launcher which programs exist, opens a tab and runs the command. It then
 * reads the outcome from the prompter's dialogs, the recorded launches, the temporary folder and
 * the status text. The window's os_kind picks the branch, so the Windows and macOS paths are
 * exercised on a POSIX host. The environment is shared by the whole process, so the changes to
 * PATH and TMPDIR are undone by guards.
 */
#include "editor/codeeditor.h"
#include "support/files.h"
#include "support/recordinglauncher.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "tools/processlauncher.h"
#include "tools/terminallaunch.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace TerminalLaunch;

namespace {

// Compared whole, line breaks included, by the two tests in which no interpreter passes its probe.
const QString NotFoundText = QStringLiteral(
    "Python is not installed or not in PATH.\n\n"
    "Please install Python from https://www.python.org/ to run Python code.\n\n"
    "Note: The Windows Store Python stub is not sufficient.");

// Sets an environment variable for one test and puts the old value back afterwards.
struct EnvGuard {
    QByteArray name;
    QByteArray old;
    // Tells an unset variable from one set to nothing: qgetenv returns an empty array for both, so
    // old alone could not say which state to restore.
    bool had;
    EnvGuard(const char *variable, const QString &value)
        : name(variable), old(qgetenv(variable)), had(qEnvironmentVariableIsSet(variable))
    {
        // The initialisers above have already read the old value by now. Reading it after this
        // line would save the new value as the old one.
        qputenv(variable, value.toUtf8());
    }
    // Guards on the same variable must end in reverse order. A test that declares its own TMPDIR
    // guard after the fixture gets this: its guard goes first and restores the fixture's folder,
    // then the fixture's guard restores the value from before the test.
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

// A window whose interpreters are fakes in a folder that is the whole search path, whose
// temporary folder is one of the test's own, and whose launcher records and starts
// nothing (unless a test puts the real one back).
struct RunFixture {
    // The order of these members matters. The three folders are made before TMPDIR changes, so
    // none of them lands inside temp, and the guards can use their paths. The window comes after
    // the guards and so is built in the changed environment. Destruction runs backwards: window,
    // environment, folders.
    QTemporaryDir bin;
    QTemporaryDir temp;
    QTemporaryDir docs;
    // PATH holds this one folder and nothing else, so an interpreter installed on the machine
    // cannot be found. For the same reason the scripts and tests name outside programs in full, as
    // in /bin/sleep and /bin/mount.
    EnvGuard path{"PATH", bin.path()};
    EnvGuard tmpdir{"TMPDIR", temp.path()};
    ScriptedWindow window;
    // Does not own the launcher; the window is handed it in the constructor. It must not be used
    // once a test has given the window another launcher.
    RecordingLauncher *launcher = nullptr;

    RunFixture()
    {
        auto recording = std::make_unique<RecordingLauncher>();
        // Taken before the move, because the unique_ptr gives up the object in the next line.
        launcher = recording.get();
        window->set_run_launcher(std::move(recording));
        // Starts each test in the terminal emulator branch whatever system it is built on; the
        // Windows and macOS tests set another kind before they run the command.
        window->os_kind = OsKind::Other;
    }

    // The names of the fakes that ran, in order, each followed by a space: python3 and then python
    // gives "python3 python ". If no fake has run there is no log, and the tests expect
    // "<unreadable>" from file_bytes.
    QString probe_log() const { return QString::fromUtf8(file_bytes(bin.filePath("probes.log"))); }

    // A fake interpreter: it notes its name in the probe log, then runs body.
    void fake(const QString &name, const QByteArray &body)
    {
        const QString file = bin.filePath(name);
        // The name is appended before body runs, so a probe that fails or is stopped half way
        // still shows in the log. The script's exit status is that of body, which lets a test
        // choose how the probe ends.
        const QByteArray script = "#!/bin/sh\nprintf '%s ' '" + name.toUtf8() + "' >> '"
                                  + bin.filePath("probes.log").toUtf8() + "'\n" + body + "\n";
        QVERIFY(put_file(file, script));
        // Without the execute bit the search of PATH would pass over the file, and the fake would
        // count as not installed.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Meets both conditions a probe has to pass, as the rows of probesInOrder show: exit status 0
    // and the word Python in the output.
    void working_python3() { fake(QStringLiteral("python3"), "echo 'Python 3.11.2'"); }
    void os_kind_windows_with_cmd()
    {
        window->os_kind = OsKind::Windows;
        launcher->present << QStringLiteral("cmd");
    }

    // An untitled document, so running it means writing a temporary copy. The mode has to be set
    // by hand, since a new tab starts as plain text and would be refused.
    CodeEditor *python_tab(const QString &text)
    {
        CodeEditor *editor = window->_new_tab(window->left_tabs, text);
        editor->set_mode(QStringLiteral("python"));
        return editor;
    }
    // Sets no mode: the tests rely on a name ending in .py opening as Python. Until it is edited
    // the document matches its file, so it runs from its own path. A null return means the file
    // could not be written, which callers check before using the editor.
    CodeEditor *saved_python_file(const QString &name, const QByteArray &bytes)
    {
        const QString file = QDir(docs.path()).filePath(name);
        if (!put_file(file, bytes))
            return nullptr;
        return window->_open_in_tabs(window->left_tabs, file);
    }
    // Lists plain files only, so a subfolder that a test makes in temp is not counted as a written
    // copy.
    QStringList temp_files() const { return QDir(temp.path()).entryList(QDir::Files, QDir::Name); }
    // The script path the recorded terminal launch hands to bash.
    QString shell_command() const
    {
        // Index 3 fits the layout "-e", "bash", "-c", command. With fewer arguments value()
        // returns an empty string instead of reading past the end, so a wrong launch shows up as a
        // failed comparison.
        return launcher->launches.isEmpty() ? QString() : launcher->launches.last().args.value(3);
    }
};

} // namespace

// Qt Test finds these slots by name. One ending in _data supplies the rows for the slot with the
// same name without that ending, so the two must be renamed together or QFETCH finds no data.
class TestRunCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, and so before the RunFixture in the test
    // body creates its window.
    void init() { use_empty_test_settings(); }

    void noDocumentOpen();
    void plainTextIsRefused();
    void pythonFromTheModeMenuThenRuns();
    void probesInOrder_data();
    void probesInOrder();
    void noInterpreterWritesNothing();

    void savedFileRunsFromItsOwnPath();
    void relativePathIsMadeAbsolute();
    void otherwiseAKeptTemporaryCopyRuns_data();
    void otherwiseAKeptTemporaryCopyRuns();
    void everyRunWritesANewCopy();
    void copyThatCannotBeWrittenIsARunError();
    void copyCutShortOnAFullDiskIsRemoved();

    void windowsWritesABatchFileAndStartsCmd();
    void windowsRefusesAPathABatchFileCannotHold();
    void windowsCmdThatWillNotStart();
    void windowsRefusesATemporaryFolderCmdWouldActOn();
    void macOsTellsTerminal();
    void macOsRefusesALineBreak();
    void macOsOsascriptThatWillNotStart();

    void candidatesTriedInOrder();
    void noCandidateGivesTheManualCommand();
    void candidateThatFailsToStartIsARunError();
    void realLauncherReportsABrokenTerminal();

    void actionInToolsMenuAndShortcut();
};

// A working python3 is on the path, so the missing document is the one reason to refuse. The
// absent probe log shows that this check comes before the search for an interpreter.
void TestRunCommands::noDocumentOpen()
{
    RunFixture f;
    f.working_python3();
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"information"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run"));
    QCOMPARE(f.window.prompter->requests.at(0).text, QStringLiteral("No document open."));
    QCOMPARE(f.probe_log(), QStringLiteral("<unreadable>"));
    QVERIFY(f.launcher->launches.isEmpty());
}

// The mode is checked before any interpreter is probed and before a copy is written, so a refusal
// leaves no trace beyond the dialog.
void TestRunCommands::plainTextIsRefused()
{
    RunFixture f;
    f.working_python3();
    f.window->_new_tab(f.window->left_tabs, QStringLiteral("print(1)\n"));   // "Plain Text"
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"information"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run"));
    QCOMPARE(f.window.prompter->requests.at(0).text,
             QStringLiteral("Only Python code can be run directly in console.\n\nCurrent mode: plain text\n\n"
                            "To run Python code, set the mode to Python from the Mode menu."));
    QCOMPARE(f.probe_log(), QStringLiteral("<unreadable>"));   // nothing probed
    QVERIFY(f.launcher->launches.isEmpty());
    QVERIFY(f.temp_files().isEmpty());
}

void TestRunCommands::pythonFromTheModeMenuThenRuns()
{
    // What the refusal tells the user to do, done: Mode > Python, then the command again.
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    f.window->_new_tab(f.window->left_tabs, QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"information"});
    // value() gives a null pointer when the menu has no such entry, and the check below then ends
    // the test before the pointer is used.
    QAction *python = f.window->mode_actions.value(QStringLiteral("Python"));
    QVERIFY(python);
    python->trigger();
    f.window->run_console_act->trigger();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"information"});   // nothing more
    QCOMPARE(f.launcher->launches.size(), 1);
    QCOMPARE(f.window.status(), QStringLiteral("Running Untitled in terminal..."));
}

// The expected log names only programs that really ran. A missing python3 cannot write to it, so
// that row expects "python " and not "python3 python ".
void TestRunCommands::probesInOrder_data()
{
    QTest::addColumn<QByteArray>("python3");   // empty: not on the search path
    QTest::addColumn<QByteArray>("python");
    QTest::addColumn<QByteArray>("py");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("probed");
    const QByteArray version = "echo 'Python 3.11.2'";
    QTest::newRow("python3 first") << version << version << version << "python3" << "python3 ";
    QTest::newRow("python3 missing, python reports a version")
        << QByteArray() << version << version << "python" << "python ";
    // Success needs both conditions. Here the status is 0 but the output "3.11.2" lacks the word,
    // so the search moves on to python.
    QTest::newRow("status 0 without the word python fails")
        << QByteArray("echo '3.11.2'; exit 0") << version << version << "python" << "python3 python ";
    // Output on either stream counts, and the version itself is not judged: 2.7.18 is accepted.
    QTest::newRow("version on standard error passes")
        << QByteArray("echo 'Python 2.7.18' >&2") << version << version << "python3" << "python3 ";
    // A process passes on only the low eight bits of its exit status, so the caller sees 9009 - 35
    // * 256 = 49. That is still not zero, and the word Python in the output does not save the
    // probe.
    QTest::newRow("non-zero status fails even naming python")
        << QByteArray("echo 'Python was not found'; exit 9009") << QByteArray("exit 1") << version << "py"
        << "python3 python py ";
    QTest::newRow("py only when both others fail")
        << QByteArray("exit 2") << QByteArray("echo nope") << QByteArray("echo 'Python 3.12.0'") << "py"
        << "python3 python py ";
    // With exec the shell becomes sleep instead of starting it as a child, so stopping the probe
    // stops the sleep as well. The name was logged before that, hence python3 in the expected log.
    QTest::newRow("a probe past its 2 s is stopped and fails")
        << QByteArray("exec /bin/sleep 10") << version << version << "python" << "python3 python ";
    QTest::newRow("none passes") << QByteArray("exit 1") << QByteArray("exit 1") << QByteArray("exit 1")
                                 << "" << "python3 python py ";
}

void TestRunCommands::probesInOrder()
{
    QFETCH(QByteArray, python3);
    QFETCH(QByteArray, python);
    QFETCH(QByteArray, py);
    QFETCH(QString, chosen);
    QFETCH(QString, probed);
    RunFixture f;
    // An empty array means that no file is created at all, which is a different case from a fake
    // that exists and fails.
    if (!python3.isEmpty())
        f.fake(QStringLiteral("python3"), python3);
    if (!python.isEmpty())
        f.fake(QStringLiteral("python"), python);
    if (!py.isEmpty())
        f.fake(QStringLiteral("py"), py);
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    f.python_tab(QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.probe_log(), probed);
    if (chosen.isEmpty()) {
        QCOMPARE(f.window.prompter->kinds(), QStringList{"warning"});
        QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Python Not Found"));
        QCOMPARE(f.window.prompter->requests.at(0).text, NotFoundText);
        QVERIFY(f.launcher->launches.isEmpty());
    } else {
        QVERIFY(f.window.prompter->requests.isEmpty());
        QCOMPARE(f.launcher->launches.size(), 1);
        // The space and the opening quote of the path make the name match exactly. A command
        // starting "python3 '" does not start with "python '", so choosing the wrong interpreter
        // cannot pass.
        QVERIFY2(f.shell_command().startsWith(chosen + QStringLiteral(" '")), qPrintable(f.shell_command()));
    }
}

// The copy is written only after an interpreter has been found, so a run that ends with this
// warning leaves no file behind.
void TestRunCommands::noInterpreterWritesNothing()
{
    RunFixture f;   // nothing on the search path at all
    f.python_tab(QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"warning"});
    QCOMPARE(f.window.prompter->requests.at(0).text, NotFoundText);
    QVERIFY(f.temp_files().isEmpty());
    QVERIFY(f.launcher->launches.isEmpty());
}

void TestRunCommands::savedFileRunsFromItsOwnPath()
{
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    CodeEditor *editor = f.saved_python_file(QStringLiteral("hello world.py"), "print('hi')\n");
    QVERIFY(editor);
    // Being unmodified is what lets the file run in place; a changed document would take the route
    // through a temporary copy. The space in its name makes the quoting of the path matter.
    QVERIFY(!editor->document()->isModified());
    f.window->run_selected_in_console();
    QVERIFY(f.window.prompter->requests.isEmpty());
    QCOMPARE(f.launcher->launches.size(), 1);
    const RecordingLauncher::Launch &launch = f.launcher->launches.at(0);
    QCOMPARE(launch.program, QStringLiteral("x-terminal-emulator"));
    QCOMPARE(launch.args, (QStringList{"-e", "bash", "-c",
                                        posix_shell_command("python3", QFileInfo(editor->path).absoluteFilePath())}));
    QVERIFY(launch.working_dir.isEmpty());   // the program's own working directory
    QVERIFY(f.temp_files().isEmpty());       // no copy was written
    QCOMPARE(f.window.status(), QStringLiteral("Running hello world.py in terminal..."));
}

void TestRunCommands::relativePathIsMadeAbsolute()
{
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    CodeEditor *editor = f.saved_python_file(QStringLiteral("rel.py"), "print(1)\n");
    QVERIFY(editor);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.docs.path()));
    // Set by hand because the helper opened the file by its absolute path. Handed on as it is,
    // "rel.py" would depend on the folder the terminal's shell starts in.
    editor->path = QStringLiteral("rel.py");
    f.window->run_selected_in_console();
    // Goes back before the comparison, since a failed QCOMPARE returns at once and would leave
    // later tests in a folder that is about to be deleted.
    QDir::setCurrent(before);
    QCOMPARE(f.shell_command(), posix_shell_command("python3", QDir(f.docs.path()).absoluteFilePath("rel.py")));
}

void TestRunCommands::otherwiseAKeptTemporaryCopyRuns_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("name");
    QTest::newRow("untitled document") << false << "Untitled";
    QTest::newRow("saved file with unsaved changes") << true << "edited.py";
}

void TestRunCommands::otherwiseAKeptTemporaryCopyRuns()
{
    QFETCH(bool, saved);
    QFETCH(QString, name);
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    CodeEditor *editor = saved ? f.saved_python_file(name, "print('old')\n")
                               : f.python_tab(QStringLiteral("print('old')\n"));
    QVERIFY(editor);
    // The insertion replaces the selected text, so the old content is gone and the document counts
    // as modified in both rows.
    editor->selectAll();
    // A no-break space in a literal is the character it is in the file that runs.
    editor->insertPlainText(QStringLiteral("s = 'é\u00a0ß'\nprint(s)\n"));
    QVERIFY(editor->document()->isModified());
    f.window->run_selected_in_console();
    QVERIFY(f.window.prompter->requests.isEmpty());
    const QStringList copies = f.temp_files();
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.at(0).endsWith(QLatin1String(".py")));
    const QString copy = QDir(f.temp.path()).absoluteFilePath(copies.at(0));
    QCOMPARE(f.shell_command(), posix_shell_command("python3", copy));
    // The text in UTF-8: é is C3 A9, the no-break space C2 A0 and ß C3 9F.
    // QTextDocument::toPlainText turns a no-break space into an ordinary one, so text taken that
    // way would have 20 in place of C2 A0 and fail here.
    QCOMPARE(file_bytes(copy), QByteArray("s = '\xc3\xa9\xc2\xa0\xc3\x9f'\nprint(s)\n"));
    QCOMPARE(f.window.status(), QStringLiteral("Running %1 in terminal...").arg(name));
    if (saved)
        QCOMPARE(file_bytes(editor->path), QByteArray("print('old')\n"));   // the document's file is untouched
}

// A second run must not overwrite the first copy, which a terminal opened earlier may still be
// running. The two recorded commands differ because their paths do.
void TestRunCommands::everyRunWritesANewCopy()
{
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    f.python_tab(QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    f.window->run_selected_in_console();
    QCOMPARE(f.temp_files().size(), 2);
    QCOMPARE(f.launcher->launches.size(), 2);
    QVERIFY(f.launcher->launches.at(0).args.at(3) != f.launcher->launches.at(1).args.at(3));
}

void TestRunCommands::copyThatCannotBeWrittenIsARunError()
{
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    // Overrides the fixture's TMPDIR with a folder that is never created, so opening the copy for
    // writing fails. The interpreter and the terminal are both in place, which leaves the copy as
    // the step that goes wrong.
    EnvGuard missing("TMPDIR", f.temp.filePath(QStringLiteral("no such folder")));
    f.python_tab(QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    QVERIFY(f.window.prompter->requests.at(0).text.startsWith(QLatin1String("Error running code:\n\n")));
    QVERIFY(f.window.prompter->requests.at(0).text.contains(QLatin1String("no such folder")));
    QVERIFY(f.launcher->launches.isEmpty());
    // Nothing strays into the working directory instead.
    QVERIFY(QDir().entryList({"quillmire_run_*"}, QDir::Files).isEmpty());
}

void TestRunCommands::copyCutShortOnAFullDiskIsRemoved()
{
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    const QString mount = f.temp.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mount));
    // The mount is tried only as root. QProcess::execute returns a negative number when the
    // program cannot be started or crashes, so that too leads to the skip.
    if (geteuid() != 0
        || QProcess::execute(QStringLiteral("/bin/mount"),
                             {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount}) != 0)
        QSKIP("mounting a small tmpfs needs root and a kernel that lets this sandbox mount");
    EnvGuard small("TMPDIR", mount);
    // Six characters 40000 times make 240000 bytes against the 65536 the mount can hold, so the
    // write begins and then runs out of room.
    f.python_tab(QStringLiteral("x = 1\n").repeated(40000));   // 240 kB
    f.window->run_selected_in_console();
    // The folder is listed while still mounted, because afterwards only the empty mount point
    // would be seen. The unmount comes before the first check, since a failed check returns at
    // once and would leave the mount inside a folder that has to be deleted.
    const QStringList left = QDir(mount).entryList(QDir::Files);
    QProcess::execute(QStringLiteral("/bin/umount"), {mount});
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    const QString text = f.window.prompter->requests.at(0).text;
    QVERIFY2(text.startsWith(QLatin1String("Error running code:\n\nOnly ")) && text.endsWith(QLatin1String("the disk may be full.")),
             qPrintable(text));
    QVERIFY(f.launcher->launches.isEmpty());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
}

void TestRunCommands::windowsWritesABatchFileAndStartsCmd()
{
    RunFixture f;
    f.working_python3();
    f.window->os_kind = OsKind::Windows;
    f.launcher->present << QStringLiteral("cmd");
    f.python_tab(QStringLiteral("print(1)\nprint(2)\n"));
    f.window->run_selected_in_console();
    QVERIFY(f.window.prompter->requests.isEmpty());
    const QStringList scripts = QDir(f.temp.path()).entryList({"*.py"}, QDir::Files);
    const QStringList batches = QDir(f.temp.path()).entryList({"*.bat"}, QDir::Files);
    QCOMPARE(scripts.size(), 1);
    QCOMPARE(batches.size(), 1);
    const QString script = QDir(f.temp.path()).absoluteFilePath(scripts.at(0));
    const QString batch = QDir(f.temp.path()).absoluteFilePath(batches.at(0));
    // On Windows the copy gets CRLF line ends; the same editor text is written with plain LF in
    // the terminal emulator branch.
    QCOMPARE(file_bytes(script), QByteArray("print(1)\r\nprint(2)\r\n"));
    // Code page 65001 is UTF-8, the encoding in which the path on the next line is written, so the
    // switch has to come first. The closing pause keeps the output readable until a key is
    // pressed.
    QCOMPARE(file_bytes(batch), "@echo off & chcp 65001 >nul\r\npython3 \"" + windows_separators(script).toUtf8()
                                    + "\"\r\npause\r\n");
    QCOMPARE(f.launcher->launches.size(), 1);
    const RecordingLauncher::Launch &launch = f.launcher->launches.at(0);
    QCOMPARE(launch.program, QStringLiteral("cmd"));
    QVERIFY(launch.args.isEmpty());
    // The empty quotes are the window title: start takes its first quoted argument as the title,
    // and would otherwise swallow a quoted path. The line is passed as native arguments, with args
    // empty, so that it reaches cmd exactly as written.
    QCOMPARE(launch.native_arguments,
             QStringLiteral("/c start \"\" cmd /k call \"%1\"").arg(windows_separators(batch)));
    QCOMPARE(f.window.status(), QStringLiteral("Running Untitled in new console window..."));
}

void TestRunCommands::windowsRefusesAPathABatchFileCannotHold()
{
    // A line break cannot stand in a line of a batch file: the run is refused before
    // anything is written, instead of running the half of the path before it.
    RunFixture f;
    f.working_python3();
    f.window->os_kind = OsKind::Windows;
    f.launcher->present << QStringLiteral("cmd");
    // A line break is legal in a POSIX file name, so the case can be set up with a real file.
    CodeEditor *editor = f.saved_python_file(QStringLiteral("first\nsecond.py"), "print(1)\n");
    QVERIFY(editor);
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    const QString text = f.window.prompter->requests.at(0).text;
    QVERIFY(text.startsWith(QLatin1String("Error running code:\n\n")));
    QVERIFY2(text.contains(QLatin1String("a line break")), qPrintable(text));
    QVERIFY(f.launcher->launches.isEmpty());
    QVERIFY(f.temp_files().isEmpty());
}

void TestRunCommands::windowsCmdThatWillNotStart()
{
    RunFixture f;
    f.working_python3();
    f.window->os_kind = OsKind::Windows;
    // The launcher has three outcomes: a program in present starts, one in failing gives the
    // message stored with it, and one in neither is reported as not found. The message reaches the
    // dialog unchanged after the fixed prefix.
    f.launcher->failing.insert(QStringLiteral("cmd"), QStringLiteral("Access is denied."));
    f.python_tab(QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    QCOMPARE(f.window.prompter->requests.at(0).text, QStringLiteral("Error running code:\n\nAccess is denied."));
    // What was written stays.
    QCOMPARE(QDir(f.temp.path()).entryList({"*.bat"}, QDir::Files).size(), 1);
    QCOMPARE(QDir(f.temp.path()).entryList({"*.py"}, QDir::Files).size(), 1);
}

void TestRunCommands::windowsRefusesATemporaryFolderCmdWouldActOn()
{
    // The batch file's path reaches two cmd processes, and both would expand a %NAME% in
    // it: such a temporary folder is refused, not run.
    RunFixture f;
    f.working_python3();
    f.os_kind_windows_with_cmd();
    // The folder really exists, so both files can be written and the refusal comes from the check
    // on the batch file's path. That check runs after the writing, which is why two files are
    // left, whereas a line break in the script's path is refused before any.
    const QString folder = f.temp.filePath(QStringLiteral("100%USERNAME%"));
    QVERIFY(QDir().mkpath(folder));
    EnvGuard hostile("TMPDIR", folder);
    f.python_tab(QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    const QString text = f.window.prompter->requests.at(0).text;
    QVERIFY2(text.contains(QLatin1String("the character %, which the Windows command interpreter cannot carry safely")),
             qPrintable(text));
    QVERIFY(f.launcher->launches.isEmpty());
    // What was written before the refusal stays, as after any failure.
    QCOMPARE(QDir(folder).entryList({"*.py", "*.bat"}, QDir::Files).size(), 2);
}

void TestRunCommands::macOsTellsTerminal()
{
    RunFixture f;
    f.working_python3();
    f.window->os_kind = OsKind::MacOS;
    f.launcher->present << QStringLiteral("osascript");
    // The quotes, backslash, spaces and dollar sign each mean something to the shell or to
    // AppleScript, and the path passes through both. The status text shows the name without any
    // quoting.
    CodeEditor *editor = f.saved_python_file(QStringLiteral("say \"hi\" \\ $x.py"), "print(1)\n");
    QVERIFY(editor);
    f.window->run_selected_in_console();
    QVERIFY(f.window.prompter->requests.isEmpty());
    QCOMPARE(f.launcher->launches.size(), 1);
    // The expected value is built in the order the window has to follow: first the shell command,
    // then the AppleScript around it. ok() is checked before text is used.
    const Built shell = mac_shell_command(QStringLiteral("python3"), editor->path);
    QVERIFY(shell.ok());
    QCOMPARE(f.launcher->launches.at(0).program, QStringLiteral("osascript"));
    QCOMPARE(f.launcher->launches.at(0).args, (QStringList{"-e", mac_applescript(shell.text)}));
    QCOMPARE(f.window.status(), QStringLiteral("Running say \"hi\" \\ $x.py in Terminal..."));
    QVERIFY(f.temp_files().isEmpty());
}

void TestRunCommands::macOsRefusesALineBreak()
{
    RunFixture f;
    f.working_python3();
    f.window->os_kind = OsKind::MacOS;
    // With osascript able to start, the empty launch list shows that the path was refused before
    // the launcher was asked.
    f.launcher->present << QStringLiteral("osascript");
    QVERIFY(f.saved_python_file(QStringLiteral("a\nb.py"), "print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    QVERIFY(f.window.prompter->requests.at(0).text.contains(QLatin1String("line break")));
    QVERIFY(f.launcher->launches.isEmpty());
}

void TestRunCommands::macOsOsascriptThatWillNotStart()
{
    // On macOS a missing osascript ends the run with an error. In the terminal emulator branch a
    // missing program only moves the search on to the next candidate.
    RunFixture f;   // osascript is not there at all
    f.working_python3();
    f.window->os_kind = OsKind::MacOS;
    f.python_tab(QStringLiteral("print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    QCOMPARE(f.window.prompter->requests.at(0).text,
             QStringLiteral("Error running code:\n\nosascript: program not found"));
    QCOMPARE(f.temp_files().size(), 1);   // the copy stays
}

void TestRunCommands::candidatesTriedInOrder()
{
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("gnome-terminal") << QStringLiteral("xterm");
    CodeEditor *editor = f.saved_python_file(QStringLiteral("a.py"), "print(1)\n");
    QVERIFY(editor);
    f.window->run_selected_in_console();
    // The launcher records attempts that fail too, so the missing x-terminal-emulator is listed
    // first. The search stops at gnome-terminal, which starts, and xterm is not asked.
    QCOMPARE(f.launcher->programs(), (QStringList{"x-terminal-emulator", "gnome-terminal"}));
    const QString shell = posix_shell_command("python3", editor->path);
    QCOMPARE(f.launcher->launches.at(0).args, (QStringList{"-e", "bash", "-c", shell}));
    // gnome-terminal takes the command after "--" where x-terminal-emulator takes "-e"; the rest
    // of the arguments is the same.
    QCOMPARE(f.launcher->launches.at(1).args, (QStringList{"--", "bash", "-c", shell}));
    QVERIFY(f.window.prompter->requests.isEmpty());
    QCOMPARE(f.window.status(), QStringLiteral("Running a.py in terminal..."));
}

void TestRunCommands::noCandidateGivesTheManualCommand()
{
    RunFixture f;
    f.working_python3();
    CodeEditor *editor = f.saved_python_file(QStringLiteral("my script.py"), "print(1)\n");
    QVERIFY(editor);
    f.window->run_selected_in_console();
    QCOMPARE(f.launcher->programs(),
             (QStringList{"x-terminal-emulator", "gnome-terminal", "konsole", "xterm", "xfce4-terminal"}));
    // Index 4 is xfce4-terminal, the last candidate, which takes the command after "-x".
    QCOMPARE(f.launcher->launches.at(4).args.at(0), QStringLiteral("-x"));
    QCOMPARE(f.window.prompter->kinds(), QStringList{"warning"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run"));
    QCOMPARE(f.window.prompter->requests.at(0).text,
             QStringLiteral("Could not find a terminal emulator.\n\nPlease run this command manually:\n"
                            "python3 \"%1\"").arg(editor->path));
    // The status text is set only when a launch succeeds; here it stays empty and the dialog alone
    // tells the user what happened.
    QVERIFY(f.window.status().isEmpty());
}

void TestRunCommands::candidateThatFailsToStartIsARunError()
{
    RunFixture f;
    f.working_python3();
    // x-terminal-emulator is absent and is passed over, while this one exists but gives an error.
    // konsole would start, so an error dialog instead of a launch shows that the search did not go
    // on.
    f.launcher->failing.insert(QStringLiteral("gnome-terminal"), QStringLiteral("Permission denied"));
    f.launcher->present << QStringLiteral("konsole");
    QVERIFY(f.saved_python_file(QStringLiteral("a.py"), "print(1)\n"));
    f.window->run_selected_in_console();
    // The search ends at the candidate that is there but would not start.
    QCOMPARE(f.launcher->programs(), (QStringList{"x-terminal-emulator", "gnome-terminal"}));
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    QCOMPARE(f.window.prompter->requests.at(0).text, QStringLiteral("Error running code:\n\nPermission denied"));
    QVERIFY(f.window.status().isEmpty());
}

void TestRunCommands::realLauncherReportsABrokenTerminal()
{
    // The real launcher on a real program: x-terminal-emulator is on the search path but
    // its interpreter is gone, so the system will not start it.
    RunFixture f;
    f.working_python3();
    f.fake(QStringLiteral("x-terminal-emulator"), QByteArray());
    // The call above made the file executable; this one replaces its content, and the test relies
    // on the mode staying as it was. On Linux a missing script interpreter gives the same "No such
    // file or directory" as a missing program, yet it must be reported as a terminal that would
    // not start, not passed over as absent.
    QVERIFY(put_file(f.bin.filePath("x-terminal-emulator"), "#!/nonexistent/interpreter\n"));
    // From here on f.launcher is out of use, so the test judges by the dialogs alone.
    f.window->set_run_launcher(std::make_unique<ProcessLauncher>());
    QVERIFY(f.saved_python_file(QStringLiteral("a.py"), "print(1)\n"));
    f.window->run_selected_in_console();
    QCOMPARE(f.window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(f.window.prompter->requests.at(0).title, QStringLiteral("Run Error"));
    const QString text = f.window.prompter->requests.at(0).text;
    QVERIFY(text.startsWith(QLatin1String("Error running code:\n\n")));
    QVERIFY2(text.startsWith(QLatin1String("Error running code:\n\nx-terminal-emulator: ")), qPrintable(text));
}

void TestRunCommands::actionInToolsMenuAndShortcut()
{
    RunFixture f;
    f.working_python3();
    f.launcher->present << QStringLiteral("x-terminal-emulator");
    QVERIFY(f.window->run_console_act);
    QCOMPARE(f.window->run_console_act->text(), QStringLiteral("Run Selected Tab in Console"));
    QCOMPARE(f.window->run_console_act->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    QVERIFY(!f.window->run_console_act->isCheckable());
    QVERIFY(f.window->tools_menu->actions().contains(f.window->run_console_act));
    CodeEditor *editor = f.python_tab(QStringLiteral("print(1)\n"));
    f.window->show();
    // The shortcut is matched through the window that holds the editor, so that window has to be
    // on screen before the key is sent.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.window.get()));
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.launcher->launches.size(), 1);
    QCOMPARE(f.window.status(), QStringLiteral("Running Untitled in terminal..."));
}

// The tests create real widgets and therefore need the application object this macro sets up. The
// .moc file is included below because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestRunCommands)
#include "tst_runcommands.moc"
