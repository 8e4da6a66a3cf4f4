#include "text/backupcopy.h"

#include "text/safefilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 CompareChunk = 1 << 16;

QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The file a save replaces: a symbolic link's final target, or the path itself.
QString saved_file(const QString &file)
{
    const QFileInfo info(file);
    return info.isSymLink() && info.exists() ? info.canonicalFilePath() : file;
}

bool same_bytes(int a, int b)
{
    QByteArray left(CompareChunk, Qt::Uninitialized);
    QByteArray right(CompareChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(a, left.data(), size_t(CompareChunk));
        if (got < 0)
            return false;
        qint64 have = 0;
        while (have < got) {
            const ssize_t more = ::read(b, right.data() + have, size_t(got - have));
            if (more <= 0)
                return false;
            have += more;
        }
        if (std::memcmp(left.constData(), right.constData(), size_t(got)) != 0)
            return false;
        if (got == 0)
            return true;
    }
}

// Whether the copy's bytes are the file's; the copy is open and locked by the caller.
bool matches(const QString &file, int copy)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat a, b;
    const bool same = ::fstat(fd, &a) == 0 && ::fstat(copy, &b) == 0 && a.st_size == b.st_size && same_bytes(fd, copy);
    ::close(fd);
    return same;
}

// The names in folder that have the form of a copy. A folder's list is kept for as long
// as the folder's modification time stays (any new or removed name changes it), so that
// opening thousands of files of one big folder reads the folder once, not once a file.
QStringList copy_names(const QString &folder)
{
    struct stat info;
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    struct Listing {
        qint64 seconds = -1;
        qint64 nanoseconds = -1;
        QStringList names;
    };
    static QMutex lock;
    static QHash<QString, Listing> listings;
    const QMutexLocker locked(&lock);
    Listing &listing = listings[folder];
    if (listing.seconds != qint64(info.st_mtim.tv_sec) || listing.nanoseconds != qint64(info.st_mtim.tv_nsec)) {
        listing.seconds = info.st_mtim.tv_sec;
        listing.nanoseconds = info.st_mtim.tv_nsec;
        listing.names = QDir(folder).entryList({QStringLiteral("*") + SafeFileWriter::backup_marker() + QStringLiteral("??????")},
                                               QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    }
    return listing.names;
}

} // namespace

bool BackupCopy::is_copy_name(const QString &fileName, const QString &of)
{
    // The writer cuts the name so that the copy's stays within NAME_MAX.
    const QString prefix = of.left(60) + SafeFileWriter::backup_marker();
    if (fileName.size() != prefix.size() + 6 || !fileName.startsWith(prefix))
        return false;
    return std::all_of(fileName.cbegin() + prefix.size(), fileName.cend(), [](QChar c) {
        return c.unicode() < 128 && QChar::isLetterOrNumber(c.unicode());
    });
}

QList<BackupCopy> BackupCopy::find_beside(const QString &file)
{
    const QString target = saved_file(file);
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    const QString name = info.fileName();
    QList<BackupCopy> copies;
    for (const QString &entry : copy_names(folder.absolutePath())) {
        if (!is_copy_name(entry, name))
            continue;
        const QString path = folder.filePath(entry);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat copy;
        // A save still writing holds its copy locked: that copy is no leftover.
        const bool ours = ::fstat(fd, &copy) == 0 && S_ISREG(copy.st_mode) && copy.st_uid == ::geteuid()
                          && copy.st_nlink == 1 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        if (ours) {
            BackupCopy found;
            found.path = path;
            found.written = QDateTime::fromSecsSinceEpoch(copy.st_mtime);
            found.matches_file = matches(target, fd);
            copies.append(found);
        }
        ::close(fd);
    }
    std::sort(copies.begin(), copies.end(),
              [](const BackupCopy &a, const BackupCopy &b) { return a.written < b.written; });
    return copies;
}

bool BackupCopy::restore(const QString &file, const QString &copy, QString *error)
{
    QFile source(copy);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(copy, source.errorString());
        return false;
    }
    SafeFileWriter writer(file);
    if (!writer.open()) {
        *error = writer.error();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (!writer.write_chunk(chunk)) {
            *error = writer.error();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(copy, source.errorString());
        return false;
    }
    if (!writer.commit()) {
        *error = writer.error();
        return false;
    }
    return remove(copy, error);
}

bool BackupCopy::remove(const QString &copy, QString *error)
{
    // Gone already: the save that restored the file removed it, being equal to the file.
    if (::unlink(QFile::encodeName(copy).constData()) == 0 || errno == ENOENT)
        return true;
    *error = QStringLiteral("%1: %2").arg(copy, system_reason());
    return false;
}
