/*
 * Drives SafeFileWriter against a real temporary folder and checks that doc.txt keeps its old
 * bytes unless commit() succeeds. The normal path is open(), write_chunk() for each chunk, then
 * commit(); the tests leave it by destruction, by cancel(), or through a folder that refuses new
 * files. Qt Test calls init() before each test function and each data row, so they share no
 * folder, and a listing of it shows what the writer left behind.
 */
#include "text/safefilewriter.h"

#include "support/files.h"

#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The writer built on QSaveFile: the old file stays whole until the new one takes its
// place, whatever goes wrong before.
class TestSafeFileWriterQSaveFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writesNewAndExistingFiles_data();
    void writesNewAndExistingFiles();
    void abandonedWriteLeavesTheFile();
    void folderThatTakesNoFileLeavesTheFile();
    void folderIsRefused();

private:
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    // Hidden and system entries are listed too, so a temporary file left by the writer shows up
    // whatever its name.
    QStringList entries() const
    {
        return QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    std::unique_ptr<QTemporaryDir> dir;
};

void TestSafeFileWriterQSaveFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestSafeFileWriterQSaveFile::writesNewAndExistingFiles_data()
{
    QTest::addColumn<QByteArray>("before");   // null: no file yet
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::newRow("new file") << QByteArray() << QByteArrayList{"fresh"};
    // The new text is shorter than the old (3 bytes against 16), so an overwrite without
    // truncation would leave a visible tail.
    QTest::newRow("replaced") << QByteArray("old text, longer") << QByteArrayList{"new"};
    // The empty chunk in the middle must be accepted and add nothing: the file ends up as "one
    // two".
    QTest::newRow("several chunks") << QByteArray("old") << QByteArrayList{"one ", "", "two"};
    QTest::newRow("emptied") << QByteArray("old") << QByteArrayList{""};
}

void TestSafeFileWriterQSaveFile::writesNewAndExistingFiles()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArrayList, chunks);
    const QString file = path("doc.txt");
    if (!before.isNull())
        QVERIFY(put_file(file, before));
    SafeFileWriter writer(file);
    QVERIFY(writer.open());
    QVERIFY(!writer.in_place());
    for (const QByteArray &chunk : chunks)
        QVERIFY(writer.write_chunk(chunk));
    if (!before.isNull())
        QCOMPARE(file_bytes(file), before);   // nothing shows before commit
    QVERIFY2(writer.commit(), qPrintable(writer.error()));
    QCOMPARE(file_bytes(file), chunks.join());
    QCOMPARE(entries(), QStringList{"doc.txt"});
}

void TestSafeFileWriterQSaveFile::abandonedWriteLeavesTheFile()
{
    const QString file = path("doc.txt");
    QVERIFY(put_file(file, "keep"));
    {
        // The inner scope destroys the writer without commit() or cancel() before the file and
        // folder are checked.
        SafeFileWriter writer(file);
        QVERIFY(writer.open());
        QVERIFY(writer.write_chunk("half of the new t"));
    }
    QCOMPARE(file_bytes(file), QByteArray("keep"));
    QCOMPARE(entries(), QStringList{"doc.txt"});
    SafeFileWriter cancelled(file);
    QVERIFY(cancelled.open());
    QVERIFY(cancelled.write_chunk("other"));
    cancelled.cancel();
    QVERIFY(!cancelled.commit());
    QCOMPARE(file_bytes(file), QByteArray("keep"));
}

void TestSafeFileWriterQSaveFile::folderThatTakesNoFileLeavesTheFile()
{
    // A writable file in a folder that takes no new file: QSaveFile would write in place
    // by default, which a failure half-way would tear. This writer refuses instead. Root
    // may write into any folder, so the save runs in a child that becomes "nobody".
    const QString file = path("doc.txt");
    QVERIFY(put_file(file, "keep"));
    const QByteArray folder = QFile::encodeName(dir->path());
    // The file itself is open to everyone, so a refusal in the child can only come from the
    // folder's mode.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    QCOMPARE(::chmod(folder.constData(), 0555), 0);
    // The child gives up its rights for good, while the parent keeps its own and can restore the
    // folder afterwards.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group goes first: after setuid() the process would no longer have the right to
        // change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        if (::access(folder.constData(), W_OK) == 0)
            ::_exit(10);
        SafeFileWriter writer(file);
        // Exit code 0 means the save was refused with a message starting with the file's path, 1
        // means anything else, and 10 asks the parent to skip. _exit() keeps the child from
        // running the parent's exit handlers.
        const bool opened = writer.open() && writer.write_chunk("new") && writer.commit();
        ::_exit(!opened && writer.error().startsWith(file + QStringLiteral(": ")) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::chmod(folder.constData(), 0700);
    // The folder is writable again before these checks, because a failing one returns at once and
    // QTemporaryDir must still be able to delete doc.txt.
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10)
        QSKIP("this user may write into any folder");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(file_bytes(file), QByteArray("keep"));
}

void TestSafeFileWriterQSaveFile::folderIsRefused()
{
    const WriteResult result = SafeFileWriter::write(dir->path(), "text");
    QVERIFY(!result.ok);
    QCOMPARE(result.error, dir->path() + QStringLiteral(": Is a directory"));
}

QTEST_APPLESS_MAIN(TestSafeFileWriterQSaveFile)
#include "tst_safefilewriter_qsavefile.moc"
