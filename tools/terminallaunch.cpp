#include "tools/terminallaunch.h"

#include "tools/processrunner.h"

namespace TerminalLaunch {

namespace {

bool is_control(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// The first character of text that fails the test, described for the error box.
QString first_control_character(const QString &text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return QStringLiteral("a line break");
        if (is_control(c))
            return QStringLiteral("a control character (U+%1)")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return QString();
}

QString refusal(const QString &what, const QString &where, const QString &path)
{
    return QStringLiteral("The path contains %1, which %2 cannot carry safely:\n%3")
        .arg(what, where, path);
}

} // namespace

QStringList interpreter_candidates()
{
    return {QStringLiteral("python3"), QStringLiteral("python"), QStringLiteral("py")};
}

bool probe_passes(const ProcessResult &result)
{
    if (!result.started || result.timed_out || result.output_capped || result.decode_failed
        || !result.exit_normal || result.exit_code != 0)
        return false;
    return result.std_out.contains(QLatin1String("python"), Qt::CaseInsensitive)
           || result.std_err.contains(QLatin1String("python"), Qt::CaseInsensitive);
}

bool runs_own_file(const QString &path, bool modified)
{
    return !path.isEmpty() && !modified;
}

QByteArray script_bytes(const QString &text, OsKind os)
{
    QString lines = text;
    if (os == OsKind::Windows)
        lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return lines.toUtf8();
}

QString shell_single_quote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString applescript_string(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

Built batch_quoted_path(const QString &path)
{
    const QString where = QStringLiteral("a line of a batch file");
    if (const QString bad = first_control_character(path); !bad.isEmpty())
        return {QString(), refusal(bad, where, path)};
    // A double quote would end the quoted path and hand the rest to cmd.
    if (path.contains(QLatin1Char('"')))
        return {QString(), refusal(QStringLiteral("a double quote"), where, path)};
    QString doubled = path;
    doubled.replace(QLatin1Char('%'), QLatin1String("%%"));
    return {QLatin1Char('"') + doubled + QLatin1Char('"'), QString()};
}

Built cmd_quoted_batch_path(const QString &path)
{
    // Both cmd processes read this path inside the quotes, where &<>()|@ and the separators
    // are literal; "call" in front keeps the second cmd's /k rule from dropping the quotes.
    // Inside quotes cmd still expands %NAME% (call a second time) and !NAME! (where
    // delayed expansion is on), and call doubles every caret, quoted or not. Nothing
    // escapes these for both readers, so such a path is refused. The batch file's name is
    // the program's own; only the temporary folder can bring them.
    const QString where = QStringLiteral("the Windows command interpreter");
    if (const QString bad = first_control_character(path); !bad.isEmpty())
        return {QString(), refusal(bad, where, path)};
    const QString unsafe = QStringLiteral("\"%!^");
    for (QChar c : path) {
        if (unsafe.contains(c))
            return {QString(), refusal(QStringLiteral("the character %1").arg(c), where, path)};
    }
    return {QLatin1Char('"') + path + QLatin1Char('"'), QString()};
}

Built mac_quoted_path(const QString &path)
{
    if (const QString bad = first_control_character(path); !bad.isEmpty())
        return {QString(), refusal(bad, QStringLiteral("a command typed into Terminal"), path)};
    return {shell_single_quote(path), QString()};
}

QString manual_command(const QString &interpreter, const QString &script_path)
{
    const QString active = QStringLiteral("\"$`\\!");
    for (QChar c : script_path) {
        if (active.contains(c))
            return interpreter + QLatin1Char(' ') + shell_single_quote(script_path);
    }
    return interpreter + QStringLiteral(" \"") + script_path + QLatin1Char('"');
}

Built batch_file_text(const QString &interpreter, const QString &script_path)
{
    const Built quoted = batch_quoted_path(script_path);
    if (!quoted.ok())
        return quoted;
    // cmd reads a batch file line by line in the console's code page; switching it to
    // UTF-8 on the first line makes it read the path on the second as the file holds it.
    const QString text = QStringLiteral("@echo off & chcp 65001 >nul\r\n")
                         + interpreter + QLatin1Char(' ') + quoted.text + QStringLiteral("\r\n")
                         + QStringLiteral("pause\r\n");
    return {text, QString()};
}

Built windows_launch(const QString &batch_path)
{
    const Built quoted = cmd_quoted_batch_path(batch_path);
    if (!quoted.ok())
        return quoted;
    // The empty title keeps start from taking a quoted argument as the window's title.
    return {QStringLiteral("/c start \"\" cmd /k call ") + quoted.text, QString()};
}

Built mac_shell_command(const QString &interpreter, const QString &script_path)
{
    const Built quoted = mac_quoted_path(script_path);
    if (!quoted.ok())
        return quoted;
    // Terminal runs the command in the user's login shell, which may be zsh or bash; their
    // read builtins differ in how they take a single key, stty and dd do not.
    return {interpreter + QLatin1Char(' ') + quoted.text
                + QStringLiteral("; echo; echo 'Press any key to close...'; "
                                 "stty -icanon -echo min 1 time 0 2>/dev/null; "
                                 "dd bs=1 count=1 >/dev/null 2>&1; "
                                 "stty icanon echo 2>/dev/null"),
            QString()};
}

QString mac_applescript(const QString &shell_command)
{
    return QStringLiteral("tell application \"Terminal\" to do script ")
           + applescript_string(shell_command);
}

LaunchCommand mac_launch(const QString &shell_command)
{
    return {QStringLiteral("osascript"), {QStringLiteral("-e"), mac_applescript(shell_command)}, {}};
}

QString posix_shell_command(const QString &interpreter, const QString &script_path)
{
    return interpreter + QLatin1Char(' ') + shell_single_quote(script_path)
           + QStringLiteral("; echo; echo 'Press Enter to close...'; read -r _");
}

QList<TerminalCandidate> terminal_candidates()
{
    // xfce4-terminal's -e takes the whole command as one string of its own syntax; -x
    // takes the rest of the arguments as they are, as -e does for the others.
    return {
        {QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")},
        {QStringLiteral("gnome-terminal"), QStringLiteral("--")},
        {QStringLiteral("konsole"), QStringLiteral("-e")},
        {QStringLiteral("xterm"), QStringLiteral("-e")},
        {QStringLiteral("xfce4-terminal"), QStringLiteral("-x")},
    };
}

LaunchCommand terminal_launch(const TerminalCandidate &candidate, const QString &shell_command)
{
    return {candidate.program,
            {candidate.option, QStringLiteral("bash"), QStringLiteral("-c"), shell_command},
            {}};
}

QString windows_separators(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace TerminalLaunch
