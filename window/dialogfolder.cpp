/*
 * Judges by path whether a place lies in a kernel pseudo file system, and picks dialog folders
 * from that answer. Each public function goes through the same test, which keeps no state and asks
 * the disk afresh on every call.
 */
#include "window/dialogfolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool under_pseudo_root(const QString &absolute)
{
    for (const char *root : {"/proc", "/sys", "/dev"}) {
        const QLatin1String prefix(root);
        // The added slash keeps the match to whole names: /dev/shm is caught, /development is not.
        if (absolute == prefix || absolute.startsWith(prefix + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

bool DialogFolder::is_pseudo_file_system(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    if (under_pseudo_root(absolute))
        return true;
    // A link elsewhere may lead there (/dev/fd is /proc/self/fd).
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // The resolved path is empty when nothing exists there, so a file yet to be created is judged
    // by its written path alone.
    return !resolved.isEmpty() && under_pseudo_root(resolved);
}

QString DialogFolder::usable_folder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || is_pseudo_file_system(folder))
        return QString();
    return folder;
}

QString DialogFolder::safe_start(const QString &start, bool namesFile, const QString &fallback)
{
    if (!start.isEmpty() && QDir::isAbsolutePath(start) && !is_pseudo_file_system(start))
        return start;
    if (!namesFile || start.isEmpty())
        return fallback;
    // With fallback /home/u, a start of /proc/self/a.txt becomes /home/u/a.txt.
    return QDir(fallback).filePath(QFileInfo(start).fileName());
}

QString DialogFolder::fallback_folder()
{
    const QString working = QDir::currentPath();
    return is_pseudo_file_system(working) ? QDir::homePath() : working;
}
