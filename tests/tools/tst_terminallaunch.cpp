/*
 * Checks how a script path is quoted and wrapped into the command that opens a terminal on POSIX
 * systems, macOS and Windows. Fixed tables pin the exact text for each form of quoting, while the
 * hostile-name tests feed awkward file names through the same builders and demand the original
 * path back. The POSIX and macOS commands are also run by the real bash, some of them with a
 * python3 script whose record is compared with its own path. The Windows text is compared as
 * strings and never executed. Builders that can refuse a path return a Built, so ok() is checked
 * before its text is used.
 */
#include "support/files.h"
#include "support/hostilenames.h"
#include "tools/processrunner.h"
#include "tools/terminallaunch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Lets QTest store a ProcessResult in a data table and fetch it again. It has to stand at global
// scope, ahead of the addColumn and QFETCH uses.
Q_DECLARE_METATYPE(ProcessResult)

using namespace TerminalLaunch;

namespace {

// The defaults describe a run that never started, so run_bash can return the struct early and the
// callers' check of finished fails.
struct ShellRun {
    bool finished = false;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a command line through the real bash, the way a terminal's "bash -c" does.
ShellRun run_bash(const QString &command, const QString &working_dir, const QByteArray &input = {})
{
    QProcess bash;
    bash.setWorkingDirectory(working_dir);
    // The command is one element of the argument list, so no other shell or splitting touches it
    // before bash parses it.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    ShellRun run;
    if (!bash.waitForStarted(5000))
        return run;
    bash.write(input);
    // Sends end of file after the input, so a command that reads more than it was given stops
    // instead of waiting until the timeout.
    bash.closeWriteChannel();
    // False after 20 seconds without an end. The fields below are filled in regardless, so they
    // mean something only when finished is true.
    run.finished = bash.waitForFinished(20000);
    run.exit_code = bash.exitCode();
    run.out = bash.readAllStandardOutput();
    run.err = bash.readAllStandardError();
    return run;
}

// Reads the AppleScript statement back as AppleScript reads a string literal: the
// statement must be the do script prefix and one literal that ends the statement, so no
// character of the name can end the string early and add AppleScript of its own.
bool read_do_script(const QString &statement, QString *command)
{
    // The prefix includes the opening quote, so the loop below starts at the first character of
    // the literal's content.
    const QString prefix = QStringLiteral("tell application \"Terminal\" to do script \"");
    if (!statement.startsWith(prefix))
        return false;
    QString out;
    for (qsizetype i = prefix.size(); i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c == QLatin1Char('\\')) {
            // Steps onto the escaped character, so an escaped quote is not taken for the end of
            // the literal. For a\"b" the loop collects a"b and stops at the last quote. A
            // backslash with nothing after it is malformed.
            if (++i == statement.size())
                return false;
            const QChar next = statement.at(i);
            if (next != QLatin1Char('\\') && next != QLatin1Char('"'))
                return false;   // \n, \t, \r would turn into other characters
            out += next;
        } else if (c == QLatin1Char('"')) {
            *command = out;
            // The first unescaped quote ends the literal, and it must also be the last character
            // of the statement. The command is written before this is known, so callers must look
            // at the return value first.
            return i == statement.size() - 1;
        } else {
            out += c;
        }
    }
    // The text ran out before a closing quote.
    return false;
}

ProcessResult probe(bool started, int exit_code, const QString &out, const QString &err)
{
    // Sets exit_normal from started and leaves timed_out and decode_failed at their defaults. Rows
    // that need another combination change the returned result.
    ProcessResult result;
    result.started = started;
    result.exit_normal = started;
    result.exit_code = exit_code;
    result.std_out = out;
    result.std_err = err;
    return result;
}

} // namespace

// QTest calls the private slots in the order declared here. A slot with the same name plus _data
// fills the table first, and the test then runs once for each row, so renaming one of a pair means
// renaming both.
class TestTerminalLaunch : public QObject {
    Q_OBJECT
private slots:
    void probeVerdict_data();
    void probeVerdict();
    void interpretersInOrder();
    void ownFileOnlyWhenSavedAndUnmodified_data();
    void ownFileOnlyWhenSavedAndUnmodified();
    void scriptBytesUseTheSystemsLineEnds();

    void singleQuoteExactForms_data();
    void singleQuoteExactForms();
    void singleQuoteSurvivesTheRealShell_data();
    void singleQuoteSurvivesTheRealShell();
    void manualCommandSurvivesTheRealShell_data();
    void manualCommandSurvivesTheRealShell();
    void manualCommandKeepsDoubleQuotesForPlainPaths();

    void appleScriptString_data();
    void appleScriptString();
    void macRefusesControlCharacters_data();
    void macRefusesControlCharacters();
    void macStatement();

    void batchQuoting_data();
    void batchQuoting();
    void batchFileText();
    void cmdQuoting_data();
    void cmdQuoting();
    void windowsLaunchLine();

    void candidatesInOrder();
    void candidateArguments();

    void batchLineForEveryHostileName_data();
    void batchLineForEveryHostileName();
    void appleScriptCarriesEveryHostileName_data();
    void appleScriptCarriesEveryHostileName();

    void shellCommandRunsHostileScriptThroughBash_data();
    void shellCommandRunsHostileScriptThroughBash();
    void macShellCommandRunsThroughBash();
};

void TestTerminalLaunch::probeVerdict_data()
{
    QTest::addColumn<ProcessResult>("result");
    QTest::addColumn<bool>("passes");
    QTest::newRow("version on stdout") << probe(true, 0, "Python 3.11.2\n", "") << true;
    QTest::newRow("version on stderr (old Pythons)") << probe(true, 0, "", "Python 2.7.18\n") << true;
    QTest::newRow("letter case ignored") << probe(true, 0, "PYTHON 3\n", "") << true;
    QTest::newRow("status 0 without python") << probe(true, 0, "3.11.2\n", "ok\n") << false;
    QTest::newRow("status 0 printing nothing") << probe(true, 0, "", "") << false;
    // The output names python, so only the exit status can make this row fail.
    QTest::newRow("non-zero status naming python") << probe(true, 9009, "Python was not found", "") << false;
    QTest::newRow("not started") << probe(false, -1, "", "") << false;
    // This result and the next two would pass on status and text, since each has status 0 and says
    // Python. One flag is changed in each, which shows that the flag alone is enough to reject the
    // probe.
    ProcessResult timed = probe(true, 0, "Python 3", "");
    timed.timed_out = true;
    QTest::newRow("timed out") << timed << false;
    ProcessResult crashed = probe(true, 0, "Python 3", "");
    crashed.exit_normal = false;
    QTest::newRow("crashed") << crashed << false;
    ProcessResult garbled = probe(true, 0, "Python \uFFFD", "");
    garbled.decode_failed = true;
    QTest::newRow("output not decodable") << garbled << false;
}

void TestTerminalLaunch::probeVerdict()
{
    QFETCH(ProcessResult, result);
    QFETCH(bool, passes);
    QCOMPARE(probe_passes(result), passes);
}

void TestTerminalLaunch::interpretersInOrder()
{
    // Comparing whole lists pins the order as well as the names, so adding or moving a candidate
    // fails here.
    QCOMPARE(interpreter_candidates(), (QStringList{"python3", "python", "py"}));
}

void TestTerminalLaunch::ownFileOnlyWhenSavedAndUnmodified_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("own");
    QTest::newRow("saved, unmodified") << "/tmp/a.py" << false << true;
    QTest::newRow("saved, modified") << "/tmp/a.py" << true << false;
    // An empty path stands for a document that has no file yet, so there is nothing of its own to
    // run, modified or not.
    QTest::newRow("untitled") << "" << false << false;
    QTest::newRow("untitled, modified") << "" << true << false;
}

void TestTerminalLaunch::ownFileOnlyWhenSavedAndUnmodified()
{
    QFETCH(QString, path);
    QFETCH(bool, modified);
    QFETCH(bool, own);
    QCOMPARE(runs_own_file(path, modified), own);
}

void TestTerminalLaunch::scriptBytesUseTheSystemsLineEnds()
{
    // The é shows the encoding, since UTF-8 turns it into the two bytes C3 A9. The comparisons are
    // exact, so a byte order mark or a converted line end on the wrong system would fail too.
    const QString text = QStringLiteral("print('é')\nprint(2)\n");
    QCOMPARE(script_bytes(text, OsKind::Other), QByteArray("print('\xc3\xa9')\nprint(2)\n"));
    QCOMPARE(script_bytes(text, OsKind::MacOS), QByteArray("print('\xc3\xa9')\nprint(2)\n"));
    QCOMPARE(script_bytes(text, OsKind::Windows), QByteArray("print('\xc3\xa9')\r\nprint(2)\r\n"));
}

void TestTerminalLaunch::singleQuoteExactForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/tmp/a.py" << "'/tmp/a.py'";
    // Even empty text needs its pair of quotes, or the shell would see no argument at all.
    QTest::newRow("empty") << "" << "''";
    // Nothing can be escaped inside single quotes in a shell. The quoted text is therefore closed,
    // a quote is added as \', and a new quoted part is opened: 'it' then \' then 's'.
    QTest::newRow("one quote") << "it's" << "'it'\\''s'";
    QTest::newRow("only quotes") << "''" << "''\\'''\\'''";
    QTest::newRow("dollar and backtick stay") << "$(x) `y`" << "'$(x) `y`'";
}

void TestTerminalLaunch::singleQuoteExactForms()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(shell_single_quote(text), quoted);
}

void TestTerminalLaunch::singleQuoteSurvivesTheRealShell_data()
{
    // The shared rows must provide a QString column called name, which the test fetches.
    add_hostile_names();
}

void TestTerminalLaunch::singleQuoteSurvivesTheRealShell()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The path is only text here. No file of that name is created, because printf merely prints
    // its argument.
    const QString path = QDir(dir.path()).filePath(name);
    // The format %s adds no newline, so the output can be compared with the path exactly, even for
    // a name that contains line breaks.
    const ShellRun run = run_bash(QStringLiteral("printf '%s' ") + shell_single_quote(path), dir.path());
    QVERIFY(run.finished);
    QCOMPARE(QString::fromUtf8(run.out), path);
    // The temporary folder is also the shell's working directory, where a command substitution in
    // the name would leave its trace.
    QVERIFY(no_substitution_ran(dir.path()));
}

void TestTerminalLaunch::manualCommandSurvivesTheRealShell_data()
{
    add_hostile_names();
}

void TestTerminalLaunch::manualCommandSurvivesTheRealShell()
{
    // What the user pastes into a shell runs that very path, whatever it holds.
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(name);
    // The program part has to go into the command unquoted, because bash must still read it as
    // printf and its format.
    const ShellRun run = run_bash(manual_command(QStringLiteral("printf '%s'"), path), dir.path());
    QVERIFY(run.finished);
    QCOMPARE(QString::fromUtf8(run.out), path);
    QVERIFY(no_substitution_ran(dir.path()));
}

void TestTerminalLaunch::manualCommandKeepsDoubleQuotesForPlainPaths()
{
    // Double quotes are enough for spaces, and in the next case for an apostrophe, & and %, which
    // a POSIX shell leaves alone inside them. A $ would still be expanded there, so the last case
    // needs single quotes.
    QCOMPARE(manual_command("python3", "/home/me/my script.py"), QString("python3 \"/home/me/my script.py\""));
    QCOMPARE(manual_command("python3", "/home/me/it's & 100%.py"),
             QString("python3 \"/home/me/it's & 100%.py\""));
    QCOMPARE(manual_command("python3", "/home/me/$(x).py"), QString("python3 '/home/me/$(x).py'"));
}

void TestTerminalLaunch::appleScriptString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "python3 '/a.py'" << "\"python3 '/a.py'\"";
    QTest::newRow("double quote") << "say \"hi\"" << "\"say \\\"hi\\\"\"";
    QTest::newRow("backslash") << "a\\b" << "\"a\\\\b\"";
    // The backslash becomes two and the quote gains one, giving three backslashes before the
    // quote. Escaping quotes first and backslashes second would give four, and the quote after
    // them would end the literal early.
    QTest::newRow("backslash before quote") << "a\\\"b" << "\"a\\\\\\\"b\"";
    // The input holds real backslashes followed by letters, not control characters. Doubling each
    // backslash keeps AppleScript from reading them as a newline, tab or carriage return.
    QTest::newRow("escape letters stay letters") << "\\n\\t\\r" << "\"\\\\n\\\\t\\\\r\"";
    QTest::newRow("others untouched") << "$x `y` 'z' % & ; | * ? ~ é"
                                      << "\"$x `y` 'z' % & ; | * ? ~ é\"";
}

void TestTerminalLaunch::appleScriptString()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(applescript_string(text), literal);
}

void TestTerminalLaunch::macRefusesControlCharacters_data()
{
    add_hostile_names();
}

void TestTerminalLaunch::macRefusesControlCharacters()
{
    QFETCH(QString, name);
    const QString path = QStringLiteral("/Users/me/") + name;
    const Built shell = mac_shell_command(QStringLiteral("python3"), path);
    // A refusal must name both the reason and the path, so that the message can tell the user
    // which file is meant. Every other shared name has to be accepted, with its quoted path
    // directly after the interpreter.
    if (name.contains(QLatin1Char('\n'))) {
        QVERIFY(!shell.ok());
        QVERIFY2(shell.error.contains(QLatin1String("line break")), qPrintable(shell.error));
        QVERIFY(shell.error.contains(path));
    } else {
        QVERIFY2(shell.ok(), qPrintable(shell.error));
        QVERIFY(shell.text.startsWith(QStringLiteral("python3 ") + shell_single_quote(path) + ';'));
    }
    // These fixed paths cover control characters other than the newline tested above, whatever the
    // current row holds.
    QVERIFY(!mac_quoted_path(QStringLiteral("/a\tb.py")).ok());
    // The literal is split because a hex escape takes in every hex digit that follows. Written as
    // one piece, \x03b would be the single character 3B, a semicolon.
    QVERIFY(!mac_quoted_path(QStringLiteral("/a\x03" "b.py")).ok());
    QVERIFY(!mac_quoted_path(QStringLiteral("/a\rb.py")).ok());
}

void TestTerminalLaunch::macStatement()
{
    const Built shell = mac_shell_command(QStringLiteral("python3"), QStringLiteral("/Users/me/say \"hi\".py"));
    QVERIFY(shell.ok());
    QVERIFY(shell.text.contains(QLatin1String("echo 'Press any key to close...'")));
    const LaunchCommand launch = mac_launch(shell.text);
    QCOMPARE(launch.program, QStringLiteral("osascript"));
    QCOMPARE(launch.arguments.size(), 2);
    QCOMPARE(launch.arguments.at(0), QStringLiteral("-e"));
    // Two layers of quoting meet here. The path is single-quoted for the shell, and the whole
    // shell command is then escaped as an AppleScript string, so the double quotes in the name
    // gain backslashes only in the outer layer.
    QCOMPARE(launch.arguments.at(1),
             QStringLiteral("tell application \"Terminal\" to do script ") + applescript_string(shell.text));
    QVERIFY(launch.arguments.at(1).startsWith(
        QStringLiteral("tell application \"Terminal\" to do script \"python3 '/Users/me/say \\\"hi\\\".py';")));
    QVERIFY(launch.native_arguments.isEmpty());
}

void TestTerminalLaunch::batchQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");   // empty: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("plain") << "C:\\Users\\me\\a.py" << "\"C:\\Users\\me\\a.py\"" << "";
    QTest::newRow("spaces") << "C:\\My Files\\a b.py" << "\"C:\\My Files\\a b.py\"" << "";
    // A batch file turns %% into a plain % when it is read. Without the doubling, %PATH% would be
    // replaced by the variable's value.
    QTest::newRow("percent doubled") << "C:\\100%PATH%.py" << "\"C:\\100%%PATH%%.py\"" << "";
    // Each percent sign is doubled, even where two already stand together. Two become four, which
    // the batch file reads as the two in the name.
    QTest::newRow("already doubled percent") << "C:\\a%%b.py" << "\"C:\\a%%%%b.py\"" << "";
    QTest::newRow("cmd specials inside quotes")
        << "C:\\a & b | c < d > e ^ f ( ) @ ; , = ! $ ` ' ~ *.py"
        << "\"C:\\a & b | c < d > e ^ f ( ) @ ; , = ! $ ` ' ~ *.py\"" << "";
    QTest::newRow("non-ASCII") << "C:\\Grüße\\日本.py" << "\"C:\\Grüße\\日本.py\"" << "";
    QTest::newRow("newline refused") << "C:\\a\nb.py" << "" << "line break";
    QTest::newRow("carriage return refused") << "C:\\a\rb.py" << "" << "line break";
    QTest::newRow("double quote refused") << "C:\\a\"b.py" << "" << "double quote";
    // Split for the same reason as above: the b would otherwise become part of the hex escape.
    QTest::newRow("control character refused") << QStringLiteral("C:\\a\x1a" "b.py") << ""
                                                << "control character (U+001A)";
}

void TestTerminalLaunch::batchQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QFETCH(QString, reason);
    const Built built = batch_quoted_path(path);
    // Empty can mark a refusal because an accepted path has at least its two quotes.
    if (quoted.isEmpty()) {
        QVERIFY(!built.ok());
        QVERIFY2(built.error.contains(reason), qPrintable(built.error));
        QVERIFY(built.error.contains(path));
        // The refusal must also reach the builder of the whole file, so that no batch text is made
        // with such a path.
        QVERIFY(!batch_file_text(QStringLiteral("python"), path).ok());
    } else {
        QVERIFY2(built.ok(), qPrintable(built.error));
        QCOMPARE(built.text, quoted);
    }
}

void TestTerminalLaunch::batchFileText()
{
    const Built batch = batch_file_text(QStringLiteral("py"), QStringLiteral("C:\\Temp\\50% off & more.py"));
    QVERIFY(batch.ok());
    const QStringList lines = batch.text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);   // three lines, each ended by CR LF
    QVERIFY(lines.at(0).startsWith(QLatin1String("@echo off")));
    QCOMPARE(lines.at(1), QStringLiteral("py \"C:\\Temp\\50%% off & more.py\""));
    QCOMPARE(lines.at(2), QStringLiteral("pause"));
    QCOMPARE(lines.at(3), QString());
    // The split above found three CR LF pairs, so counts of exactly three leave no lone CR or LF
    // anywhere in the text.
    QCOMPARE(batch.text.count(QLatin1Char('\n')), 3);
    QCOMPARE(batch.text.count(QLatin1Char('\r')), 3);
}

void TestTerminalLaunch::cmdQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("usual temp folder") << "C:\\Users\\me\\AppData\\Local\\Temp\\quillmire_run_Ab12Cd.bat" << true;
    QTest::newRow("user name with space") << "C:\\Users\\John Smith\\AppData\\Local\\Temp\\q.bat" << true;
    QTest::newRow("non-ASCII user") << "C:\\Users\\José Müller\\Temp\\q.bat" << true;
    QTest::newRow("tilde short name") << "C:\\Users\\JOHNSM~1\\AppData\\Local\\Temp\\q.bat" << true;
    QTest::newRow("apostrophe, dollar, backtick") << "C:\\Users\\o'b $x `y`\\q.bat" << true;
    QTest::newRow("cmd operators stay inside the quotes") << "C:\\Users\\Tom & Jerry (1) @x|y<z>;a,b=c\\q.bat"
                                                        << true;
    // Percent is refused here, though the batch file text accepts it, because doubling does not
    // make it literal on a cmd command line.
    for (const char *bad : {"%", "!", "^", "\""}) {
        // The character replaces %1 in the path, so "^" gives C:\Users\a^b\q.bat. For the row name
        // it is passed as an argument to the format, which keeps "%" from being read as a format
        // itself.
        QTest::addRow("refuses %s", bad) << QStringLiteral("C:\\Users\\a%1b\\q.bat").arg(QLatin1String(bad))
                                         << false;
    }
    QTest::newRow("refuses newline") << "C:\\Users\\a\nb\\q.bat" << false;
}

void TestTerminalLaunch::cmdQuoting()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    const Built built = cmd_quoted_batch_path(path);
    QCOMPARE(built.ok(), accepted);
    if (accepted) {
        QCOMPARE(built.text, QLatin1Char('"') + path + QLatin1Char('"'));
    } else {
        QVERIFY(built.error.contains(QLatin1String("Windows command interpreter")));
        // The launch line is built from the same path and must not turn a refused one into a
        // command.
        QVERIFY(!windows_launch(path).ok());
    }
}

void TestTerminalLaunch::windowsLaunchLine()
{
    const Built line = windows_launch(QStringLiteral("C:\\Users\\John Smith\\Temp\\quillmire_run_x.bat"));
    QVERIFY(line.ok());
    // The start command takes its first quoted argument as the window title, so the empty pair
    // keeps the path from being used as one. With /k the new cmd stays open after the batch file
    // ends.
    QCOMPARE(line.text,
             QStringLiteral("/c start \"\" cmd /k call \"C:\\Users\\John Smith\\Temp\\quillmire_run_x.bat\""));
    QCOMPARE(windows_separators(QStringLiteral("C:/Users/me/a.bat")), QStringLiteral("C:\\Users\\me\\a.bat"));
}

void TestTerminalLaunch::candidatesInOrder()
{
    QStringList programs;
    QStringList options;
    for (const TerminalCandidate &candidate : terminal_candidates()) {
        programs << candidate.program;
        options << candidate.option;
    }
    QCOMPARE(programs, (QStringList{"x-terminal-emulator", "gnome-terminal", "konsole", "xterm",
                                    "xfce4-terminal"}));
    // Each option belongs to the program at the same position above. It introduces the command to
    // run, and the terminals do not agree on its spelling, so the pairs must stay together.
    QCOMPARE(options, (QStringList{"-e", "--", "-e", "-e", "-x"}));
}

void TestTerminalLaunch::candidateArguments()
{
    const LaunchCommand launch = terminal_launch({QStringLiteral("gnome-terminal"), QStringLiteral("--")},
                                                 QStringLiteral("python3 '/a b.py'; read"));
    QCOMPARE(launch.program, QStringLiteral("gnome-terminal"));
    // The shell command stays a single argument after -c, spaces and semicolon included. Split
    // into words, bash would take only the first as its command.
    QCOMPARE(launch.arguments, (QStringList{"--", "bash", "-c", "python3 '/a b.py'; read"}));
    // The final read keeps the window open until Enter is pressed. The semicolons let it run even
    // when the script fails.
    QCOMPARE(posix_shell_command("python3", "/tmp/a b.py"),
             QString("python3 '/tmp/a b.py'; echo; echo 'Press Enter to close...'; read -r _"));
}

void TestTerminalLaunch::batchLineForEveryHostileName_data()
{
    add_hostile_names();
}

void TestTerminalLaunch::batchLineForEveryHostileName()
{
    // Inside double quotes cmd acts on nothing but %, which doubling makes literal, and
    // on the quote and the line break, which are refused.
    QFETCH(QString, name);
    const QString path = QStringLiteral("C:\\Users\\me\\") + name;
    const Built batch = batch_file_text(QStringLiteral("python"), path);
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('"'))) {
        QVERIFY(!batch.ok());
        QVERIFY(batch.error.startsWith(QLatin1String("The path contains a ")));
        return;
    }
    QVERIFY2(batch.ok(), qPrintable(batch.error));
    const QString line = batch.text.split(QStringLiteral("\r\n")).at(1);
    QVERIFY(line.startsWith(QLatin1String("python \"")) && line.endsWith(QLatin1Char('"')));
    // The text python and its space and quote take 8 characters. Leaving out the closing quote as
    // well makes the length 9 less than the line's.
    QString inner = line.mid(8, line.size() - 9);
    QVERIFY(!inner.contains(QLatin1Char('"')));
    // Every % comes in pairs; halving them gives the path back.
    QVERIFY(!inner.replace(QLatin1String("%%"), QLatin1String("")).contains(QLatin1Char('%')));
    QCOMPARE(line.mid(8, line.size() - 9).replace(QLatin1String("%%"), QLatin1String("%")), path);
}

void TestTerminalLaunch::appleScriptCarriesEveryHostileName_data()
{
    add_hostile_names();
}

void TestTerminalLaunch::appleScriptCarriesEveryHostileName()
{
    // The statement read back gives the shell command unchanged, and that command run by
    // the real bash hands python3 the very path.
    QFETCH(QString, name);
    name.remove(QLatin1Char('\n'));   // refused on macOS (macRefusesControlCharacters); the rest must pass
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    const QString script = QDir(dir.path()).filePath(name);
    QVERIFY(put_file(script, recording_script(record)));
    const Built shell = mac_shell_command(QStringLiteral("python3"), script);
    QVERIFY(shell.ok());
    QString command;
    // Argument 0 is -e, and argument 1 is the statement to read back.
    QVERIFY2(read_do_script(mac_launch(shell.text).arguments.at(1), &command),
             qPrintable(mac_launch(shell.text).arguments.at(1)));
    QCOMPARE(command, shell.text);
    // The single character answers the wait for a key at the end of the command.
    const ShellRun run = run_bash(command, dir.path(), "x");
    QVERIFY(run.finished);
    QCOMPARE(QString::fromUtf8(file_bytes(record)), script);
    QVERIFY(no_substitution_ran(dir.path()));
}

void TestTerminalLaunch::shellCommandRunsHostileScriptThroughBash_data()
{
    add_hostile_names();
}

void TestTerminalLaunch::shellCommandRunsHostileScriptThroughBash()
{
    // The whole command line a terminal is given, run by the real bash: the interpreter
    // gets the script's path unchanged, and nothing in the name is carried out.
    QFETCH(QString, name);
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    const QString script = QDir(dir.path()).filePath(name);
    QVERIFY(put_file(script, recording_script(record)));
    // The newline is the Enter that the final read waits for. With only an end of file, read would
    // return a non-zero status and the exit code check below would fail.
    const ShellRun run = run_bash(posix_shell_command(QStringLiteral("python3"), script), dir.path(), "\n");
    QVERIFY(run.finished);
    // This is the status of read, the last command in the line. That python3 ran the right file is
    // shown by the record instead.
    QVERIFY2(run.exit_code == 0, run.err.constData());
    QCOMPARE(QString::fromUtf8(file_bytes(record)), script);
    // The leading newline comes from the bare echo, which separates the prompt from whatever the
    // script printed.
    QVERIFY(run.out.endsWith("\nPress Enter to close...\n"));
    QVERIFY(no_substitution_ran(dir.path()));
}

void TestTerminalLaunch::macShellCommandRunsThroughBash()
{
    // Terminal runs the command in the user's shell; bash stands in for it here, to show
    // the quoting and the key wait read as intended (without a terminal stty just fails).
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    QString name = all_hostile_characters_name();
    // A line break would make mac_shell_command refuse the name, so it is taken out and the other
    // characters are tried together.
    name.remove(QLatin1Char('\n'));
    const QString script = QDir(dir.path()).filePath(name);
    QVERIFY(put_file(script, recording_script(record)));
    const Built shell = mac_shell_command(QStringLiteral("python3"), script);
    QVERIFY(shell.ok());
    const ShellRun run = run_bash(shell.text, dir.path(), "x");
    QVERIFY(run.finished);
    QCOMPARE(QString::fromUtf8(file_bytes(record)), script);
    QVERIFY(run.out.endsWith("\nPress any key to close...\n"));
    QVERIFY(no_substitution_ran(dir.path()));
}

// Runs the tests under QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestTerminalLaunch)
#include "tst_terminallaunch.moc"
