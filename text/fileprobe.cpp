#include "text/fileprobe.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file of this mode is no text file to open; empty for a regular file.
QString not_regular_reason(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("Is a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("Not a regular file (a FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("Not a regular file (a character device)");
    if (S_ISBLK(mode))
        return QStringLiteral("Not a regular file (a block device)");
    if (S_ISSOCK(mode))
        return QStringLiteral("Not a regular file (a socket)");
    return QStringLiteral("Not a regular file");
}
#endif

} // namespace

PathState FileProbe::probe(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) == 0) {
        const QString reason = not_regular_reason(info.st_mode);
        return reason.isEmpty() ? PathState{PathState::Regular, {}} : PathState{PathState::Other, reason};
    }
    const int error = errno;
    if (error == ENOENT) {
        // A link whose target is missing is something, not a free name: saving there
        // would create the target somewhere the user did not name.
        if (::lstat(name.constData(), &info) == 0)
            return {PathState::Other, QStringLiteral("A symbolic link to a missing file")};
        return {PathState::Missing, {}};
    }
    return {PathState::Unknown, system_reason(error)};
#else
    const QFileInfo info(path);
    if (info.isFile())
        return {PathState::Regular, {}};
    if (info.isDir())
        return {PathState::Other, QStringLiteral("Is a directory")};
    if (info.exists() || info.isSymLink())
        return {PathState::Other, QStringLiteral("Not a regular file")};
    return {PathState::Missing, {}};
#endif
}

bool FileProbe::open_regular(QFile &file, const QString &path, QString *reason)
{
    const PathState state = probe(path);
    if (state.kind == PathState::Missing) {
        *reason = QStringLiteral("No such file or directory");
        return false;
    }
    if (state.kind != PathState::Regular) {
        *reason = state.reason;
        return false;
    }
#ifdef Q_OS_UNIX
    // O_NONBLOCK: should a FIFO have taken the file's place since the check, the open
    // returns at once instead of waiting for a writer; fstat then tells what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = system_reason(errno);
        return false;
    }
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        *reason = known ? not_regular_reason(info.st_mode) : system_reason(errno);
        ::close(fd);
        return false;
    }
    // Reads of a regular file do not block anyway; the flag goes for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    return true;
#endif
}

bool FileProbe::nameable(const QByteArray &localName)
{
    return QFile::encodeName(QFile::decodeName(localName)) == localName;
}
