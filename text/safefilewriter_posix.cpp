#include "text/safefilewriter.h"

#include "text/backupcopy.h"
#include "text/fileprobe.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The writer on systems with the POSIX calls: the file keeps its identity and hard links.

namespace {

const QString TemporaryMarker = QStringLiteral(".quillmire-save-");

// How long a leftover temporary file must have been left alone before a later save
// removes it: a save running meanwhile in another instance keeps writing its own.
constexpr qint64 LeftoverAgeSeconds = 60;

QString random_suffix()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

// The file's name, cut so that the names made from it stay within NAME_MAX.
QString short_name(const QString &target)
{
    return QFileInfo(target).fileName().left(60);
}

QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes every byte or fails with errno set.
bool write_all(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size_t(qMin<qint64>(size, qint64(1) << 30)));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        data += wrote;
        size -= wrote;
    }
    return true;
}

// Copies from's whole content to the start of to; the caller truncates.
bool copy_content(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0)
        return false;
    // On the stack: a copy that cannot allocate cannot fail half-way for want of memory.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!write_all(to, buffer, got))
            return false;
    }
}

// Creates a new file named prefix + six random characters in folder, readable and
// writable by the owner only; -1 with errno set on failure.
int create_unique(const QString &folder, const QString &prefix, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = QFile::encodeName(QDir(folder).filePath(prefix + random_suffix()));
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Syncs a folder's entries (a rename into it); file systems that cannot sync a folder
// say EINVAL, and then have nothing to sync.
bool sync_folder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

// A folder for the copy of a file whose own folder takes no new file: the user's cache
// when it is a folder of the user's alone, else the temporary folder, where the copy is a
// new file of the user's own (mode 0600) all the same. Empty with a reason when neither
// can be had.
QString backup_folder(QString *reason)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        const QString folder = QDir(cache).filePath(QStringLiteral("save-copies"));
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        struct stat info;
        if (::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0
            && ::access(QFile::encodeName(folder).constData(), W_OK) == 0)
            return folder;
    }
    const QString temporary = QDir::tempPath();
    if (::access(QFile::encodeName(temporary).constData(), W_OK) == 0)
        return temporary;
    *reason = system_reason();
    return QString();
}

unsigned new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool SafeFileWriter::open()
{
    if (QFileInfo(_path).isDir())
        return _fail(QStringLiteral("Is a directory"));
    _target = replaced_file(_path);
    _folder = QFileInfo(_target).absolutePath();
    QString reason;
    if (!FileIdentity::read(_target, &_identity, &reason))
        return _fail(reason);
    if (_identity.exists) {
        const PathState state = FileProbe::probe(_target);
        if (state.kind != PathState::Regular)
            return _fail(state.reason);
        // A file the user may not write stays as it is, even where its folder would let
        // a new file take its place.
        if (::access(QFile::encodeName(_target).constData(), W_OK) != 0)
            return _fail(system_reason());
    }
    _remove_leftovers();
    // Another name of the file would keep the old text after a rename.
    if (_identity.exists && _identity.links > 1)
        return _open_in_place();
    return _open_atomic();
}

bool SafeFileWriter::_open_atomic()
{
    // An unnamed file where the file system has them: a save killed half-way then
    // leaves nothing behind. Naming it at commit goes through /proc.
#ifdef O_TMPFILE
    if (QFileInfo::exists(QStringLiteral("/proc/self/fd"))) {
        _fd = ::open(QFile::encodeName(_folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        _unnamed = _fd >= 0;
    }
#endif
    if (_fd < 0)
        _fd = create_unique(_folder, QLatin1Char('.') + short_name(_target) + TemporaryMarker, &_temporary);
    if (_fd < 0) {
        const int error = errno;
        const QString reason = system_reason();
        _temporary.clear();
        // A user who may write the file but not its folder: the file is rewritten in
        // place, its original kept meanwhile in a folder of the user's own.
        const bool refused = error == EACCES || error == EPERM;
        if (refused && _identity.exists) {
            _folder_refused = reason;
            return _open_in_place();
        }
        // No room for the temporary file (nor then for a copy of the original): the file
        // is not touched at all.
        if (refused)
            return _fail(QStringLiteral("Cannot create a file in the folder %1: %2").arg(_folder, reason));
        return _fail(reason);
    }
    _mode = Mode::Atomic;
    if (!_identity.exists) {
        if (::fchmod(_fd, new_file_mode()) != 0) {
            const QString reason = system_reason();
            _discard_temporary();
            return _fail(reason);
        }
        return true;
    }
    QString reason;
    if (_identity.apply_to(_fd, &reason))
        return true;
    // The new file cannot be made the old one (its owner or group cannot be given):
    // the old file is rewritten instead.
    _discard_temporary();
    return _open_in_place();
}

bool SafeFileWriter::_open_in_place()
{
    const QByteArray target = QFile::encodeName(_target);
    const int original = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
    if (original < 0)
        return _fail(system_reason());
    if (!_make_backup()) {
        ::close(original);
        return false;
    }
    const bool copied = copy_content(original, _backup_fd) && ::fsync(_backup_fd) == 0;
    const QString copyReason = system_reason();
    ::close(original);
    if (!copied) {
        _drop_backup();
        return _fail(QStringLiteral("Could not keep a copy of the file: %1").arg(copyReason));
    }
    _fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (_fd < 0) {
        const QString reason = system_reason();
        _drop_backup();
        return _fail(reason);
    }
    _mode = Mode::InPlace;
    _in_place = true;
    return true;
}

bool SafeFileWriter::_make_backup()
{
    const QString prefix = short_name(_target) + backup_marker();
    // Beside the file, where opening it again finds the copy after a crash; elsewhere
    // when the folder takes no new file.
    if (_folder_refused.isEmpty()) {
        _backup_fd = create_unique(_folder, prefix, &_backup);
        if (_backup_fd < 0) {
            const QString reason = system_reason();
            _backup.clear();
            return _fail(QStringLiteral("No room for a copy of the file beside it: %1").arg(reason));
        }
    } else {
        QString reason;
        const QString elsewhere = backup_folder(&reason);
        if (!elsewhere.isEmpty())
            _backup_fd = create_unique(elsewhere, prefix, &_backup);
        if (_backup_fd < 0) {
            if (reason.isEmpty())
                reason = system_reason();
            _backup.clear();
            _error = QStringLiteral("Cannot save in the folder %1: %2; nor could a copy of %3 be kept in %4 to "
                                    "rewrite it in place: %5")
                         .arg(_folder, _folder_refused, QFileInfo(_target).fileName(),
                              elsewhere.isEmpty() ? QDir::tempPath() : elsewhere, reason);
            return false;
        }
    }
    // Held until the save ends: a copy whose lock can be taken belongs to no running save.
    ::flock(_backup_fd, LOCK_EX);
    return true;
}

void SafeFileWriter::_drop_backup()
{
    if (!_backup.isEmpty())
        ::unlink(_backup.constData());
    _backup.clear();
    if (_backup_fd >= 0)
        ::close(_backup_fd);
    _backup_fd = -1;
}

bool SafeFileWriter::write_chunk(QByteArrayView bytes)
{
    if (_mode != Mode::Atomic && _mode != Mode::InPlace)
        return false;
    if (write_all(_fd, bytes.data(), bytes.size())) {
        _written += bytes.size();
        return true;
    }
    return _abandon(system_reason());
}

bool SafeFileWriter::_commit_atomic()
{
    // The mode and attributes once more, now that the writes have cleared what a write
    // clears. Then every byte and all of that on disk before the rename: a flush that
    // fails on a full disk or a lost server must never reach it.
    QString reason;
    if (_identity.exists && !_identity.restore_after_write(_fd, &reason))
        return _abandon(reason);
    if (::fsync(_fd) != 0) {
        const QString reason = system_reason();
        return _abandon(reason);
    }
    if (_unnamed) {
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(_fd);
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked < 0; ++attempt) {
            _temporary = QFile::encodeName(
                QDir(_folder).filePath(QLatin1Char('.') + short_name(_target) + TemporaryMarker + random_suffix()));
            linked = ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, _temporary.constData(), AT_SYMLINK_FOLLOW);
            if (linked < 0 && errno != EEXIST)
                break;
        }
        if (linked < 0) {
            const QString reason = system_reason();
            _temporary.clear();
            return _abandon(reason);
        }
        _unnamed = false;
    }
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0 || ::rename(_temporary.constData(), QFile::encodeName(_target).constData()) != 0) {
        const QString reason = system_reason();
        return _abandon(reason);
    }
    _temporary.clear();
    _mode = Mode::Closed;
    // The rename is on disk only once the folder is: until then a power cut may bring
    // back the old name's old file, or no file at all.
    if (!sync_folder(_folder))
        return _fail(QStringLiteral("Saved, but the folder could not be synced: %1").arg(system_reason()));
    return true;
}

bool SafeFileWriter::_commit_in_place()
{
    if (::ftruncate(_fd, _written) != 0) {
        const QString reason = system_reason();
        return _abandon(reason);
    }
    // The writes cleared the set-ID bits and capabilities the file had. Only its owner
    // (or root) may give them back; a user writing another's file can not, as with any
    // program that writes it.
    QString ignored;
    _identity.restore_after_write(_fd, &ignored);
    // The whole new content on disk before the copy of the old one goes.
    if (::fsync(_fd) != 0) {
        const QString reason = system_reason();
        return _abandon(reason);
    }
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) {
        const QString reason = system_reason();
        _fd = ::open(QFile::encodeName(_target).constData(), O_WRONLY | O_CLOEXEC);
        return _abandon(reason);
    }
    _drop_backup();
    _mode = Mode::Closed;
    return true;
}

void SafeFileWriter::cancel()
{
    if (_mode == Mode::Atomic)
        _discard_temporary();
    if (_mode == Mode::InPlace) {
        QString kept;
        if (_restore_original()) {
            _drop_backup();
        } else {
            // The copy is now the only whole original: it stays, and the message says where.
            kept = QStringLiteral(" (the original is kept in %1)").arg(QFile::decodeName(_backup));
            _backup.clear();
            if (_backup_fd >= 0)
                ::close(_backup_fd);
            _backup_fd = -1;
        }
        if (!kept.isEmpty())
            _error += kept;
    }
    if (_mode == Mode::Atomic || _mode == Mode::InPlace)
        _mode = Mode::Failed;
}

bool SafeFileWriter::_restore_original()
{
    if (_fd < 0)
        _fd = ::open(QFile::encodeName(_target).constData(), O_WRONLY | O_CLOEXEC);
    const int backup = ::open(_backup.constData(), O_RDONLY | O_CLOEXEC);
    bool restored = _fd >= 0 && backup >= 0;
    if (restored) {
        // The original's bytes go back over the same blocks first, so restoring needs no
        // space beyond what the file had; then the length is set back.
        struct stat info;
        restored = ::fstat(backup, &info) == 0 && copy_content(backup, _fd) && ::ftruncate(_fd, info.st_size) == 0;
        QString ignored;
        if (restored)
            _identity.restore_after_write(_fd, &ignored);
        restored = restored && ::fsync(_fd) == 0;
    }
    if (backup >= 0)
        ::close(backup);
    if (_fd >= 0 && ::close(_fd) != 0)
        restored = false;
    _fd = -1;
    return restored;
}

void SafeFileWriter::_discard_temporary()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    if (!_temporary.isEmpty())
        ::unlink(_temporary.constData());
    _temporary.clear();
    _unnamed = false;
}

void SafeFileWriter::_remove_leftovers() const
{
    const QDir folder(_folder);
    const QStringList names = folder.entryList({QStringLiteral(".*") + TemporaryMarker + QStringLiteral("??????")},
                                               QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &name : names) {
        if (!is_temporary_name(name))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat info;
        if (::lstat(path.constData(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1
            && now - qint64(info.st_mtime) >= LeftoverAgeSeconds)
            ::unlink(path.constData());
    }
    // A copy of this file's original that a save which did not finish left beside it,
    // held by no running save and with the very bytes the file has now: nothing is lost
    // without it. One that differs may be the only whole original, and stays.
    for (const BackupCopy &copy : BackupCopy::find_beside(_target)) {
        if (copy.matches_file)
            ::unlink(QFile::encodeName(copy.path).constData());
    }
}
