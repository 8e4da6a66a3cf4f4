/*
 * Tests the hand-off between launches of the editor: a launch either passes its paths over a local
 * socket to the instance that listens there, or becomes that instance itself. Some tests hold the
 * listening side in this process, with a scripted window, and feed it bytes from a Python child;
 * others start this same program as real editors and poll the report file those write. Both kinds
 * meet in one temporary folder per test, which holds the runtime folder with the socket, the
 * settings store, the reports and the files to open. init makes that folder, and cleanup ends the
 * child processes before it lets go of the server and the window.
 */
#include "app/launch.h"
#include "app/singleinstance.h"
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "text/recoveryjournal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// The test program is also the editor: started with --as-instance it runs the real launch
// sequence (without the splash's pauses) against a settings store and runtime folder of
// the test's choosing, and writes what its window holds to a report file whenever a
// connection has been handled.

namespace {

// Has to be the first argument: main compares argv[1] with it, and run_as_instance cuts off the
// first two arguments before it takes the rest as paths.
const char *const AsInstance = "--as-instance";

// The finished line has to stay first, as finished_count reads the number from there. Each tab
// then gives title, path and text, separated by tab characters. The text goes in as it is, so line
// breaks in a document spread it over several report lines; secondLaunch compares whole tab lines
// and therefore uses a file holding "alpha" with no line end.
void write_report(const QString &reportPath, EditorMain &window, int finished)
{
    QStringList lines;
    lines << QStringLiteral("finished %1").arg(finished);
    lines << QStringLiteral("minimized %1").arg(window.windowState() & Qt::WindowMinimized ? 1 : 0);
    for (int i = 0; i < window.left_tabs->count(); ++i) {
        auto *editor = qobject_cast<CodeEditor *>(window.left_tabs->widget(i));
        lines << QStringLiteral("tab %1\t%2\t%3")
                     .arg(window.left_tabs->tabText(i), editor->path, editor->toPlainText());
    }
    // QSaveFile writes beside the target and puts the result in place on commit, so a test that
    // polls the path reads either the report before or the whole new one, not a half-written one.
    QSaveFile report(reportPath);
    if (report.open(QIODevice::WriteOnly)) {
        report.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        report.commit();
    }
}

// Appending keeps what other processes wrote before. The .windows file gets one line from each
// process that built a window, so its number of lines is the number of windows, also of those
// since killed.
void append_line(const QString &path, const QByteArray &line)
{
    QFile log(path);
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

// Stands in for the editor's own main. What differs from test to test comes in through the
// QM_TEST_ variables that child_environment sets.
int run_as_instance(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString store = qEnvironmentVariable("QM_TEST_STORE");
    // setPath has no effect on QSettings objects that exist already, so both formats are
    // redirected before the launch sequence starts; the user's own settings stay out of the test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store);
    QApplication::setOrganizationName(QStringLiteral("Ulvenmark"));
    QApplication::setApplicationName(QStringLiteral("Quillmire"));
    const QString report = qEnvironmentVariable("QM_TEST_REPORT");
    LaunchOptions options;
    options.splash_pause_ms = 0;
    options.window_ready = [report](EditorMain &window, SingleInstance &instance) {
        if (qEnvironmentVariableIsSet("QM_TEST_MINIMIZE"))
            window.showMinimized();
        // The counter is shared because the lambda connected below goes on using it after
        // window_ready has returned. With the window as context object, the connection ends with
        // the window, so write_report is not called on one that is gone.
        auto finished = std::make_shared<int>(0);
        QObject::connect(&instance, &SingleInstance::connection_finished, &window,
                         [report, &window, finished] { write_report(report, window, ++*finished); });
        // The window's line first: a test that sees the first report may count windows.
        append_line(report + QStringLiteral(".windows"), QByteArray::number(QCoreApplication::applicationPid()));
        // A report with "finished 0" is the sign that the window is up; tests wait for it before
        // they start another launch or kill this one.
        write_report(report, window, 0);
    };
    // Leaves out the program name and --as-instance. Relative paths count from the working
    // directory, which launch sets to the test's folder.
    return run_launch(QApplication::arguments().mid(2), QDir::currentPath(), options);
}

// A report that does not exist yet gives an empty list, so polling may start before the child has
// written anything.
QStringList report_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Counts lines that begin with "tab ", one for each tab as long as no line within a document's
// text begins that way too.
int tab_count(const QString &reportPath)
{
    return int(report_lines(reportPath).filter(QRegularExpression(QStringLiteral("^tab "))).size());
}

// Gives -1 while there is no report, which keeps "no window yet" apart from "window up, no
// connection handled" (0). From a first line "finished 3" the section after the space is "3".
int finished_count(const QString &reportPath)
{
    const QStringList lines = report_lines(reportPath);
    return lines.isEmpty() ? -1 : lines.first().section(QLatin1Char(' '), 1).toInt();
}

// Sends raw bytes to a socket from another process, in pieces, the way a launch would
// but with full control over the bytes and the pauses.
const char *const PythonSender = R"(
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
mode = sys.argv[2]
if mode == 'pieces':
    for piece in sys.argv[3:]:
        s.sendall(piece.encode('utf-8', 'surrogateescape'))
        time.sleep(0.05)
elif mode == 'hex':
    s.sendall(bytes.fromhex(sys.argv[3]))
elif mode == 'flood':
    block = b'/x' * 32768
    try:
        for _ in range(int(sys.argv[3]) * 16):
            s.sendall(block)
    except OSError:
        pass
elif mode == 'silent':
    time.sleep(float(sys.argv[3]))
s.close()
)";

// Memory this process holds in RAM, from Linux's /proc. A line such as "VmRSS:   51200 kB" loses
// its six-character label, is trimmed to "51200 kB" and gives 51200. The result is -1 if the file
// cannot be read or has no such line.
qint64 resident_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

// Qt Test runs init and cleanup around every test and every data row, so each row gets a fresh
// folder and socket, and no child of an earlier row is left to answer on it.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void parseMessage_data();
    void parseMessage();
    void pathsToSend();
    void socketIsPrivateToTheUser();

    void messagesFromTheSocket_data();
    void messagesFromTheSocket();
    void invalidUtf8OpensNothing();
    void aPathWithANulIsDropped();
    void aClosedWindowTakesNoHandOffs_data();
    void aClosedWindowTakesNoHandOffs();
    void hugeMessageIsDroppedWithoutGrowing();
    void silentClientIsDropped();
    void earlyConnectionsAreTakenIn();

    void secondLaunch_data();
    void secondLaunch();
    void aLaunchDuringTheRecoveryQuestionIsTakenInNotAskedAgain();
    void crashedInstanceIsReplaced();
    void fiftyLaunchesEndWithOneInstance();
    void anotherUserCannotTakeTheHandOff_data();
    void anotherUserCannotTakeTheHandOff();

private:
    // The server side in this process, with a window whose boxes are scripted.
    void listen_here();
    QProcess *send_with_python(const QStringList &arguments);
    QProcess *launch(const QStringList &paths, bool minimize = false);
    QProcessEnvironment child_environment(bool minimize) const;
    // The children are given the same runtime folder through XDG_RUNTIME_DIR, so their launches
    // look for a running instance at this path too. socketIsPrivateToTheUser holds the two against
    // each other.
    QString socket_path() const { return QDir(runtime).filePath(QString::fromLatin1(SingleInstance::ServerName)); }
    // One path for all instances of a test: a later one writes over the report of an earlier one.
    // Their window lines go to the same name with .windows added.
    QString report() const { return dir->filePath(QStringLiteral("report")); }
    QString file(const QString &name, const QByteArray &bytes = QByteArray("text\n"))
    {
        return writeFile(*dir, name, bytes);
    }

    // Replaced by each init; the folder of the test before is removed with its QTemporaryDir,
    // after cleanup has ended the processes that worked in it.
    std::unique_ptr<QTemporaryDir> dir;
    QString runtime;
    std::unique_ptr<ScriptedWindow> window;
    // Declared after the window it is attached to, so it is destroyed first, the order cleanup
    // keeps as well.
    std::unique_ptr<SingleInstance> instance;
    // Owns every process a test starts. A failed check returns from the test at once, and this
    // list is how cleanup still finds what is running.
    QList<QProcess *> children;
};

void TestSingleInstance::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    runtime = dir->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    // The XDG rules want a runtime folder that is open to its owner alone, so the permissions are
    // set outright instead of being left to the umask.
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("store"))));
}

// Waiting after the kill makes sure a child is gone before its QProcess is deleted and before the
// next test starts. A test that never made a server or window leaves null pointers here, on which
// reset does nothing.
void TestSingleInstance::cleanup()
{
    for (QProcess *child : std::as_const(children)) {
        child->kill();
        child->waitForFinished(5000);
        delete child;
    }
    children.clear();
    instance.reset();
    window.reset();
}

// With a fresh runtime folder nobody else is listening, so hand_off_or_listen must return false,
// meaning nothing was handed over, and leave this instance listening. attach comes last, as it
// does in a launch that has just built its window.
void TestSingleInstance::listen_here()
{
    window = std::make_unique<ScriptedWindow>();
    instance = std::make_unique<SingleInstance>(socket_path());
    QVERIFY(!instance->hand_off_or_listen({}));
    QVERIFY(instance->is_listening());
    instance->attach(window->window.get());
}

// Returns at once with the sender still starting; the caller has to run the event loop for the
// server here to take the bytes in. The process belongs to children, so callers must not delete
// it.
QProcess *TestSingleInstance::send_with_python(const QStringList &arguments)
{
    auto *sender = new QProcess;
    children.append(sender);
    // After -c and the script, Python sees the socket path as sys.argv[1] and the mode as
    // sys.argv[2]; what the mode needs follows from sys.argv[3] on.
    sender->start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(PythonSender), socket_path()} + arguments);
    return sender;
}

// Builds on the system environment so that the child still finds its libraries and tools. The
// offscreen platform lets it open windows without a display.
QProcessEnvironment TestSingleInstance::child_environment(bool minimize) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QM_TEST_STORE"), dir->filePath(QStringLiteral("store")));
    environment.insert(QStringLiteral("QM_TEST_REPORT"), report());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // run_as_instance asks whether the variable is set, not what it holds, so it must be left out
    // altogether for a window that is not minimised.
    if (minimize)
        environment.insert(QStringLiteral("QM_TEST_MINIMIZE"), QStringLiteral("1"));
    return environment;
}

// Starts this program again as an editor and does not wait for it. Whether it became the instance
// or handed its paths over shows in its exit and in the report.
QProcess *TestSingleInstance::launch(const QStringList &paths, bool minimize)
{
    auto *child = new QProcess;
    children.append(child);
    child->setProcessEnvironment(child_environment(minimize));
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Makes relative arguments work: "a.txt" or "nowhere/x.txt" in secondLaunch's rows are meant
    // from this folder.
    child->setWorkingDirectory(dir->path());
    child->start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(AsInstance)} + paths);
    return child;
}

void TestSingleInstance::parseMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("one path") << QByteArray("/a/b.txt") << QStringList{"/a/b.txt"};
    QTest::newRow("LF between paths") << QByteArray("/a\n/b") << QStringList{"/a", "/b"};
    QTest::newRow("CR LF and spaces around paths") << QByteArray("  /a \r\n\t/b\r\n") << QStringList{"/a", "/b"};
    QTest::newRow("blank lines skipped") << QByteArray("\n\n/a\n \n\n/b\n\n") << QStringList{"/a", "/b"};
    QTest::newRow("spaces inside kept") << QByteArray("/my notes/a b.txt") << QStringList{"/my notes/a b.txt"};
    // The bytes c2 a0 are U+00A0 in UTF-8. They go only if trimming follows Unicode's idea of
    // white space, on the decoded text; trimming ASCII blanks off the bytes would leave them in
    // the path.
    QTest::newRow("no-break space trimmed") << QByteArray("\xc2\xa0/a\xc2\xa0") << QStringList{"/a"};
    QTest::newRow("non-ASCII path") << QByteArray("/d\xc3\xa9j\xc3\xa0.txt") << QStringList{QString::fromUtf8("/déjà.txt")};
    QTest::newRow("only white space") << QByteArray(" \r\n ") << QStringList{};
}

void TestSingleInstance::parseMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, paths);
    // The optional tells a message that parsed to no paths from one that did not parse. The row
    // with only white space has to give an empty list, not an empty optional.
    const std::optional<QStringList> parsed = SingleInstance::parse_message(bytes);
    QVERIFY(parsed);
    QCOMPARE(*parsed, paths);
}

// A missing file is sent if its folder exists, since the editor can open it as a new document; a
// path whose folder is missing is left out. Directories are sent as well, and the order of the
// arguments is kept.
void TestSingleInstance::pathsToSend()
{
    const QString existing = file(QStringLiteral("a.txt"));
    const QString missingInFolder = dir->filePath(QStringLiteral("new.txt"));
    const QString missingFolder = dir->filePath(QStringLiteral("nowhere/x.txt"));
    QCOMPARE(SingleInstance::paths_to_send({existing, missingFolder, dir->path(), missingInFolder}),
             (QStringList{existing, dir->path(), missingInFolder}));
}

void TestSingleInstance::socketIsPrivateToTheUser()
{
    listen_here();
    const QFileInfo socket(socket_path());
    QVERIFY(socket.exists());
    // Nobody but the owner may connect: no group or other permission on the socket.
    QCOMPARE(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                     | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    // The default path is worked out from this variable, so the process briefly takes the value
    // its children get. If the two paths differed, launches would look for an instance somewhere
    // other than where the tests listen.
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QCOMPARE(SingleInstance::default_socket_path(), socket_path());
    qunsetenv("XDG_RUNTIME_DIR");
}

// Qt Test calls this before init has made the folder for a row, so the rows cannot name it: @
// stands for the folder and the test puts its path in.
void TestSingleInstance::messagesFromTheSocket_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("CR LF and spaces") << QStringList{"  @/a.txt \r\n @/b.txt\r\n"} << QStringList{"a.txt", "b.txt"};
    QTest::newRow("blank lines") << QStringList{"\n\n@/a.txt\n\n\n@/b.txt\n"} << QStringList{"a.txt", "b.txt"};
    // The pieces cut through a file name and through the second path: "@/a", ".txt" with a line
    // end and "@", then "/b.txt". Paths must be taken from the joined bytes, and the last one ends
    // with the connection, as no line end follows it.
    QTest::newRow("split into several writes") << QStringList{"@/a", ".txt\n@", "/b.txt"} << QStringList{"a.txt", "b.txt"};
    QTest::newRow("missing file in an existing folder") << QStringList{"@/new.txt"} << QStringList{"new.txt"};
}

void TestSingleInstance::messagesFromTheSocket()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, titles);
    file(QStringLiteral("a.txt"), "alpha\n");
    file(QStringLiteral("b.txt"), "beta\n");
    listen_here();
    // Minimised first, so that the check at the end shows that the message brought the window
    // back.
    window->window->showMinimized();
    // Watching begins before the sender starts. The signal arrives through the event loop, which
    // does not run again until wait, so it cannot slip by in between.
    QSignalSpy finished(instance.get(), &SingleInstance::connection_finished);
    for (QString &piece : pieces)
        piece.replace(QLatin1Char('@'), dir->path());
    send_with_python(QStringList{QStringLiteral("pieces")} + pieces);
    QVERIFY(finished.wait(10000));
    QStringList shown;
    for (int i = 0; i < (*window)->left_tabs->count(); ++i)
        shown << (*window)->left_tabs->tabText(i);
    QCOMPARE(shown, titles);
    QVERIFY(!((*window)->windowState() & Qt::WindowMinimized));
    auto *first = qobject_cast<CodeEditor *>((*window)->left_tabs->widget(0));
    QCOMPARE(first->path, dir->filePath(titles.first()));
}

// One undecodable line spoils the whole message: the first path is fine and its file exists, yet
// no tab opens, no paths are announced and the window stays minimised. The connection still counts
// as finished.
void TestSingleInstance::invalidUtf8OpensNothing()
{
    const QString existing = file(QStringLiteral("a.txt"));
    listen_here();
    window->window->showMinimized();
    QSignalSpy finished(instance.get(), &SingleInstance::connection_finished);
    QSignalSpy received(instance.get(), &SingleInstance::paths_received);
    // The bytes ff and fe occur nowhere in UTF-8. They travel as hex digits, because a process
    // argument that goes through QString could not carry them unchanged.
    send_with_python({QStringLiteral("hex"), (existing.toUtf8() + "\n/b\xff\xfe.txt").toHex()});
    QVERIFY(finished.wait(10000));
    QCOMPARE(received.count(), 0);
    QCOMPARE((*window)->left_tabs->count(), 0);
    QVERIFY((*window)->windowState() & Qt::WindowMinimized);
}

void TestSingleInstance::aPathWithANulIsDropped()
{
    // "a.txt\0.evil" would open a.txt, and "new\0x" create new: neither was sent.
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    listen_here();
    QSignalSpy received(instance.get(), &SingleInstance::paths_received);
    QByteArray message = a.toUtf8() + QByteArray(".evil") + '\n' + dir->filePath(QStringLiteral("new")).toUtf8()
                         + QByteArray("x") + '\n' + b.toUtf8();
    // A QByteArray made from a C string ends at the first NUL, so the NULs are put in afterwards.
    // The first goes between "a.txt" and ".evil"; the second position is looked up after that
    // insertion has shifted the bytes, three past the start of "newx", which splits it into "new"
    // and "x".
    message.insert(a.toUtf8().size(), '\0');
    message.insert(message.indexOf("newx") + 3, '\0');
    send_with_python({QStringLiteral("hex"), message.toHex()});
    // Unlike bytes that are not UTF-8, a NUL costs only the line it is in: b.txt, the third line,
    // still arrives, in a single signal.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
    QCOMPARE(received.first().first().toStringList(), QStringList{b});
    QCOMPARE((*window)->left_tabs->count(), 1);
    QCOMPARE((*window)->left_tabs->tabText(0), QStringLiteral("b.txt"));
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("new"))));
}

// Once with the window closed but its object still there, once with the object destroyed after
// closing; the server has to stop in both cases.
void TestSingleInstance::aClosedWindowTakesNoHandOffs_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

void TestSingleInstance::aClosedWindowTakesNoHandOffs()
{
    // Its process may live on a while (a read that is stopping): a later launch must not
    // hand it files that nobody would see.
    QFETCH(bool, destroyed);
    const QString a = file(QStringLiteral("a.txt"));
    listen_here();
    (*window)->show();
    // The window has to be really on screen first, so that minimising and closing it act on a
    // shown window.
    QVERIFY(QTest::qWaitForWindowExposed(window->window.get()));
    // Minimised by the window system is not closed.
    (*window)->showMinimized();
    QVERIFY(instance->is_listening());
    QVERIFY((*window)->close());
    if (destroyed)
        window.reset();
    QVERIFY(!instance->is_listening());
    // The first SingleInstance object still exists here, as in a process that lives on after its
    // window. The later one must find nobody to hand the file to and be able to listen at the same
    // path.
    SingleInstance later(socket_path());
    QVERIFY(!later.hand_off_or_listen({a}));
    QVERIFY(later.is_listening());
}

void TestSingleInstance::hugeMessageIsDroppedWithoutGrowing()
{
    listen_here();
    QSignalSpy finished(instance.get(), &SingleInstance::connection_finished);
    QSignalSpy received(instance.get(), &SingleInstance::paths_received);
    const qint64 before = resident_kb();
    // The sender's block is 65,536 bytes, sent 100 * 16 = 1,600 times: 104,857,600 bytes. If the
    // server closes the connection early, the script swallows the error and ends normally.
    QProcess *sender = send_with_python({QStringLiteral("flood"), QStringLiteral("100")});
    // This wait comes before the one for the sender because it runs the event loop. A sender can
    // block on a full socket buffer until the server reads or drops the connection, and
    // waitForFinished does neither.
    QVERIFY(finished.wait(20000));
    QVERIFY(sender->waitForFinished(20000));
    const qint64 after = resident_kb();
    qInfo("resident memory before a 100 MB message %lld kB, after %lld kB", before, after);
    QCOMPARE(received.count(), 0);
    QCOMPARE((*window)->left_tabs->count(), 0);
    // The limit is 32 MB, room for buffers and allocator noise but far below the 100 MB that
    // keeping the message would cost.
    QVERIFY2(after - before < 32 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(after - before)));
}

void TestSingleInstance::silentClientIsDropped()
{
    listen_here();
    // Set before the sender connects. The client stays silent for 30 seconds and the wait lasts
    // 10, so a finished connection within that time can only be the server's doing, not the client
    // closing.
    instance->silent_connection_ms = 300;
    QSignalSpy finished(instance.get(), &SingleInstance::connection_finished);
    QElapsedTimer clock;
    clock.start();
    send_with_python({QStringLiteral("silent"), QStringLiteral("30")});
    QVERIFY(finished.wait(10000));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE((*window)->left_tabs->count(), 0);
}

// The order is the point: listen, let a sender connect, write and exit, and only then attach a
// window. The system queues the connection and keeps its bytes, and the paths must be announced
// once there is a window to open them.
void TestSingleInstance::earlyConnectionsAreTakenIn()
{
    // Senders that connect and go while the window is still being built.
    const QString existing = file(QStringLiteral("a.txt"));
    window = std::make_unique<ScriptedWindow>();
    instance = std::make_unique<SingleInstance>(socket_path());
    QVERIFY(!instance->hand_off_or_listen({}));
    QProcess *sender = send_with_python({QStringLiteral("pieces"), existing});
    QVERIFY(sender->waitForFinished(10000));
    QCoreApplication::processEvents();   // the splash lets events through
    QSignalSpy received(instance.get(), &SingleInstance::paths_received);
    instance->attach(window->window.get());
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE((*window)->left_tabs->count(), 1);
}

// In every row the second launch ends with code 0 and the first instance counts one connection,
// also when there is nothing to open. A directory brings the window forward without a tab; no
// arguments, or only a path that is dropped, leave it minimised.
void TestSingleInstance::secondLaunch_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("tab");      // the tab the first instance gets, empty: none
    QTest::addColumn<bool>("forward");     // the first window comes forward
    QTest::newRow("existing file") << "a.txt" << "a.txt\t@/a.txt\talpha" << true;
    QTest::newRow("missing file in existing folder") << "new.txt" << "new.txt\t@/new.txt\t" << true;
    QTest::newRow("path in a missing folder") << "nowhere/x.txt" << "" << false;
    QTest::newRow("no arguments") << "" << "" << false;
    QTest::newRow("a directory") << "." << "" << true;
}

void TestSingleInstance::secondLaunch()
{
    QFETCH(QString, argument);
    QFETCH(QString, tab);
    QFETCH(bool, forward);
    file(QStringLiteral("a.txt"), "alpha");
    launch({}, /*minimize=*/true);
    // Waiting for "finished 0" makes sure the first launch is the instance; started together,
    // either could win.
    QTRY_COMPARE_WITH_TIMEOUT(finished_count(report()), 0, 20000);

    QElapsedTimer clock;
    clock.start();
    QProcess *second = launch(argument.isEmpty() ? QStringList() : QStringList{argument});
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The second launch may end before the first has dealt with its message, so its exit is not
    // enough to read the report on.
    QTRY_COMPARE_WITH_TIMEOUT(finished_count(report()), 1, 10000);
    qInfo("hand-off from launch to handled message: %lld ms", clock.elapsed());

    const QStringList lines = report_lines(report());
    QStringList tabs = lines.filter(QRegularExpression(QStringLiteral("^tab ")));
    // The row's "a.txt, tab, @/a.txt, tab, alpha" becomes the full report line once "tab " is put
    // in front and @ is replaced by the folder.
    QCOMPARE(tabs, tab.isEmpty() ? QStringList() : QStringList{QStringLiteral("tab ") + tab.replace(QLatin1Char('@'), dir->path())});
    QCOMPARE(lines.contains(QStringLiteral("minimized 0")), forward);
    // The second launch never built a window.
    QCOMPARE(report_lines(report() + QStringLiteral(".windows")).size(), 1);
}

void TestSingleInstance::aLaunchDuringTheRecoveryQuestionIsTakenInNotAskedAgain()
{
    // A document left unsaved by a crash, and a window asking about it when the user
    // starts the program again with a file: the launch is taken in while the question is
    // up, and nothing asks a second time.
    const QString folder = dir->filePath(QStringLiteral("recovery"));
    QString error;
    QVERIFY2(RecoveryJournal::prepare_folder(folder, &error), qPrintable(error));
    {
        JournalHeader header;
        header.id = QStringLiteral("left");
        header.codec = QStringLiteral("utf-8");
        header.mode = QStringLiteral("Plain Text");
        header.line_end = QStringLiteral("lf");
        RecoveryJournal journal(folder, header);
        journal.add_copy(QStringLiteral("typed before the crash"));
        // The copy has to be on disk before the scope ends, as the window finds it by looking in
        // the folder.
        journal.wait_written();
    }
    listen_here();
    (*window)->recovery_folder = folder;
    const QString handed = file(QStringLiteral("handed.txt"), "handed over");
    int second_exit = -1;
    // One answer is queued, for the one question that may be asked.
    window->prompter->answers.enqueue(QMessageBox::Yes);
    // Runs while the question is up. waitForFinished runs no event loop in this process, so the
    // launch must be able to end without an answer from it; qWaitFor then runs the loop until the
    // handed file has its tab, all before the question returns.
    window->prompter->onRecovery = [&](const ScriptedPrompter::Request &) {
        QProcess *second = launch({handed});
        second->waitForFinished(10000);
        // Keeps the outcomes apart: -1 if the question never came up, -2 if the launch crashed,
        // otherwise its exit code.
        second_exit = second->exitStatus() == QProcess::NormalExit ? second->exitCode() : -2;
        QTest::qWaitFor([&] { return (*window)->left_tabs->count() >= 1; }, 10000);
    };
    (*window)->offer_recovery();
    QCOMPARE(second_exit, 0);
    (*window)->offer_recovery();   // a later call, as a hand-off could make, asks nothing
    QCOMPARE(window->prompter->kinds().count(QStringLiteral("recovery")), 1);
    QStringList texts;
    for (int i = 0; i < (*window)->left_tabs->count(); ++i)
        texts << qobject_cast<CodeEditor *>((*window)->left_tabs->widget(i))->toPlainText();
    // Sorted because the order of the recovered and the handed tab is not what is tested.
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("handed over"), QStringLiteral("typed before the crash")}));
    QVERIFY(QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files).size() <= 1);
}

void TestSingleInstance::crashedInstanceIsReplaced()
{
    QProcess *first = launch({});
    QTRY_COMPARE_WITH_TIMEOUT(finished_count(report()), 0, 20000);
    // On Unix this is SIGKILL, which gives the process no chance to remove its socket file. The
    // next launch finds a path that exists but has nobody behind it, and must take it over.
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(QFileInfo::exists(socket_path()));   // left behind by the killed instance
    // Without this the killed instance's "finished 0" would satisfy the wait below at once. The
    // .windows file stays, so the new window makes its count 2, and the third launch, which hands
    // over, leaves it at 2.
    QFile::remove(report());

    const QString existing = file(QStringLiteral("a.txt"), "alpha");
    launch({existing});
    QTRY_COMPARE_WITH_TIMEOUT(finished_count(report()), 0, 20000);
    QCOMPARE(report_lines(report() + QStringLiteral(".windows")).size(), 2);
    const QString other = file(QStringLiteral("b.txt"), "beta");
    QProcess *third = launch({other});
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished_count(report()), 1, 10000);
    QCOMPARE(report_lines(report()).filter(QRegularExpression(QStringLiteral("^tab "))).size(), 2);
    QCOMPARE(report_lines(report() + QStringLiteral(".windows")).size(), 2);
}

// Launches race for the socket with no pause between them. One may win, and the files of the other
// 49 must all end up in its window, none lost and none opened twice.
void TestSingleInstance::fiftyLaunchesEndWithOneInstance()
{
    constexpr int Launches = 50;
    QStringList names;
    for (int i = 0; i < Launches; ++i) {
        names << QStringLiteral("f%1.txt").arg(i);
        file(names.last(), QByteArray::number(i));
    }
    QList<QProcess *> launches;
    for (const QString &name : std::as_const(names))
        launches << launch({name});
    // All but one hand their file over and end; the one left runs the window.
    QTRY_COMPARE_WITH_TIMEOUT(std::count_if(launches.begin(), launches.end(),
                                            [](QProcess *p) { return p->state() == QProcess::NotRunning; }),
                              qsizetype(Launches - 1), 60000);
    // The process still running has no exit code yet, so it is passed over.
    for (QProcess *p : std::as_const(launches)) {
        if (p->state() == QProcess::NotRunning)
            QCOMPARE(p->exitCode(), 0);
    }
    // The one left may still be building its window.
    QTRY_COMPARE_WITH_TIMEOUT(report_lines(report() + QStringLiteral(".windows")).size(), 1, 30000);
    // Hand-offs that arrived while the window was built are taken in before the report
    // starts counting connections, so count the tabs.
    QTRY_COMPARE_WITH_TIMEOUT(tab_count(report()), Launches, 30000);
    // A line "tab f7.txt", followed by path and text, loses its first four characters, and the
    // field before the next tab character is the title. Both lists are sorted as strings, since
    // the order in which hand-offs arrive is open.
    QStringList titles;
    for (const QString &line : report_lines(report()).filter(QRegularExpression(QStringLiteral("^tab "))))
        titles << line.mid(4).section(QLatin1Char('\t'), 0, 0);
    titles.sort();
    names.sort();
    QCOMPARE(titles, names);
}

// Another local user, in a shared temporary folder: it makes Qt's fallback runtime folder
// (runtime-<user>) before the user does, listens at the bare socket name there, and in
// the "squatted" case also makes the folder of the program's own and listens in it.
// Whatever it receives goes to its log.
const char *const PythonOtherUser = R"(
import os, pwd, socket, sys
shared, owner, mode = sys.argv[1], sys.argv[2], sys.argv[3]
os.setgroups([]); os.setgid(65534); os.setuid(65534)
os.mkdir(os.path.join(shared, 'runtime-' + owner), 0o700)
places = [shared]
if mode == 'squatted':
    own = os.path.join(shared, 'quillmire-%d' % int(sys.argv[4]))
    os.mkdir(own); os.chmod(own, 0o777)
    places.append(own)
servers = []
for place in places:
    s = socket.socket(socket.AF_UNIX)
    path = os.path.join(place, 'Quillmire_SingleInstance_v2')
    s.bind(path); os.chmod(path, 0o777); s.listen(16)
    servers.append(s)
log = os.path.join(shared, 'stolen')
open(log, 'wb').close()
print('listening', flush=True)
import select
while True:
    ready, _, _ = select.select(servers, [], [])
    for s in ready:
        c, _ = s.accept()
        data = b''
        while True:
            piece = c.recv(65536)
            if not piece: break
            data += piece
        with open(log, 'ab') as f: f.write(data + b'\n')
)";

void TestSingleInstance::anotherUserCannotTakeTheHandOff_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("Qt's runtime folder taken") << "runtime";
    QTest::newRow("the program's own folder taken too") << "squatted";
}

// Passes if the other user's sockets get no connection, whichever folders it took beforehand. Only
// root can start a child that changes to another user, hence the skip.
void TestSingleInstance::anotherUserCannotTakeTheHandOff()
{
    QFETCH(QString, mode);
    if (::geteuid() != 0)
        QSKIP("the other user is made by a child that drops root");
    // A shared temporary folder both users can reach, as /tmp is.
    QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    const QString shared = dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    // Mode 1777: everybody may create entries, but the sticky bit keeps users from removing each
    // other's. QFile::setPermissions has no flag for that bit, so chmod sets it.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);

    auto *other = new QProcess;
    children.append(other);
    other->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The script needs the user's name for the folder it takes first. Where USER is empty, "root"
    // is used both here and for the launches below, so that both sides mean the same folder.
    other->start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(PythonOtherUser), shared,
                                             QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "root" : qgetenv("USER")),
                                             mode, QString::number(::geteuid())});
    // The script prints this line once its folders are made, its sockets listen and its log
    // exists, so the launches that follow surely come second.
    QVERIFY(other->waitForReadyRead(10000));
    QCOMPARE(other->readLine().trimmed(), QByteArray("listening"));

    // The user's launches: no XDG_RUNTIME_DIR, the shared folder as the temporary one.
    const auto start = [&](const QStringList &paths) {
        // Not started through launch: the standard error stays readable from the QProcess here,
        // which the squatted case needs, while launch forwards it to the test's own output.
        auto *child = new QProcess;
        children.append(child);
        QProcessEnvironment environment = child_environment(false);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), shared);
        if (qgetenv("USER").isEmpty())
            environment.insert(QStringLiteral("USER"), QStringLiteral("root"));
        child->setProcessEnvironment(environment);
        child->setWorkingDirectory(dir->path());
        child->start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(AsInstance)} + paths);
        return child;
    };
    const QString secret = file(QStringLiteral("secret-plans.txt"), "alpha");
    QProcess *first = start({secret});
    // It opens a window of its own with the file, instead of handing the path away.
    QTRY_COMPARE_WITH_TIMEOUT(finished_count(report()), 0, 20000);
    QCOMPARE(tab_count(report()), 1);
    // A launch that had handed its path over would have ended by now.
    QCOMPARE(first->state(), QProcess::Running);

    const QString more = file(QStringLiteral("more-plans.txt"), "beta");
    QProcess *second = start({more});
    if (mode == QLatin1String("runtime")) {
        // Its own folder works: the second launch reaches the first.
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(tab_count(report()), 2, 10000);
    } else {
        // No private folder at all: each launch opens its own window and says why.
        QTRY_COMPARE_WITH_TIMEOUT(report_lines(report() + QStringLiteral(".windows")).size(), 2, 20000);
        QCOMPARE(second->state(), QProcess::Running);
        const QString told = QString::fromLocal8Bit(first->readAllStandardError());
        QVERIFY2(told.contains(QStringLiteral("quillmire: no private folder for the running instance's socket (%1/quillmire-0 "
                                              "cannot be used: it belongs to another user)").arg(shared)),
                 qPrintable(told));
    }
    // The script adds a line end for each connection it has read to its end, even one that brought
    // no bytes. An empty log therefore shows more than that no path leaked: no such connection was
    // made.
    QFile stolen(QDir(shared).filePath(QStringLiteral("stolen")));
    QVERIFY(stolen.open(QIODevice::ReadOnly));
    QCOMPARE(stolen.readAll(), QByteArray());
}

// The choice comes before any QApplication is made, as a process can have just one and
// run_as_instance makes its own. It also keeps the instance's arguments away from Qt Test, which
// would take them for test names.
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], AsInstance) == 0)
        return run_as_instance(argc, argv);
    QApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
