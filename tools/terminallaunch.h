#pragma once

#include "tools/oskind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ProcessResult;

// The rules of Run Selected Tab in Console as plain functions: the interpreter probe's
// verdict, the script path rule, every quoting step and the exact command each operating
// system is given. The window only writes files and starts what these functions build.
//
// The quoting is what keeps a file name from becoming part of a command, so every step
// that cannot carry some character refuses it (a non-empty `error`) instead of quoting it
// badly.
namespace TerminalLaunch {

// A quoted or built text, or the reason it cannot be built safely.
struct Built {
    QString text;
    QString error;   // empty when `text` may be used
    bool ok() const { return error.isEmpty(); }
};

struct TerminalCandidate {
    QString program;
    QString option;   // placed before "bash"
};

// A program to start without waiting. On Windows `native_arguments` is the command line
// after the program name exactly as the program must see it: cmd parses its own command
// line by rules of its own, which no argument list quoting can serve.
struct LaunchCommand {
    QString program;
    QStringList arguments;
    QString native_arguments;
};

// The interpreters tried, in order.
QStringList interpreter_candidates();

// True when a "--version" run identifies a Python: it ran, ended normally with status 0,
// its output decoded, and it names "python" (any letter case) on standard output or
// standard error.
bool probe_passes(const ProcessResult &result);

// A document runs from its own file only when it has one and holds no unsaved change.
bool runs_own_file(const QString &path, bool modified);
// The temporary copy's bytes: UTF-8 without byte-order mark, LF lines turned into the
// system's own line ends (CR LF on Windows).
QByteArray script_bytes(const QString &text, OsKind os);

// --- quoting -------------------------------------------------------------------------
// POSIX shell: the text in single quotes, each single quote inside written '\''.
QString shell_single_quote(const QString &text);
// An AppleScript string literal: in double quotes, every backslash and double quote
// preceded by a backslash.
QString applescript_string(const QString &text);
// The script path as it stands in a batch file: in double quotes, each % doubled.
// Refused for a double quote, a line break or another control character, which a line
// of a batch file cannot hold literally.
Built batch_quoted_path(const QString &path);
// The batch file's path as the two cmd processes read it, in double quotes. Refused for
// the characters cmd still acts on inside quotes: " % ! ^ and control characters.
Built cmd_quoted_batch_path(const QString &path);
// The script path for the shell of the macOS Terminal: single-quoted, and refused for
// control characters, since Terminal types the command into an interactive shell where a
// line break or a control key would act as a key press.
Built mac_quoted_path(const QString &path);
// The command shown for the user to run by hand: interpreter, space, the path in double
// quotes; a path that double quotes would not keep literal ($, `, \, ", !) is
// single-quoted instead.
QString manual_command(const QString &interpreter, const QString &script_path);

// --- what each system is given --------------------------------------------------------
// Windows: the batch file's three lines with CR LF ends.
Built batch_file_text(const QString &interpreter, const QString &script_path);
// Windows: cmd /c start "" cmd /k call "<batch file>".
Built windows_launch(const QString &batch_path);
// macOS: the shell command Terminal runs, and osascript with one statement running it.
Built mac_shell_command(const QString &interpreter, const QString &script_path);
QString mac_applescript(const QString &shell_command);
LaunchCommand mac_launch(const QString &shell_command);
// Other systems: the bash command and the candidates tried in order.
QString posix_shell_command(const QString &interpreter, const QString &script_path);
QList<TerminalCandidate> terminal_candidates();
LaunchCommand terminal_launch(const TerminalCandidate &candidate, const QString &shell_command);

// Windows paths as cmd expects them: backslashes, whatever Qt handed over.
QString windows_separators(QString path);

} // namespace TerminalLaunch
