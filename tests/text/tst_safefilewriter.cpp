#include "text/safefilewriter.h"

#include "support/files.h"
#include "support/otheruser.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

// Saving keeps the file the file it was: its owner, group, mode, ACL, extended
// attributes and hard links, and never leaves it half-written.
class TestSafeFileWriter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void newFileGetsTheUsualMode();
    void keepsOwnerGroupAndSetIdBits();
    void keepsAcl();
    void keepsExtendedAttributes();
    void hardLinkSeesTheNewText();
    void ownerThatCannotBeGivenRewritesInPlace();
    void readOnlyFileStaysAsItIs();
    void inPlaceOnFullDiskRestoresTheOriginal();
    void contentInSeveralChunks();
    void abandonedWriteLeavesTheFile();
    void leftoverTemporaryFiles();

private:
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    QStringList entries() const
    {
        return QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

struct stat stat_of(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool save(const QString &path, const QByteArray &bytes, bool *inPlace = nullptr, QString *error = nullptr)
{
    SafeFileWriter writer(path);
    const bool ok = writer.open() && writer.write_chunk(bytes) && writer.commit();
    if (inPlace)
        *inPlace = writer.in_place();
    if (error)
        *error = writer.error();
    return ok;
}

} // namespace

void TestSafeFileWriter::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestSafeFileWriter::newFileGetsTheUsualMode()
{
    const mode_t mask = ::umask(022);
    QVERIFY(save(path("new.txt"), "fresh"));
    ::umask(mask);
    QCOMPARE(file_bytes(path("new.txt")), QByteArray("fresh"));
    QCOMPARE(stat_of(path("new.txt")).st_mode & 07777, mode_t(0644));
    QCOMPARE(entries(), QStringList{"new.txt"});
}

void TestSafeFileWriter::keepsOwnerGroupAndSetIdBits()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to another owner needs root");
    const QString file = path("tool.sh");
    QVERIFY(put_file(file, "old"));
    QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 100), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 06750), 0);
    const struct stat before = stat_of(file);
    bool inPlace = true;
    QVERIFY(save(file, "new", &inPlace));
    const struct stat after = stat_of(file);
    QVERIFY(!inPlace);
    QVERIFY(after.st_ino != before.st_ino);   // the atomic replace
    QCOMPARE(after.st_uid, uid_t(65534));
    QCOMPARE(after.st_gid, gid_t(100));
    QCOMPARE(after.st_mode & 07777, mode_t(06750));
    QCOMPARE(file_bytes(file), QByteArray("new"));
    QCOMPARE(entries(), QStringList{"tool.sh"});
}

void TestSafeFileWriter::keepsAcl()
{
    const QString file = path("shared.txt");
    QVERIFY(put_file(file, "old"));
    int code = 0;
    run(QStringLiteral("setfacl"), {"-m", "u:65534:rw,g:100:r", file}, &code);
    if (code != 0)
        QSKIP("setfacl is missing or this file system has no ACLs");
    const QByteArray before = run(QStringLiteral("getfacl"), {"-cpn", file});
    QVERIFY(before.contains("user:65534:rw-"));
    QVERIFY(save(file, "new"));
    QCOMPARE(run(QStringLiteral("getfacl"), {"-cpn", file}), before);
    QCOMPARE(file_bytes(file), QByteArray("new"));
}

void TestSafeFileWriter::keepsExtendedAttributes()
{
    const QString file = path("tagged.txt");
    QVERIFY(put_file(file, "old"));
    const QByteArray name = QFile::encodeName(file);
    if (::setxattr(name.constData(), "user.origin", "scanner 7", 9, 0) != 0)
        QSKIP("this file system takes no user.* extended attributes");
    QVERIFY(save(file, "new"));
    char value[64] = {};
    QCOMPARE(::getxattr(name.constData(), "user.origin", value, sizeof value), ssize_t(9));
    QCOMPARE(QByteArray(value), QByteArray("scanner 7"));
    QCOMPARE(file_bytes(file), QByteArray("new"));
}

void TestSafeFileWriter::hardLinkSeesTheNewText()
{
    const QString file = path("a.txt");
    QVERIFY(put_file(file, "old text"));
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("b.txt")).constData()), 0);
    const struct stat before = stat_of(file);
    bool inPlace = false;
    QVERIFY(save(file, "new", &inPlace));
    QVERIFY(inPlace);
    QCOMPARE(file_bytes(path("b.txt")), QByteArray("new"));
    QCOMPARE(stat_of(file).st_ino, before.st_ino);
    QCOMPARE(stat_of(file).st_nlink, nlink_t(2));
    QCOMPARE(entries(), (QStringList{"a.txt", "b.txt"}));   // the copy of the original is gone
}

void TestSafeFileWriter::ownerThatCannotBeGivenRewritesInPlace()
{
    // A user may write another user's file but cannot give a new file that owner: the
    // save then rewrites the file in place. Run as "nobody" in a child.
    if (::geteuid() != 0)
        QSKIP("needs root to set up a file of another owner");
    QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0777), 0);
    const QString file = path("theirs.txt");
    QVERIFY(put_file(file, "root's old text"));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    const ino_t inode = stat_of(file).st_ino;
    const int exit_code = other_user::exit_code_as_nobody([&] {
        bool inPlace = false;
        const bool ok = save(file, "nobody's text", &inPlace);
        return ok && inPlace ? 0 : 1;
    });
    if (exit_code == other_user::CouldNotBecomeNobody)
        QSKIP("cannot give up root here");
    QCOMPARE(exit_code, 0);
    QCOMPARE(file_bytes(file), QByteArray("nobody's text"));
    QCOMPARE(stat_of(file).st_uid, uid_t(0));
    QCOMPARE(stat_of(file).st_ino, inode);
    QCOMPARE(entries(), QStringList{"theirs.txt"});
}

void TestSafeFileWriter::readOnlyFileStaysAsItIs()
{
    // The folder would take a new file, but the file itself is read-only for its owner.
    if (::geteuid() != 0)
        QSKIP("needs root to run the save as another user");
    QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0777), 0);
    const QString file = path("readonly.txt");
    QVERIFY(put_file(file, "protected"));
    QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    const int exit_code = other_user::exit_code_as_nobody([&] {
        QString error;
        const bool ok = save(file, "overwritten", nullptr, &error);
        return !ok && error == file + QStringLiteral(": Permission denied") ? 0 : 1;
    });
    if (exit_code == other_user::CouldNotBecomeNobody)
        QSKIP("cannot give up root here");
    QCOMPARE(exit_code, 0);
    QCOMPARE(file_bytes(file), QByteArray("protected"));
    QCOMPARE(entries(), QStringList{"readonly.txt"});
}

void TestSafeFileWriter::inPlaceOnFullDiskRestoresTheOriginal()
{
    const QString mount = path("small");
    QVERIFY(QDir().mkpath(mount));
    int code = -1;
    if (::geteuid() == 0)
        run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount}, &code);
    if (code != 0)
        QSKIP("mounting a small tmpfs needs root and a kernel that lets this sandbox mount");
    const QString file = QDir(mount).filePath(QStringLiteral("doc.txt"));
    QByteArray original(20000, Qt::Uninitialized);
    for (int i = 0; i < original.size(); ++i)
        original[i] = char('a' + i % 26);
    QVERIFY(put_file(file, original));
    ::link(QFile::encodeName(file).constData(), QFile::encodeName(QDir(mount).filePath("other.txt")).constData());
    bool inPlace = false;
    QString error;
    // The new text cannot fit beside the original and its copy.
    const bool ok = save(file, QByteArray(200000, 'n'), &inPlace, &error);
    const QByteArray after = file_bytes(file);
    const QByteArray viaLink = file_bytes(QDir(mount).filePath("other.txt"));
    const nlink_t links = stat_of(file).st_nlink;
    const QStringList left = QDir(mount).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    run(QStringLiteral("umount"), {mount});
    QVERIFY(!ok);
    QVERIFY(inPlace);
    QCOMPARE(error, file + QStringLiteral(": No space left on device"));
    QCOMPARE(after.size(), original.size());
    QVERIFY(after == original);
    QVERIFY(viaLink == original);
    QCOMPARE(links, nlink_t(2));
    QCOMPARE(left, (QStringList{"doc.txt", "other.txt"}));
}

void TestSafeFileWriter::contentInSeveralChunks()
{
    const QString file = path("pieces.txt");
    QVERIFY(put_file(file, "old"));
    SafeFileWriter writer(file);
    QVERIFY(writer.open());
    QVERIFY(writer.write_chunk("one "));
    QVERIFY(writer.write_chunk(""));
    QVERIFY(writer.write_chunk("two"));
    QCOMPARE(file_bytes(file), QByteArray("old"));   // nothing shows before commit
    QVERIFY(writer.commit());
    QCOMPARE(file_bytes(file), QByteArray("one two"));
}

void TestSafeFileWriter::abandonedWriteLeavesTheFile()
{
    for (bool linked : {false, true}) {
        const QString file = path(linked ? "linked.txt" : "single.txt");
        QVERIFY(put_file(file, "keep"));
        if (linked)
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".2").constData()), 0);
        {
            SafeFileWriter writer(file);
            QVERIFY(writer.open());
            QCOMPARE(writer.in_place(), linked);
            QVERIFY(writer.write_chunk("half of the new t"));
        }
        QCOMPARE(file_bytes(file), QByteArray("keep"));
    }
    QCOMPARE(entries(), (QStringList{"linked.txt", "linked.txt.2", "single.txt"}));
}

void TestSafeFileWriter::leftoverTemporaryFiles()
{
    // Only files of the exact form, owned by this user, with one name and untouched for
    // a minute are removed; everything that merely looks alike stays.
    QVERIFY(put_file(path("doc.txt"), "doc"));
    const QStringList removed{".doc.txt.quillmire-save-a1B2c3", ".other.quillmire-save-zzzzzz"};
    const QStringList kept{".doc.txt.quillmire-save-a1B2c",     // five characters
                           "doc.txt.quillmire-save-a1B2c3",      // no leading dot
                           ".doc.txt.quillmire-save-a1B2c3.bak", // something after it
                           ".fresh.quillmire-save-abcdef",       // changed just now
                           ".linked.quillmire-save-abcdef",      // has another name
                           "doc.txt.quillmire-backup-abcdef"};   // a kept original
    for (const QString &name : removed + kept)
        QVERIFY(put_file(path(name), "leftover"));
    QCOMPARE(::link(QFile::encodeName(path(".linked.quillmire-save-abcdef")).constData(),
                    QFile::encodeName(path("linked-too")).constData()), 0);
    const utimbuf old{::time(nullptr) - 120, ::time(nullptr) - 120};
    for (const QString &name : removed + kept) {
        if (!name.startsWith(QLatin1String(".fresh")))
            QCOMPARE(::utime(QFile::encodeName(path(name)).constData(), &old), 0);
    }
    QStringList expected = kept + QStringList{"doc.txt", "linked-too"};
    if (::geteuid() == 0) {
        QVERIFY(put_file(path(".theirs.quillmire-save-abcdef"), "theirs"));
        QCOMPARE(::chown(QFile::encodeName(path(".theirs.quillmire-save-abcdef")).constData(), 65534, 65534), 0);
        QCOMPARE(::utime(QFile::encodeName(path(".theirs.quillmire-save-abcdef")).constData(), &old), 0);
        expected << ".theirs.quillmire-save-abcdef";
    }
    QVERIFY(save(path("doc.txt"), "saved"));
    expected.sort();
    QCOMPARE(entries(), expected);
    for (const QString &name : removed)
        QVERIFY(SafeFileWriter::is_temporary_name(name));
    QVERIFY(!SafeFileWriter::is_temporary_name(kept[0]));
}

QTEST_APPLESS_MAIN(TestSafeFileWriter)
#include "tst_safefilewriter.moc"
