#include "text/safefilewriter.h"

#include "text/fileprobe.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// The file a save replaces: a symbolic link's final target, or the path itself.
QString replaced_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    if (info.exists())
        return info.canonicalFilePath();
    // A link to a file to be: the file is created where the link points.
    QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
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
        // The folder takes no new file: no room for the temporary file, nor for a copy of
        // the original, so the file is not touched at all.
        _temporary.clear();
        return _fail(system_reason());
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
    const int backup = create_unique(_folder, short_name(_target) + backup_marker(), &_backup);
    if (backup < 0) {
        const QString reason = system_reason();
        ::close(original);
        _backup.clear();
        return _fail(QStringLiteral("No room for a copy of the file beside it: %1").arg(reason));
    }
    const bool copied = copy_content(original, backup) && ::fsync(backup) == 0;
    const QString copyReason = system_reason();
    ::close(original);
    if (::close(backup) != 0 || !copied) {
        ::unlink(_backup.constData());
        _backup.clear();
        return _fail(QStringLiteral("Could not keep a copy of the file beside it: %1").arg(copyReason));
    }
    _fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (_fd < 0) {
        const QString reason = system_reason();
        ::unlink(_backup.constData());
        _backup.clear();
        return _fail(reason);
    }
    _mode = Mode::InPlace;
    _in_place = true;
    return true;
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
    // Every byte on disk before the rename: a flush that fails on a full disk or a lost
    // server must never reach it.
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
    return true;
}

bool SafeFileWriter::_commit_in_place()
{
    if (::ftruncate(_fd, _written) != 0 || ::fsync(_fd) != 0) {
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
    ::unlink(_backup.constData());
    _backup.clear();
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
            ::unlink(_backup.constData());
        } else {
            // The copy is now the only whole original: it stays, and the message says where.
            kept = QStringLiteral(" (the original is kept in %1)").arg(QFile::decodeName(_backup));
        }
        _backup.clear();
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
        restored = ::fstat(backup, &info) == 0 && copy_content(backup, _fd) && ::ftruncate(_fd, info.st_size) == 0
                   && ::fsync(_fd) == 0;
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
}
