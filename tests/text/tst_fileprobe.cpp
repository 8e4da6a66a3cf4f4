/*
 * Checks how a path is classified and that reading refuses what is not a regular file. The tests
 * build real files, folders, FIFOs and links in a temporary folder and also use system paths under
 * /dev and /proc. FileProbe::probe answers with a kind and a reason, and TextFile::read_bytes is
 * expected to carry such a reason in its error text. The last test asks which raw file names can
 * be used as text at all.
 */
#include "text/fileprobe.h"
#include "text/textfile.h"

#include "support/files.h"
#include "support/otheruser.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestFileProbe : public QObject {
    Q_OBJECT
private slots:
    void probeTellsWhatAPathNames_data();
    void probeTellsWhatAPathNames();
    void unsearchableFolderIsNotMissing();
    void readRefusesWhatIsNoRegularFile_data();
    void readRefusesWhatIsNoRegularFile();
    void readOfSystemFilesWithoutSize();
    void nameable_data();
    void nameable();

private:
    // All tests share this folder for the life of the object, so each must use names of its own:
    // mkfifo fails on a name that already exists, hence "fifo" in one test and "pipe" in another.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

void TestFileProbe::probeTellsWhatAPathNames_data()
{
    QTest::addColumn<QString>("name");
    // The kind is kept as an int, so the enum need not be known to the meta type system.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QVERIFY(put_file(path("file.txt"), "x"));
    QVERIFY(QDir().mkpath(path("folder")));
    QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
    QVERIFY(QFile::link(path("nowhere"), path("dead-link")));
    // A link may name a target that does not exist yet, which is how the two can point at each
    // other.
    QVERIFY(QFile::link(path("loop-b"), path("loop-a")));
    QVERIFY(QFile::link(path("loop-a"), path("loop-b")));
    QVERIFY(QFile::link(path("file.txt"), path("good-link")));

    QTest::newRow("regular file") << path("file.txt") << int(PathState::Regular) << "";
    QTest::newRow("link to a regular file") << path("good-link") << int(PathState::Regular) << "";
    QTest::newRow("missing name") << path("new.txt") << int(PathState::Missing) << "";
    // A missing folder on the way counts the same as a missing file at the end.
    QTest::newRow("missing folder on the way") << path("no/such/new.txt") << int(PathState::Missing) << "";
    QTest::newRow("folder") << path("folder") << int(PathState::Other) << "Is a directory";
    QTest::newRow("FIFO") << path("fifo") << int(PathState::Other) << "Not a regular file (a FIFO)";
    QTest::newRow("character device") << "/dev/zero" << int(PathState::Other)
                                      << "Not a regular file (a character device)";
    // The name itself is taken by the link, so the path is not Missing even though following it
    // finds nothing.
    QTest::newRow("dead link") << path("dead-link") << int(PathState::Other)
                               << "A symbolic link to a missing file";
    // Unknown stands for a lookup that failed without showing what the path names; the reason is
    // then the system's own message.
    QTest::newRow("loop of links") << path("loop-a") << int(PathState::Unknown)
                                   << "Too many levels of symbolic links";
    QTest::newRow("a file taken as folder") << path("file.txt/inner") << int(PathState::Unknown)
                                            << "Not a directory";
    // 300 characters exceed the 255 bytes that common Linux file systems allow for one name.
    QTest::newRow("name too long") << path(QString(300, QLatin1Char('n'))) << int(PathState::Unknown)
                                   << "File name too long";
}

void TestFileProbe::probeTellsWhatAPathNames()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    const PathState state = FileProbe::probe(name);
    QCOMPARE(int(state.kind), kind);
    QCOMPARE(state.reason, reason);
}

void TestFileProbe::unsearchableFolderIsNotMissing()
{
    // Root searches every folder, so the check runs in a child that gives up root.
    QVERIFY(QDir().mkpath(path("locked")));
    QVERIFY(::chmod(QFile::encodeName(path("locked")).constData(), 0) == 0);
    // This file is never created. Without search permission on the folder its absence cannot be
    // known, so the answer must be Unknown and not Missing.
    const QString inside = path("locked/secret.txt");
    // The child can hand back only a number, so the comparison is made inside it: 0 for the
    // expected state, 1 for another.
    const int exit_code = other_user::exit_code_as_nobody([&] {
        const PathState state = FileProbe::probe(inside);
        return state.kind == PathState::Unknown && state.reason == QLatin1String("Permission denied") ? 0 : 1;
    });
    ::chmod(QFile::encodeName(path("locked")).constData(), 0700);
    // The permissions are restored before this point, since the skip leaves the function and the
    // folder must still be removable.
    if (exit_code == other_user::CouldNotBecomeNobody)
        QSKIP("cannot give up root here to test a folder without search permission");
    QCOMPARE(exit_code, 0);
}

void TestFileProbe::readRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QVERIFY(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600) == 0);
    QVERIFY(QDir().mkpath(path("dir")));
    QTest::newRow("FIFO with no writer") << path("pipe") << "Not a regular file (a FIFO)";
    QTest::newRow("/dev/zero") << "/dev/zero" << "Not a regular file (a character device)";
    QTest::newRow("/dev/urandom") << "/dev/urandom" << "Not a regular file (a character device)";
    QTest::newRow("folder") << path("dir") << "Is a directory";
    // For a missing path probe leaves the reason empty, but a failed read still has to say why.
    QTest::newRow("missing") << path("gone.txt") << "No such file or directory";
}

void TestFileProbe::readRefusesWhatIsNoRegularFile()
{
    // Before this check a FIFO blocked the open for good and /dev/zero read without end.
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const BytesResult read = TextFile::read_bytes(name);
    QVERIFY(!read.ok);
    // Passing both values in one call keeps a percent sign in the name from being taken for a
    // placeholder.
    QCOMPARE(read.error, QStringLiteral("Cannot read %1: %2").arg(name, reason));
}

void TestFileProbe::readOfSystemFilesWithoutSize()
{
    // Regular files that report no size: a short one is read whole, an endless one is
    // refused once it passes the limit.
    const BytesResult status = TextFile::read_bytes(QStringLiteral("/proc/self/status"));
    QVERIFY2(status.ok, qPrintable(status.error));
    QVERIFY(status.bytes.contains("Pid:"));
    // This file has an eight-byte entry for each page of the address space, which goes far beyond
    // the limit.
    const BytesResult pagemap = TextFile::read_bytes(QStringLiteral("/proc/self/pagemap"));
    QVERIFY(!pagemap.ok);
    QCOMPARE(pagemap.error, QStringLiteral("Cannot read /proc/self/pagemap: "
                                           "The file reports no size and does not end within 64 MB"));
    // A refused read must not hand out the part it had already read.
    QVERIFY(pagemap.bytes.isEmpty());
}

void TestFileProbe::nameable_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ASCII") << QByteArray("/tmp/notes.txt") << true;
    QTest::newRow("UTF-8 e acute") << QByteArray("/tmp/caf\xc3\xa9.txt") << true;
    // U+FFFD is also what a decoder puts in place of invalid bytes, so finding it in the decoded
    // name does not prove that the name was damaged.
    QTest::newRow("UTF-8 of U+FFFD itself") << QByteArray("/tmp/\xef\xbf\xbd.txt") << true;
    // In UTF-8 the byte E9 starts a sequence of three, but a dot follows. Decoded and encoded
    // again, the name would be a different one.
    QTest::newRow("Latin-1 e acute") << QByteArray("/tmp/caf\xe9.txt") << false;
    QTest::newRow("cut UTF-8 sequence") << QByteArray("/tmp/\xc3") << false;
}

void TestFileProbe::nameable()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, expected);
    QCOMPARE(FileProbe::nameable(name), expected);
}

QTEST_APPLESS_MAIN(TestFileProbe)
#include "tst_fileprobe.moc"
