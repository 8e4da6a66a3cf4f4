/*
 * Checks what the user meets at launch: the splash picture and its messages, command-line
 * arguments turned into paths, and the error for a file that cannot be opened. The splash tests
 * point create_splash() at a fresh temporary directory, with or without a splash.png in it, and
 * read the finished pixmap back row by row. The path tests call the functions of Startup with
 * made-up arguments. Two tests build a whole window: one answers a real modal box from a timer,
 * the other reads what a scripted prompter recorded.
 */
#include "app/splash.h"
#include "app/splashguard.h"
#include "app/startup.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "window/editormain.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before each test function and each data row, which is needed because a
    // failOnWarning() pattern lasts for one test only. The negative lookahead lets through
    // messages that begin with "This plugin does not support"; any other warning fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*"))); }
    void defaultSplashPicture();
    void wideSplashPngIsScaledAndLabelled();
    void unreadableSplashPngGivesNoSplash();
    void messagesInOrder();
    void commandLinePaths_data();
    void commandLinePaths();
    void boxDuringStartUpIsNotUnderTheSplash();
    void nameableArguments();
    void unnameablePathGetsOpenError();
};

namespace {

// Rows of the picture where some pixel differs from the background.
QPair<int, int> inked_row_span(const QImage &image, QColor background, int from, int to)
{
    // Both stay -1 when no row in the range differs. from and to are inclusive, and a range that
    // runs past the picture is cut off at its last row.
    int first = -1, last = -1;
    for (int y = from; y <= to && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

void TestStartup::defaultSplashPicture()
{
    // With no splash.png in the directory, create_splash() draws its own picture.
    QTemporaryDir empty;
    Splash splash = create_splash(empty.path());
    QVERIFY(splash.screen);
    QVERIFY(splash.screen->windowFlags() & Qt::WindowStaysOnTopHint);
    const QImage image = splash.screen->pixmap().toImage();
    QCOMPARE(image.size(), QSize(800, 600));
    const QColor dark(20, 20, 20);
    QCOMPARE(image.pixelColor(5, 5), dark);
    QCOMPARE(image.pixelColor(795, 300), dark);
    // The title lies within rows 40-120, the maker line within rows 500-550, nothing
    // is drawn between them.
    const auto title = inked_row_span(image, dark, 0, 250);
    // The lower bound also catches a title that was not drawn: its span would be {-1, -1}, which
    // passes the upper bound alone.
    QVERIFY(title.first >= 40 && title.second <= 120);
    const auto maker = inked_row_span(image, dark, 400, 599);
    QVERIFY(maker.first >= 500 && maker.second <= 550);
    QCOMPARE(inked_row_span(image, dark, 130, 490).first, -1);
    QCOMPARE(splash.messages, (QStringList{"Loading Quillmire...", "Bootstrapping syntax engines...",
                                          "Priming highlighters...", "Ready to slay typos."}));
}

void TestStartup::wideSplashPngIsScaledAndLabelled()
{
    QTemporaryDir dir;
    QImage wide(400, 100, QImage::Format_RGB32);
    // One plain colour comes through lossless PNG and scaling unchanged, so any pixel that is not
    // this blue belongs to the lettering.
    wide.fill(QColor(0, 0, 200));
    QVERIFY(wide.save(QDir(dir.path()).filePath(QStringLiteral("splash.png"))));
    Splash splash = create_splash(dir.path());
    QVERIFY(splash.screen);
    const QImage image = splash.screen->pixmap().toImage();
    // 400 x 100 is doubled to the width of 800, which gives a height of 200: the proportions are
    // kept.
    QCOMPARE(image.size(), QSize(800, 200));
    const QColor blue(0, 0, 200);
    // The title's box reaches row 120, so only the rows below it show the maker line
    // alone: it must end by row 150 and nothing may follow it.
    const auto maker = inked_row_span(image, blue, 121, 199);
    QCOMPARE(inked_row_span(image, blue, 151, 199).first, -1);
    QVERIFY2(maker.first >= 121 && maker.second <= 150,
             qPrintable(QStringLiteral("maker line in rows %1-%2").arg(maker.first).arg(maker.second)));
}

void TestStartup::unreadableSplashPngGivesNoSplash()
{
    QTemporaryDir dir;
    QFile junk(QDir(dir.path()).filePath(QStringLiteral("splash.png")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a picture");
    // Closing flushes QFile's buffer, so that create_splash() finds the bytes on disk.
    junk.close();
    Splash splash = create_splash(dir.path());
    QVERIFY(!splash.screen);
    QVERIFY(splash.messages.isEmpty());
}

void TestStartup::messagesInOrder()
{
    QTemporaryDir empty;
    Splash splash = create_splash(empty.path());
    QVERIFY(splash.screen);
    QStringList shown;
    // Connected before the messages are shown, since a signal is not repeated for late listeners.
    // The lambda runs inside each emission, so the list is complete when the call below returns.
    QObject::connect(splash.screen.get(), &QSplashScreen::messageChanged,
                     [&](const QString &message) { shown << message; });
    show_splash_messages(*splash.screen, splash.messages, 0);
    QStringList expected;
    // splash.messages holds the bare texts; the seven line breaks are added on the way to the
    // screen.
    for (const QString &message : splash.messages)
        expected << QStringLiteral("\n\n\n\n\n\n\n") + message;
    QCOMPARE(shown, expected);
    QCOMPARE(SplashPauseMs, 1350);
}

void TestStartup::commandLinePaths_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("relative file") << QStringList{"notes.txt"} << QStringList{"/work/dir/notes.txt"};
    QTest::newRow("dot segments removed") << QStringList{"./a/../b.txt"} << QStringList{"/work/dir/b.txt"};
    QTest::newRow("doubled separators") << QStringList{"a//b.txt"} << QStringList{"/work/dir/a/b.txt"};
    QTest::newRow("absolute kept") << QStringList{"/etc/x"} << QStringList{"/etc/x"};
    // The names are given against the alphabet, so a sorted result would fail.
    QTest::newRow("order kept") << QStringList{"z", "a"} << QStringList{"/work/dir/z", "/work/dir/a"};
}

void TestStartup::commandLinePaths()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QCOMPARE(Startup::command_line_paths(arguments, QStringLiteral("/work/dir")), expected);
}

void TestStartup::boxDuringStartUpIsNotUnderTheSplash()
{
    use_empty_test_settings();
    QTemporaryDir dir;
    Splash splash = create_splash(dir.path());
    QVERIFY(splash.screen);
    splash.screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash.screen.get()));
    SplashGuard guard(splash.screen.get());
    // As at start-up: the window is built but not shown yet, and a file named on the
    // command line cannot be read. The window's own prompter raises the real box.
    EditorMain window;
    bool boxShown = false;
    // Starts at the failing value: the test passes only if the lambda really looked while the box
    // was open.
    bool splashUp = true;
    QString title;
    // A std::function, because the lambda has to hand itself to the timer again. It polls every 10
    // ms until the box is visible, records what it sees, and presses Return to close the box.
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, answer);
            return;
        }
        boxShown = true;
        title = box->windowTitle();
        splashUp = splash.screen->isVisible();
        QTest::keyClick(box, Qt::Key_Return);
    };
    QTimer::singleShot(0, answer);
    // The call does not return until the box is closed, so the timer has to be set before it; no
    // later line could press the key.
    QVERIFY(!window._open_in_tabs(window.left_tabs, dir.filePath(QStringLiteral("gone.txt"))));
    QVERIFY(boxShown);
    QCOMPARE(title, QStringLiteral("Open Error"));
    QVERIFY(!splashUp);
    QVERIFY(!splash.screen->isVisible());
}

void TestStartup::nameableArguments()
{
    char program[] = "quillmire", ascii[] = "notes.txt", latin1[] = "caf\xe9.txt", utf8[] = "caf\xc3\xa9.txt";
    char *argv[] = {program, ascii, latin1, utf8, nullptr};
    // The program name gets no flag: four arguments give three. In the Latin-1 name the byte E9
    // would need continuation bytes after it to be UTF-8, but a dot follows; C3 A9 is the valid
    // form of the same letter.
    const QList<bool> nameable = Startup::nameable_arguments(4, argv);
    QCOMPARE(nameable, (QList<bool>{true, false, true}));
    // What a later launch hands to the running one leaves the unnameable path out.
    QCOMPARE(Startup::nameable_paths({"/a", "/b\uFFFD", "/c"}, nameable), (QStringList{"/a", "/c"}));
}

void TestStartup::unnameablePathGetsOpenError()
{
    // A file whose name holds a Latin-1 byte, under the UTF-8 names of this system: its
    // decoded name has U+FFFD, and binding a tab to that would save a second file.
    QTemporaryDir dir;
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    // Made by the POSIX call, because a QString path would turn U+FFFD into three other bytes
    // instead of E9. O_EXCL makes the call fail if the file already exists.
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "real", 4), ssize_t(4));
    ::close(fd);
    QVERIFY(put_file(dir.filePath(QStringLiteral("plain.txt")), "plain"));
    const QString shown = QFile::decodeName(latin1);
    use_empty_test_settings();
    ScriptedWindow w;
    // The flags run parallel to the paths: false belongs to the Latin-1 name, true to plain.txt.
    Startup::open_command_line_paths(*w.window, {shown, dir.filePath(QStringLiteral("plain.txt"))}, {false, true});
    QCOMPARE(w.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Open Error"));
    QCOMPARE(w.prompter->requests[0].text,
             QStringLiteral("Cannot open %1: The name is not valid in the system's encoding of file names").arg(shown));
    // The refused path does not hold up the ones after it.
    QCOMPARE(w->left_tabs->count(), 1);
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("plain.txt"));
    QVERIFY(!QFileInfo::exists(shown));   // no look-alike file beside the real one
    // Qt cannot name the file either, so it goes by its bytes.
    QCOMPARE(::unlink(latin1.constData()), 0);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
