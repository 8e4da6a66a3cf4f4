// The whole road on this machine: the window probes the real python3, passes over the
// terminal programs that are not there, and the real xterm on the X display runs the
// real bash on a script whose name is hostile. CTest runs it under xvfb-run.
#include "editor/codeeditor.h"
#include "support/files.h"
#include "support/hostilenames.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "tools/processlauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

// The real launcher, noting what it started so the test can close the terminal again.
class NotingLauncher : public ProcessLauncher {
public:
    QStringList programs;
    QList<qint64> pids;

    LaunchResult start_detached(const QString &program, const QStringList &args,
                                const QString &working_dir, const QString &native_arguments) override
    {
        programs << program;
        const LaunchResult result = ProcessLauncher::start_detached(program, args, working_dir, native_arguments);
        if (result.started)
            pids << result.pid;
        return result;
    }
};

// Running, and not merely a zombie that nobody has reaped yet.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// Puts an environment variable and the working directory back however the test ends.
struct Restore {
    QByteArray path = qgetenv("PATH");
    QString cwd = QDir::currentPath();
    ~Restore()
    {
        qputenv("PATH", path);
        QDir::setCurrent(cwd);
    }
};

// The interpreter python3 really is (it may be a launcher script of a version manager).
QString real_python()
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
    if (!python.waitForFinished(10000) || python.exitCode() != 0)
        return QString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

} // namespace

class TestTerminalWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { use_empty_test_settings(); }
    void hostileScriptRunsInXterm_data() { add_hostile_names(); }
    void hostileScriptRunsInXterm();

private:
    QString xterm;
    QString bash;
    QString python;
    QString import_tool;
    QTemporaryDir resources;
};

void TestTerminalWindow::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("No X display: this test runs the real xterm and needs xvfb-run (package xvfb).");
    xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xterm.isEmpty())
        QSKIP("xterm is not installed (package xterm).");
    bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    python = real_python();
    if (bash.isEmpty() || python.isEmpty())
        QSKIP("bash or python3 is not installed.");
    import_tool = QStandardPaths::findExecutable(QStringLiteral("import"));
    // The terminal's looks only: a scalable font, so that the non-ASCII names in the
    // window are readable on a bare X server without the bitmap fonts.
    QVERIFY(put_file(resources.filePath("xterm.ad"),
                     "XTerm*faceName: DejaVu Sans Mono\nXTerm*faceSize: 11\n"
                     "XTerm*geometry: 100x16\n"));
    qputenv("XENVIRONMENT", resources.filePath("xterm.ad").toUtf8());
}

void TestTerminalWindow::hostileScriptRunsInXterm()
{
    QFETCH(QString, name);
    // The search path holds only these three, so x-terminal-emulator, gnome-terminal and
    // konsole are missing and xterm is the first terminal that starts.
    QTemporaryDir bin;
    QVERIFY(QFile::link(xterm, bin.filePath("xterm")));
    QVERIFY(QFile::link(bash, bin.filePath("bash")));
    QVERIFY(QFile::link(python, bin.filePath("python3")));
    Restore restore;
    qputenv("PATH", bin.path().toUtf8());
    // A command substitution that got through would create its file in the working
    // directory of the shell, which is this one.
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path()));

    QTemporaryDir docs;
    const QString record = docs.filePath(QStringLiteral("record.txt"));
    const QString script = QDir(docs.path()).filePath(name);
    QVERIFY(put_file(script, recording_script(record)));

    ScriptedWindow window;
    auto launcher = std::make_unique<NotingLauncher>();
    NotingLauncher *noted = launcher.get();
    window->set_run_launcher(std::move(launcher));
    window->os_kind = OsKind::Other;
    QVERIFY(window->_open_in_tabs(window->left_tabs, script));
    window->run_selected_in_console();

    QVERIFY(window.prompter->requests.isEmpty());
    QCOMPARE(noted->programs, (QStringList{"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"}));
    QCOMPARE(noted->pids.size(), 1);
    const qint64 pid = noted->pids.at(0);
    // The terminal waits for Enter; it is closed however the checks below end.
    struct CloseTerminal {
        qint64 pid;
        ~CloseTerminal() { ::kill(pid_t(pid), SIGTERM); }
    } close_terminal{pid};
    QCOMPARE(window.status(), QStringLiteral("Running %1 in terminal...").arg(EditorMain::base_name(script)));

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 30000);
    QCOMPARE(QString::fromUtf8(file_bytes(record)), script);
    for (const QString &folder : {work.path(), docs.path(), bin.path()})
        QVERIFY(no_substitution_ran(folder));
    // The window waits for Enter after the script: it is still open.
    QVERIFY(alive(pid));

    const QString shot = qEnvironmentVariable("QUILLMIRE_TERMINAL_SHOT");
    if (!shot.isEmpty() && !import_tool.isEmpty() && QTest::currentDataTag() == QLatin1String("everything")) {
        QTest::qWait(700);   // the shot is for a person to look at; let xterm draw
        QProcess::execute(import_tool, {QStringLiteral("-window"), QStringLiteral("root"), shot});
    }
    ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 10000);   // it goes, and takes its shell with it
}

QTEST_MAIN(TestTerminalWindow)
#include "tst_terminalwindow.moc"
