/*
 * Fills a stamp from one look at the path, by stat on Unix and through QFileInfo elsewhere; an
 * early return hands back the default stamp, whose exists is false.
 */
#include "text/diskstamp.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

DiskStamp DiskStamp::read(const QString &path)
{
    DiskStamp stamp;
    if (path.isEmpty())
        return stamp;
#ifdef Q_OS_UNIX
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modified_seconds = qint64(info.st_mtim.tv_sec);
    stamp.modified_nanoseconds = qint64(info.st_mtim.tv_nsec);
#else
    // No inode here: the file's modification time in milliseconds and its size.
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    const qint64 ms = info.lastModified().toMSecsSinceEpoch();
    stamp.modified_seconds = ms / 1000;
    // The milliseconds left over from the whole seconds, as nanoseconds: 1234 ms gives 1 second
    // and 234000000 here.
    stamp.modified_nanoseconds = (ms % 1000) * 1000000;
#endif
    return stamp;
}
