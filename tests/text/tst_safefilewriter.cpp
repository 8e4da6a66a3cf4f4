/*
 * Saves files through SafeFileWriter and then looks at the disk: content, inode, owner, mode,
 * attributes and what else is left in the folder. A save is open, any number of write_chunk calls
 * and commit. It ends either in a new file that takes the old one's place, or in a rewrite of the
 * same inode with a copy of the original kept meanwhile, and in_place() tells which. Tests that
 * need another user's rights fork a child that gives up root and reports through its exit code.
 * The last tests leave temporary files and copies behind, and check which of them a later save or
 * BackupCopy finds, removes or restores.
 */
#include "text/backupcopy.h"
#include "text/safefilewriter.h"

#include "support/files.h"
#include "support/killedsave.h"
#include "support/otheruser.h"

#include <QProcess>
#include <QtTest>

#include <sys/file.h>
#include <sys/resource.h>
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
    void setIdBitsSurviveTheWrites_data();
    void setIdBitsSurviveTheWrites();
    void capabilitiesSurviveTheWrites_data();
    void capabilitiesSurviveTheWrites();
    void keepsAcl();
    void keepsExtendedAttributes();
    void hardLinkSeesTheNewText();
    void ownerThatCannotBeGivenRewritesInPlace();
    void readOnlyFileStaysAsItIs();
    void folderThatTakesNoFile_data();
    void folderThatTakesNoFile();
    void inPlaceOnFullDiskRestoresTheOriginal();
    void contentInSeveralChunks();
    void abandonedWriteLeavesTheFile();
    void leftoverTemporaryFiles();
    void killedInPlaceSaveLeavesACopyToRestore_data();
    void killedInPlaceSaveLeavesACopyToRestore();
    void laterSaveRemovesOnlyStaleCopies();

private:
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    // Lists hidden and system entries too, since the writer's temporary names begin with a dot.
    // Comparing the whole list shows any file a save left behind. The list comes sorted by name,
    // so the expected lists must be as well.
    QStringList entries() const
    {
        return QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    // Replaced in init, so each test and data row starts in an empty folder, and assigning the new
    // one deletes the old with its contents.
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

struct stat stat_of(const QString &path)
{
    // Zeroed first, because the result of stat is not checked and the fields would otherwise be
    // undefined if it failed. stat follows links.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Returns the standard output and waits at most 20 seconds. A program ended by a signal gives -1,
// so callers that skip on a non-zero code skip then too.
QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// One whole save in a single chunk. inPlace and error are read from the writer after the attempt
// whether or not it succeeded, because some tests check how a save failed.
bool save(const QString &path, const QByteArray &bytes, bool *inPlace = nullptr, QString *error = nullptr)
{
    SafeFileWriter writer(path);
    // The first step that fails ends the chain, so commit is never reached after a failed write.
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
    // Fixes the mask for this test, so the expected mode does not depend on who runs it: 0666
    // without 022 is 0644. The mask belongs to the whole process, so it is put back after the
    // save.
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
    // The owner is set before the mode, because chown clears the set-ID bits of an executable file
    // and would undo a chmod made earlier.
    QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 100), 0);
    // 06750 is set-user-ID (04000), set-group-ID (02000) and 0750.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 06750), 0);
    const struct stat before = stat_of(file);
    // Starts as the opposite of what is expected, so the check below proves that save reported it.
    bool inPlace = true;
    QVERIFY(save(file, "new", &inPlace));
    const struct stat after = stat_of(file);
    QVERIFY(!inPlace);
    // A new inode under the same name shows that the file was replaced, so the owner, group and
    // mode checked next were carried over to a new file.
    QVERIFY(after.st_ino != before.st_ino);   // the atomic replace
    QCOMPARE(after.st_uid, uid_t(65534));
    QCOMPARE(after.st_gid, gid_t(100));
    QCOMPARE(after.st_mode & 07777, mode_t(06750));
    QCOMPARE(file_bytes(file), QByteArray("new"));
    QCOMPARE(entries(), QStringList{"tool.sh"});
}

void TestSafeFileWriter::setIdBitsSurviveTheWrites_data()
{
    QTest::addColumn<bool>("linked");
    // A second hard link is what makes the writer rewrite in place, since replacing the name would
    // leave the other name with the old text.
    QTest::newRow("replaced") << false;
    QTest::newRow("rewritten in place") << true;
}

void TestSafeFileWriter::setIdBitsSurviveTheWrites()
{
    // The kernel clears the set-ID bits of a file written by a user without the
    // privilege to keep them; the owner saving their own program keeps them.
    QFETCH(bool, linked);
    if (::geteuid() != 0)
        QSKIP("needs root to run the save as another user");
    // A QTemporaryDir is open to its owner only. The user the child becomes must be able to create
    // files here, or the "replaced" row would not test a replacement.
    QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0777), 0);
    const QString file = path("tool.sh");
    QVERIFY(put_file(file, "old"));
    QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 06755), 0);
    if (linked)
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other")).constData()), 0);
    // Giving up root cannot be undone, so it happens in a child, and the parent keeps its rights
    // for the tests that follow.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        // Exit code 10 is kept for this step, so that the parent skips instead of failing.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        bool inPlace = !linked;
        const bool ok = save(file, "new", &inPlace);
        ::_exit(ok && inPlace == linked ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is checked before WEXITSTATUS is used.
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10)
        QSKIP("cannot give up root here");
    // 0 means that the save succeeded and also took the way this row asks for.
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(file_bytes(file), QByteArray("new"));
    QCOMPARE(stat_of(file).st_mode & 07777, mode_t(06755));
    QCOMPARE(stat_of(file).st_uid, uid_t(65534));
}

void TestSafeFileWriter::capabilitiesSurviveTheWrites_data()
{
    QTest::addColumn<bool>("linked");
    QTest::newRow("replaced") << false;
    QTest::newRow("rewritten in place") << true;
}

void TestSafeFileWriter::capabilitiesSurviveTheWrites()
{
    // Any write drops a file's capabilities; root saving a program it gave one keeps it.
    QFETCH(bool, linked);
    if (QStandardPaths::findExecutable(QStringLiteral("setcap"), {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty())
        QSKIP("setcap is missing (package libcap2-bin)");
    const QString file = path("ping");
    QVERIFY(put_file(file, "old"));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0755), 0);
    int code = -1;
    run(QStringLiteral("setcap"), {"cap_net_raw+ep", file}, &code);
    if (code != 0)
        QSKIP("setcap needs root and a file system that keeps capabilities");
    // The whole output is kept and compared after the save. It includes the file's path, which
    // stays the same.
    const QByteArray before = run(QStringLiteral("getcap"), {file});
    // Without this check two empty outputs would compare equal and the test would pass on nothing.
    QVERIFY(before.contains("cap_net_raw"));
    if (linked)
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other")).constData()), 0);
    // Starts as the wrong answer for the row, so only the value from the writer can satisfy the
    // comparison below.
    bool inPlace = !linked;
    QVERIFY(save(file, "new", &inPlace));
    QCOMPARE(inPlace, linked);
    QCOMPARE(run(QStringLiteral("getcap"), {file}), before);
    QCOMPARE(stat_of(file).st_mode & 07777, mode_t(0755));
    QCOMPARE(file_bytes(file), QByteArray("new"));
}

void TestSafeFileWriter::keepsAcl()
{
    const QString file = path("shared.txt");
    QVERIFY(put_file(file, "old"));
    int code = 0;
    run(QStringLiteral("setfacl"), {"-m", "u:65534:rw,g:100:r", file}, &code);
    if (code != 0)
        QSKIP("setfacl is missing or this file system has no ACLs");
    // The options leave out the header and print numeric ids, so the text checked next does not
    // depend on whether the system has a name for id 65534.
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
    // 9 is the length of "scanner 7" without a terminator, so no zero byte is stored with it.
    if (::setxattr(name.constData(), "user.origin", "scanner 7", 9, 0) != 0)
        QSKIP("this file system takes no user.* extended attributes");
    QVERIFY(save(file, "new"));
    // Zeroed and larger than the value, so the 9 bytes read back are followed by a zero and can be
    // turned into a QByteArray as a string.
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
    // The new text is shorter than the old (3 bytes against 8), so a rewrite that did not cut the
    // file would leave "new text" behind.
    QVERIFY(save(file, "new", &inPlace));
    QVERIFY(inPlace);
    QCOMPARE(file_bytes(path("b.txt")), QByteArray("new"));
    // Same inode and still two links: the text was written into the file that both names share,
    // not into a new one.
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
    // Open to all, so that creating a new file here would succeed. Only the owner, which "nobody"
    // cannot set to root, stands in the way of a replacement.
    QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0777), 0);
    const QString file = path("theirs.txt");
    QVERIFY(put_file(file, "root's old text"));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    const ino_t inode = stat_of(file).st_ino;
    // The callback runs in the child, so its result comes back as an exit code: 0 only if the save
    // worked and was made in place.
    const int exit_code = other_user::exit_code_as_nobody([&] {
        bool inPlace = false;
        const bool ok = save(file, "nobody's text", &inPlace);
        return ok && inPlace ? 0 : 1;
    });
    if (exit_code == other_user::CouldNotBecomeNobody)
        QSKIP("cannot give up root here");
    QCOMPARE(exit_code, 0);
    QCOMPARE(file_bytes(file), QByteArray("nobody's text"));
    // Both checks are needed: the file is still root's, and it is the same file, not one that
    // replaced it.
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
    // The file belongs to the user who will save it, and the folder is open to all. A rename over
    // the file would therefore succeed, and the refusal has to come from the file's own mode.
    QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    const int exit_code = other_user::exit_code_as_nobody([&] {
        QString error;
        const bool ok = save(file, "overwritten", nullptr, &error);
        // The message is compared whole: the path of the file, then the system's text for the
        // error.
        return !ok && error == file + QStringLiteral(": Permission denied") ? 0 : 1;
    });
    if (exit_code == other_user::CouldNotBecomeNobody)
        QSKIP("cannot give up root here");
    QCOMPARE(exit_code, 0);
    QCOMPARE(file_bytes(file), QByteArray("protected"));
    // A refused save leaves no temporary file behind either.
    QCOMPARE(entries(), QStringList{"readonly.txt"});
}

void TestSafeFileWriter::folderThatTakesNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("rewritten in place") << "saved";
    QTest::newRow("write fails half-way") << "restored";
    QTest::newRow("no room for a copy either") << "refused";
}

void TestSafeFileWriter::folderThatTakesNoFile()
{
    // A user who may write the file but not its folder (root's, mode 0755): the save runs
    // in a child that becomes "nobody". The file is rewritten in place, its original kept
    // meanwhile in the user's temporary folder; a write that fails half-way (a file size
    // limit) puts the original back; with nowhere for the copy, the message names the
    // folder.
    QFETCH(QString, kind);
    if (::geteuid() != 0)
        QSKIP("needs root to run the save as another user");
    const QString folder = path("theirs");
    const QString spare = path("spare");   // the child's temporary folder
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(spare));
    QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The folder for copies belongs to root, so 0755 keeps the child from creating anything in it.
    // That is the "refused" case; the other two need 0777.
    QCOMPARE(::chmod(QFile::encodeName(spare).constData(), kind == "refused" ? 0755 : 0777), 0);
    const QString file = QDir(folder).filePath(QStringLiteral("doc.txt"));
    // The size is chosen to fit the limit set below: 50000 bytes stay under 60000, so the copy can
    // be made and the original can be written back in full.
    const QByteArray original(50000, 'o');
    QVERIFY(put_file(file, original));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    const ino_t inode = stat_of(file).st_ino;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Set in the child only, so the parent's environment is unchanged. Both variables point at
        // the one folder that is searched for leftovers at the end.
        qputenv("TMPDIR", QFile::encodeName(spare));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(spare));
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        // The limit of 60000 stops the 100000 new bytes part of the way. SIGXFSZ has to be
        // ignored, because by default it ends the process; ignored, the write fails with "File too
        // large" and the writer can restore.
        if (kind == "restored") {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{60000, 60000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        bool inPlace = false;
        QString error;
        // The 70 bytes of the other rows are far fewer than the original 50000, so a successful
        // save must also shorten the file.
        const bool ok = save(file, QByteArray(kind == "restored" ? 100000 : 70, 'n'), &inPlace, &error);
        if (kind == "saved")
            ::_exit(ok && inPlace ? 0 : 1);
        // The save fails and still reports in_place, since the file itself had already been opened
        // for rewriting.
        if (kind == "restored")
            ::_exit(!ok && inPlace && error == file + QStringLiteral(": File too large") ? 0 : 1);
        ::_exit(!ok && error.startsWith(QStringLiteral("Cannot save in the folder %1: Permission denied").arg(folder))
                    ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10)
        QSKIP("cannot give up root here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(file_bytes(file), kind == "saved" ? QByteArray(70, 'n') : original);
    // The inode is the same in all three rows: saved, restored or refused, the file is never
    // replaced.
    QCOMPARE(stat_of(file).st_ino, inode);
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{"doc.txt"});
    // The copy went once it was not needed.
    QStringList left;
    // Searches subfolders too, so a copy counts as left over wherever below the folder it was put.
    QDirIterator it(spare, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    QCOMPARE(left, QStringList());
}

void TestSafeFileWriter::inPlaceOnFullDiskRestoresTheOriginal()
{
    const QString mount = path("small");
    QVERIFY(QDir().mkpath(mount));
    // Stays -1 when the user is not root, so the test is skipped without trying to mount.
    int code = -1;
    if (::geteuid() == 0)
        run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount}, &code);
    if (code != 0)
        QSKIP("mounting a small tmpfs needs root and a kernel that lets this sandbox mount");
    const QString file = QDir(mount).filePath(QStringLiteral("doc.txt"));
    QByteArray original(20000, Qt::Uninitialized);
    // A repeating alphabet instead of one letter, so that a piece missing or written at the wrong
    // place shows in the comparison.
    for (int i = 0; i < original.size(); ++i)
        original[i] = char('a' + i % 26);
    QVERIFY(put_file(file, original));
    ::link(QFile::encodeName(file).constData(), QFile::encodeName(QDir(mount).filePath("other.txt")).constData());
    bool inPlace = false;
    QString error;
    // The new text cannot fit beside the original and its copy.
    const bool ok = save(file, QByteArray(200000, 'n'), &inPlace, &error);
    // Everything is read before the unmount and checked only after it, because a failing check
    // returns from the function at once and would leave the file system mounted.
    const QByteArray after = file_bytes(file);
    const QByteArray viaLink = file_bytes(QDir(mount).filePath("other.txt"));
    const nlink_t links = stat_of(file).st_nlink;
    const QStringList left = QDir(mount).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    run(QStringLiteral("umount"), {mount});
    QVERIFY(!ok);
    // The second name made above is what sends this save the in-place way.
    QVERIFY(inPlace);
    QCOMPARE(error, file + QStringLiteral(": No space left on device"));
    // 64k is 65536 bytes. The original and its copy take 40000 of them, so 200000 more cannot fit
    // and the write fails after the file has been touched.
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
    // An empty chunk is accepted and adds nothing; it neither fails nor ends the content.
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
            // The writer goes out of scope without commit, which must leave the text as it was in
            // both ways of saving.
            SafeFileWriter writer(file);
            QVERIFY(writer.open());
            // Known as soon as open has returned, before anything is written.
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
    // Six characters after the last dash is the full form. The second name belongs to another
    // document, so saving one file also clears what was left by others in the folder.
    const QStringList removed{".doc.txt.quillmire-save-a1B2c3", ".other.quillmire-save-zzzzzz"};
    const QStringList kept{".doc.txt.quillmire-save-a1B2c",     // five characters
                           "doc.txt.quillmire-save-a1B2c3",      // no leading dot
                           ".doc.txt.quillmire-save-a1B2c3.bak", // something after it
                           ".fresh.quillmire-save-abcdef",       // changed just now
                           ".linked.quillmire-save-abcdef",      // has another name
                           "doc.txt.quillmire-backup-abcdef"};   // a kept original
    for (const QString &name : removed + kept)
        QVERIFY(put_file(path(name), "leftover"));
    // A second name for the same file makes its link count 2, the only thing that spares it.
    QCOMPARE(::link(QFile::encodeName(path(".linked.quillmire-save-abcdef")).constData(),
                    QFile::encodeName(path("linked-too")).constData()), 0);
    // Two minutes back, past the one-minute limit. All files but ".fresh" get this time, so each
    // kept file is kept for the reason beside its name and not for its age.
    const utimbuf old{::time(nullptr) - 120, ::time(nullptr) - 120};
    for (const QString &name : removed + kept) {
        if (!name.startsWith(QLatin1String(".fresh")))
            QCOMPARE(::utime(QFile::encodeName(path(name)).constData(), &old), 0);
    }
    QStringList expected = kept + QStringList{"doc.txt", "linked-too"};
    if (::geteuid() == 0) {
        // Right form, old enough and with one name, so only its owner keeps it. Giving a file away
        // needs root, hence the condition.
        QVERIFY(put_file(path(".theirs.quillmire-save-abcdef"), "theirs"));
        QCOMPARE(::chown(QFile::encodeName(path(".theirs.quillmire-save-abcdef")).constData(), 65534, 65534), 0);
        QCOMPARE(::utime(QFile::encodeName(path(".theirs.quillmire-save-abcdef")).constData(), &old), 0);
        expected << ".theirs.quillmire-save-abcdef";
    }
    // The cleaning is part of an ordinary save; nothing else is called for it.
    QVERIFY(save(path("doc.txt"), "saved"));
    expected.sort();
    QCOMPARE(entries(), expected);
    for (const QString &name : removed)
        QVERIFY(SafeFileWriter::is_temporary_name(name));
    // The name alone decides here: five characters at the end do not make a temporary name.
    QVERIFY(!SafeFileWriter::is_temporary_name(kept[0]));
}

void TestSafeFileWriter::killedInPlaceSaveLeavesACopyToRestore_data()
{
    // How many of the new content's chunks the save had written when it was killed; -1:
    // after commit returned.
    QTest::addColumn<int>("chunks");
    QTest::newRow("copy made, nothing written") << 0;
    QTest::newRow("one chunk written") << 1;
    QTest::newRow("half written") << 32;
    QTest::newRow("all written, not committed") << 64;
    QTest::newRow("committed") << -1;
}

void TestSafeFileWriter::killedInPlaceSaveLeavesACopyToRestore()
{
    // A hard-linked file of 8 MB is rewritten in place by a child killed with SIGKILL at
    // a chosen moment. What it leaves beside the file tells whether the file is whole,
    // and restores it when it is not.
    QFETCH(int, chunks);
    const QString file = path("doc.txt");
    // 8 MB is 64 chunks of 128 KB, the chunk size and count given to kill_save_at below. So 32
    // chunks is half of the file, and 64 is all of it without the commit.
    QByteArray original(8 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < original.size(); ++i)
        original[i] = char('a' + i % 23);
    QVERIFY(put_file(file, original));
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other.txt")).constData()), 0);
    bool inPlace = false;
    QVERIFY(kill_save_at(file, QByteArray(128 << 10, 'N'), 64, chunks, &inPlace));
    QVERIFY(inPlace);
    const QList<BackupCopy> copies = BackupCopy::find_beside(file);
    // After commit the copy is gone and the file holds the new content, so there is nothing to
    // restore.
    if (chunks < 0) {
        QVERIFY(copies.isEmpty());
        QCOMPARE(file_bytes(file), QByteArray(8 << 20, 'N'));
        return;
    }
    QCOMPARE(copies.size(), 1);
    // The copy is whole even with no chunk written, so it is finished before the first byte of the
    // file changes.
    QCOMPARE(file_bytes(copies[0].path), original);
    // 25 is the length of the file's name, a dot and "quillmire-backup-"; the ending that follows
    // varies.
    QCOMPARE(QFileInfo(copies[0].path).fileName().left(25), QStringLiteral("doc.txt.quillmire-backup-"));
    // Only a file nothing was written to yet equals its copy.
    QCOMPARE(copies[0].matches_file, chunks == 0);
    QString error;
    // Restoring writes into the existing file, so the second name gets the original back as well,
    // and the copy is removed afterwards.
    QVERIFY2(BackupCopy::restore(file, copies[0].path, &error), qPrintable(error));
    QVERIFY(file_bytes(file) == original);
    QVERIFY(file_bytes(path("other.txt")) == original);   // still one file under two names
    QCOMPARE(entries(), (QStringList{"doc.txt", "other.txt"}));
}

void TestSafeFileWriter::laterSaveRemovesOnlyStaleCopies()
{
    // A save removes a copy left beside its file only when it is its own (this user's,
    // of the exact form, with one name), held by no running save, and equal to the file:
    // a copy that differs may be the only whole original.
    const QString file = path("doc.txt");
    QVERIFY(put_file(file, "same"));
    const QString prefix = QStringLiteral("doc.txt.quillmire-backup-");
    // Five of the copies hold the same text as the file, so each of these that stays does so for
    // another reason than its content.
    QVERIFY(put_file(path(prefix + "aaaaaa"), "same"));      // stale: goes
    QVERIFY(put_file(path(prefix + "bbbbbb"), "original"));  // differs: stays
    QVERIFY(put_file(path(prefix + "cccccc"), "same"));      // held by a running save
    QVERIFY(put_file(path(prefix + "dddddd"), "same"));      // has another name
    QVERIFY(put_file(path(prefix + "eeeee"), "same"));       // not of the form
    QCOMPARE(::link(QFile::encodeName(path(prefix + "dddddd")).constData(),
                    QFile::encodeName(path("elsewhere")).constData()), 0);
    QStringList expected{"doc.txt", prefix + "bbbbbb", prefix + "cccccc", prefix + "dddddd", prefix + "eeeee",
                         "elsewhere"};
    if (::geteuid() == 0) {
        // Equal to the file and of the right form; only its owner keeps it.
        QVERIFY(put_file(path(prefix + "ffffff"), "same"));   // another user's
        QCOMPARE(::chown(QFile::encodeName(path(prefix + "ffffff")).constData(), 65534, 65534), 0);
        expected << prefix + "ffffff";
    }
    // An flock lock belongs to the opened file, not to the process. Another open of the same copy
    // meets the lock even from here, so the test can stand in for a running save.
    const int held = ::open(QFile::encodeName(path(prefix + "cccccc")).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    const QList<BackupCopy> found = BackupCopy::find_beside(file);
    // Held, linked, malformed and foreign copies are not offered at all. The one that differs is
    // offered, marked as not matching, because it may be the one to restore.
    QCOMPARE(found.size(), 2);
    QStringList names;
    for (const BackupCopy &copy : found)
        names << QFileInfo(copy.path).fileName() + (copy.matches_file ? "=" : "≠");
    names.sort();
    QCOMPARE(names, (QStringList{prefix + "aaaaaa=", prefix + "bbbbbb≠"}));
    // The file still holds "same" when this save begins, which is why "aaaaaa" counts as stale.
    // The lock is released only after the save, so "cccccc" is in use throughout.
    QVERIFY(save(file, "saved"));
    ::close(held);
    expected.sort();
    QCOMPARE(entries(), expected);
}

// Runs the tests without an application object; the QProcess calls here block until they finish
// and need no event loop.
QTEST_APPLESS_MAIN(TestSafeFileWriter)
#include "tst_safefilewriter.moc"
