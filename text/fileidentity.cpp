/*
 * Reads a file's owner, group, mode, link count and extended attributes, and puts all but the link
 * count on another file through its open descriptor. The order is to read by path, apply to the
 * new file, then restore after the last write. Both setters share one helper for attributes that
 * differ and deal with the mode after it. Attributes are handled on Linux alone, and outside Unix
 * the setters change nothing and return true.
 */
#include "text/fileidentity.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Reads errno, so it must run straight after the failing call, before another call can overwrite
// it.
QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

#ifdef Q_OS_LINUX
// Names in a list as listxattr gives it: each ends in a NUL.
QList<QByteArray> split_names(const QByteArray &list)
{
    QList<QByteArray> names;
    // A list of "user.a" and "user.b", each with its NUL, splits into three parts, the last one
    // empty; dropping empty parts leaves the two names.
    for (const QByteArray &name : list.split('\0')) {
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// The list of attribute names of a path or (path empty) of fd; empty where the file
// system has none.
bool attribute_names(const QByteArray &path, int fd, QList<QByteArray> *names)
{
    for (;;) {
        const ssize_t size = path.isEmpty() ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.constData(), nullptr, 0);
        // ENOTSUP counts as success and leaves names as the caller passed it, which is empty in
        // both callers; other errors fail.
        if (size < 0)
            return errno == ENOTSUP;
        QByteArray list(size, '\0');
        const ssize_t got = path.isEmpty() ? ::flistxattr(fd, list.data(), list.size())
                                           : ::listxattr(path.constData(), list.data(), list.size());
        if (got >= 0) {
            list.truncate(got);
            *names = split_names(list);
            return true;
        }
        if (errno != ERANGE)   // ERANGE: the list grew meanwhile
            return false;
    }
}

// Asks for the size, then the bytes, and starts over if the value outgrew the buffer in between.
// An attribute that is gone gives false, with errno left for the caller.
bool attribute_value(const QByteArray &path, int fd, const QByteArray &name, QByteArray *value)
{
    for (;;) {
        const ssize_t size = path.isEmpty() ? ::fgetxattr(fd, name.constData(), nullptr, 0)
                                            : ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray bytes(size, '\0');
        const ssize_t got = path.isEmpty() ? ::fgetxattr(fd, name.constData(), bytes.data(), bytes.size())
                                           : ::getxattr(path.constData(), name.constData(), bytes.data(),
                                                        bytes.size());
        if (got >= 0) {
            bytes.truncate(got);
            *value = bytes;
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}
#endif

} // namespace

bool FileIdentity::read(const QString &path, FileIdentity *identity, QString *reason)
{
    *identity = FileIdentity();
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        // A missing file is a success with exists still false, so check exists before applying the
        // identity: its owner, group and mode are 0. An empty path ends here too, so the helpers
        // below, which take an empty path to mean fd, are not called with fd -1.
        if (errno == ENOENT)
            return true;
        *reason = system_reason();
        return false;
    }
    identity->exists = true;
    identity->owner = info.st_uid;
    identity->group = info.st_gid;
    // The file type bits go: a regular file's 0104755 becomes 04755, the form that fchmod takes
    // and apply_to compares.
    identity->mode = info.st_mode & 07777;
    identity->links = unsigned(info.st_nlink);
#ifdef Q_OS_LINUX
    QList<QByteArray> names;
    if (!attribute_names(name, -1, &names)) {
        *reason = system_reason();
        return false;
    }
    for (const QByteArray &attribute : names) {
        QByteArray value;
        if (!attribute_value(name, -1, attribute, &value)) {
            *reason = system_reason();
            return false;
        }
        identity->attributes.append({attribute, value});
    }
#endif
    return true;
#else
    identity->exists = QFile::exists(path);
    identity->links = identity->exists ? 1 : 0;
    Q_UNUSED(reason);
    return true;
#endif
}

bool FileIdentity::apply_to(int fd, QString *reason) const
{
#ifdef Q_OS_UNIX
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        *reason = system_reason();
        return false;
    }
    // Only what differs is changed: a user saving their own file never needs the
    // privilege that giving a file away takes.
    if ((now.st_uid != owner || now.st_gid != group) && ::fchown(fd, owner, group) != 0) {
        *reason = system_reason();
        return false;
    }
#ifdef Q_OS_LINUX
    QList<QByteArray> present;
    if (!attribute_names(QByteArray(), fd, &present)) {
        *reason = system_reason();
        return false;
    }
    // With a and b in the identity and a and c on fd, c is removed here and b is added by the
    // helper below.
    for (const QByteArray &name : present) {
        bool kept = false;
        for (const auto &attribute : attributes)
            kept = kept || attribute.first == name;
        if (!kept && ::fremovexattr(fd, name.constData()) != 0) {
            *reason = system_reason();
            return false;
        }
    }
    if (!_set_differing_attributes(fd, reason))
        return false;
#endif
    // Last: fchown cleared the set-ID bits, and the ACL set the permission bits.
    if (::fchmod(fd, mode) != 0) {
        *reason = system_reason();
        return false;
    }
    // fchmod can succeed and yet drop the set-group-ID bit when the caller is not in the file's
    // group, so the result is read back and compared.
    if (::fstat(fd, &now) != 0 || now.st_uid != owner || now.st_gid != group || (now.st_mode & 07777) != mode) {
        *reason = QStringLiteral("The new file could not be given the owner, group and mode of the old one");
        return false;
    }
    return true;
#else
    Q_UNUSED(fd);
    Q_UNUSED(reason);
    return true;
#endif
}

bool FileIdentity::_set_differing_attributes(int fd, QString *reason) const
{
#ifdef Q_OS_LINUX
    for (const auto &attribute : attributes) {
        QByteArray value;
        // A value that cannot be read, such as one fd lacks, counts as different; the flags of 0
        // below let the call create or replace.
        if (attribute_value(QByteArray(), fd, attribute.first, &value) && value == attribute.second)
            continue;
        if (::fsetxattr(fd, attribute.first.constData(), attribute.second.constData(),
                        size_t(attribute.second.size()), 0) != 0) {
            *reason = system_reason();
            return false;
        }
    }
#else
    Q_UNUSED(fd);
    Q_UNUSED(reason);
#endif
    return true;
}

bool FileIdentity::restore_after_write(int fd, QString *reason) const
{
#ifdef Q_OS_UNIX
#ifdef Q_OS_LINUX
    if (!_set_differing_attributes(fd, reason))
        return false;
#endif
    // After the attributes: setting a capability may clear the set-ID bits again.
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        *reason = system_reason();
        return false;
    }
    // If a write cut 04755 to 0755, the modes differ here and the full one is set again.
    if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        *reason = system_reason();
        return false;
    }
    return true;
#else
    Q_UNUSED(fd);
    Q_UNUSED(reason);
    return true;
#endif
}
