// Run Selected Tab in Console: the Python document of the target editor, run by the first
// interpreter that answers the probe, in a terminal window of its own.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "tools/processlauncher.h"
#include "tools/processrunner.h"
#include "tools/terminallaunch.h"
#include "window/prompter.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

constexpr int ProbeTimeoutMs = 2000;
constexpr int RunStatusMs = 3000;

const QString RunTitle = QStringLiteral("Run");
const QString RunErrorTitle = QStringLiteral("Run Error");

// Writes bytes to a new, uniquely named file in the temporary folder that is never
// removed: the terminal reads it after the command has returned. The file's absolute
// path, or an empty text with *error set.
QString write_kept_temporary(const QString &suffix, const QByteArray &bytes, QString *error)
{
    // Qt gives an empty folder when TMPDIR names none, and a file template without a
    // folder would land in the working directory.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        *error = QStringLiteral("The temporary folder does not exist: %1")
                     .arg(folder.isEmpty() ? qEnvironmentVariable("TMPDIR") : folder);
        return QString();
    }
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("quillmire_run_XXXXXX") + suffix));
    file.setAutoRemove(false);
    if (!file.open()) {
        *error = file.errorString();
        return QString();
    }
    // A copy cut short (a full disk) would run as a different program: it goes. Qt takes
    // a short write for no error at all, so the message says what happened itself.
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.flush()) {
        *error = file.error() != QFileDevice::NoError
                     ? file.errorString()
                     : QStringLiteral("Only %1 of %2 bytes could be written to %3; the disk may be full.")
                           .arg(qMax<qint64>(written, 0))
                           .arg(bytes.size())
                           .arg(folder);
        file.remove();
        return QString();
    }
    file.close();
    return QFileInfo(file.fileName()).absoluteFilePath();
}

} // namespace

void EditorMain::_create_run_actions()
{
    run_console_act = _make_action(QStringLiteral("Run Selected Tab in Console"),
                                   QKeySequence(QStringLiteral("Ctrl+Shift+R")),
                                   &EditorMain::run_selected_in_console);
}

void EditorMain::set_run_launcher(std::unique_ptr<ProcessLauncher> launcher)
{
    _run_launcher = std::move(launcher);
}

ProcessLauncher &EditorMain::_run_process_launcher()
{
    if (!_run_launcher)
        _run_launcher = std::make_unique<ProcessLauncher>();
    return *_run_launcher;
}

bool EditorMain::python_works(const QString &command)
{
    return TerminalLaunch::probe_passes(
        process_runner().run(command, {QStringLiteral("--version")}, ProbeTimeoutMs));
}

void EditorMain::run_selected_in_console()
{
    CodeEditor *editor = _command_target(Need::WholeText, RunTitle, QStringLiteral("No document open."));
    if (!editor)
        return;
    const QString mode = editor->mode().toLower();
    // The text as Save would write it: a no-break space or line separator in a string
    // literal stays the character it is.
    const QString text = editor->document_text();
    const QString name = display_name(editor->path);
    if (mode != QLatin1String("python")) {
        prompter().information(
            this, RunTitle,
            QStringLiteral("Only Python code can be run directly in console.\n\nCurrent mode: %1\n\n"
                           "To run Python code, set the mode to Python from the Mode menu.")
                .arg(mode));
        return;
    }

    QString interpreter;
    for (const QString &candidate : TerminalLaunch::interpreter_candidates()) {
        if (python_works(candidate)) {
            interpreter = candidate;
            break;
        }
    }
    if (interpreter.isEmpty()) {
        prompter().warning(this, QStringLiteral("Python Not Found"),
                           QStringLiteral("Python is not installed or not in PATH.\n\n"
                                          "Please install Python from https://www.python.org/ "
                                          "to run Python code.\n\n"
                                          "Note: The Windows Store Python stub is not sufficient."));
        return;
    }

    QString script_path;
    if (TerminalLaunch::runs_own_file(editor->path, editor->document()->isModified())) {
        script_path = QFileInfo(editor->path).absoluteFilePath();
    } else {
        QString error;
        script_path = write_kept_temporary(QStringLiteral(".py"),
                                           TerminalLaunch::script_bytes(text, os_kind), &error);
        if (script_path.isEmpty()) {
            _show_run_error(error);
            return;
        }
    }

    switch (os_kind) {
    case OsKind::Windows:
        _run_on_windows(interpreter, script_path, name);
        break;
    case OsKind::MacOS:
        _run_on_macos(interpreter, script_path, name);
        break;
    case OsKind::Other:
        _run_in_terminal_emulator(interpreter, script_path, name);
        break;
    }
}

void EditorMain::_show_run_error(const QString &error)
{
    prompter().critical(this, RunErrorTitle, QStringLiteral("Error running code:\n\n%1").arg(error));
}

void EditorMain::_run_on_windows(const QString &interpreter, const QString &script_path,
                                 const QString &name)
{
    const TerminalLaunch::Built batch =
        TerminalLaunch::batch_file_text(interpreter, TerminalLaunch::windows_separators(script_path));
    if (!batch.ok()) {
        _show_run_error(batch.error);
        return;
    }
    QString error;
    const QString batch_path = write_kept_temporary(QStringLiteral(".bat"), batch.text.toUtf8(), &error);
    if (batch_path.isEmpty()) {
        _show_run_error(error);
        return;
    }
    const TerminalLaunch::Built command =
        TerminalLaunch::windows_launch(TerminalLaunch::windows_separators(batch_path));
    if (!command.ok()) {
        _show_run_error(command.error);
        return;
    }
    const LaunchResult started =
        _run_process_launcher().start_detached(QStringLiteral("cmd"), {}, QString(), command.text);
    if (!started.started) {
        _show_run_error(started.error);
        return;
    }
    _show_status(QStringLiteral("Running %1 in new console window...").arg(name), RunStatusMs);
}

void EditorMain::_run_on_macos(const QString &interpreter, const QString &script_path,
                               const QString &name)
{
    const TerminalLaunch::Built shell = TerminalLaunch::mac_shell_command(interpreter, script_path);
    if (!shell.ok()) {
        _show_run_error(shell.error);
        return;
    }
    const TerminalLaunch::LaunchCommand launch = TerminalLaunch::mac_launch(shell.text);
    const LaunchResult started =
        _run_process_launcher().start_detached(launch.program, launch.arguments, QString());
    if (!started.started) {
        _show_run_error(started.error);
        return;
    }
    _show_status(QStringLiteral("Running %1 in Terminal...").arg(name), RunStatusMs);
}

void EditorMain::_run_in_terminal_emulator(const QString &interpreter, const QString &script_path,
                                           const QString &name)
{
    const QString shell = TerminalLaunch::posix_shell_command(interpreter, script_path);
    for (const TerminalLaunch::TerminalCandidate &candidate : TerminalLaunch::terminal_candidates()) {
        const TerminalLaunch::LaunchCommand launch = TerminalLaunch::terminal_launch(candidate, shell);
        const LaunchResult started =
            _run_process_launcher().start_detached(launch.program, launch.arguments, QString());
        if (started.started) {
            _show_status(QStringLiteral("Running %1 in terminal...").arg(name), RunStatusMs);
            return;
        }
        // Only a program that is not there sends the search on; one that is there and
        // would not start is the user's to know about.
        if (!started.not_found) {
            _show_run_error(started.error);
            return;
        }
    }
    prompter().warning(this, RunTitle,
                       QStringLiteral("Could not find a terminal emulator.\n\n"
                                      "Please run this command manually:\n%1")
                           .arg(TerminalLaunch::manual_command(interpreter, script_path)));
}
