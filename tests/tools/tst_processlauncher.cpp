/*
 * Checks how ProcessLauncher starts other programs and reports failures, with small shell scripts
 * as the programs. A script is put into a temporary folder, PathGuard puts that folder first on
 * the search path, and the launcher then finds it by its bare name. Started programs run on by
 * themselves, so a test learns what they did from files they write, and polls for those.
 */
#include "support/files.h"
#include "tools/processlauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Puts an executable shell script named `name` into dir.
QString put_program(const QTemporaryDir &dir, const QString &name, const QByteArray &script)
{
    const QString path = dir.filePath(name);
    // An empty path tells the caller that the script was not written.
    if (!put_file(path, script))
        return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Prepends a folder to PATH for one test and puts the old value back afterwards.
struct PathGuard {
    // Initialised before the constructor's body runs, so it holds the value from before the
    // change. The old folders stay on the path because the scripts need programs such as sleep.
    QByteArray old = qgetenv("PATH");
    explicit PathGuard(const QString &folder) { qputenv("PATH", folder.toUtf8() + ':' + old); }
    ~PathGuard() { qputenv("PATH", old); }
};

} // namespace

class TestProcessLauncher : public QObject {
    Q_OBJECT
private slots:
    void missingProgramIsNotFound();
    void programThatWillNotStartIsAnError();
    void startsWithoutWaiting();
    void emptyWorkingDirectoryKeepsTheCurrentOne();
    void rawCommandLineRefusedOffWindows();
};

void TestProcessLauncher::missingProgramIsNotFound()
{
    ProcessLauncher launcher;
    const LaunchResult result = launcher.start_detached(
        QStringLiteral("quillmire-no-such-terminal"), {QStringLiteral("-e")}, QString());
    QVERIFY(!result.started);
    QVERIFY(result.not_found);
    QVERIFY(result.error.contains(QLatin1String("quillmire-no-such-terminal")));
}

void TestProcessLauncher::programThatWillNotStartIsAnError()
{
    // It is on the search path and executable, but its interpreter does not exist, so
    // the system cannot run it: that is a failure to start, not a missing program.
    QTemporaryDir dir;
    QVERIFY(!put_program(dir, "broken-terminal", "#!/nonexistent/interpreter\n").isEmpty());
    PathGuard path(dir.path());
    ProcessLauncher launcher;
    const LaunchResult result = launcher.start_detached(QStringLiteral("broken-terminal"), {}, QString());
    QVERIFY(!result.started);
    QVERIFY(!result.not_found);
    QVERIFY2(result.error.startsWith(QLatin1String("broken-terminal: ")), qPrintable(result.error));
    // 17 is the length of "broken-terminal: ", so anything longer holds a reason.
    QVERIFY2(result.error.size() > 17, "the system's reason follows the name");
}

void TestProcessLauncher::startsWithoutWaiting()
{
    QTemporaryDir dir;
    // It writes its arguments and working directory, then outlives the call.
    QVERIFY(!put_program(dir, "slow-terminal",
                         "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt; pwd > where.txt; exec sleep 30\n")
                 .isEmpty());
    PathGuard path(dir.path());
    QTemporaryDir work;
    ProcessLauncher launcher;
    const LaunchResult result = launcher.start_detached(
        QStringLiteral("slow-terminal"), {QStringLiteral("-e"), QStringLiteral("a b $HOME")}, work.path());
    QVERIFY2(result.started, qPrintable(result.error));
    // The script ends in exec, so sleep takes over the shell's process and this pid reaches it
    // when the test stops it below.
    QVERIFY(result.pid > 0);
    // The shell creates the file empty before pwd fills it, hence the size check. args.txt is
    // written earlier, so it is complete by then.
    QTRY_VERIFY(QFileInfo::exists(work.filePath("where.txt")) && QFileInfo(work.filePath("where.txt")).size() > 0);
    // "a b $HOME" on one line and unexpanded shows that no shell split or changed the argument on
    // the way.
    QCOMPARE(file_bytes(work.filePath("args.txt")), QByteArray("-e\na b $HOME\n"));
    // Canonical paths are compared because the temporary folder may be reached through a link.
    QCOMPARE(QFileInfo(QString::fromUtf8(file_bytes(work.filePath("where.txt")).trimmed())).canonicalFilePath(),
             QFileInfo(work.path()).canonicalFilePath());
    ::kill(pid_t(result.pid), SIGTERM);
}

void TestProcessLauncher::emptyWorkingDirectoryKeepsTheCurrentOne()
{
    QTemporaryDir dir;
    QVERIFY(!put_program(dir, "where-terminal", "#!/bin/sh\npwd > \"$1\"\n").isEmpty());
    PathGuard path(dir.path());
    ProcessLauncher launcher;
    // A full path, so the script's output lands here whatever directory it runs in.
    const QString out = dir.filePath("where.txt");
    const LaunchResult result = launcher.start_detached(QStringLiteral("where-terminal"), {out}, QString());
    QVERIFY(result.started);
    QTRY_VERIFY(QFileInfo(out).size() > 0);
    QCOMPARE(QFileInfo(QString::fromUtf8(file_bytes(out).trimmed())).canonicalFilePath(),
             QFileInfo(QDir::currentPath()).canonicalFilePath());
}

// sh exists on the search path, so the refusal comes from the raw command line and must not be
// reported as a missing program.
void TestProcessLauncher::rawCommandLineRefusedOffWindows()
{
    ProcessLauncher launcher;
    const LaunchResult result = launcher.start_detached(QStringLiteral("sh"), {}, QString(),
                                                        QStringLiteral("/c start \"\" cmd /k x.bat"));
    QVERIFY(!result.started);
    QVERIFY(!result.not_found);
    QVERIFY(result.error.contains(QLatin1String("Windows")));
}

// Needs no display: only a QCoreApplication is created.
QTEST_GUILESS_MAIN(TestProcessLauncher)
#include "tst_processlauncher.moc"
