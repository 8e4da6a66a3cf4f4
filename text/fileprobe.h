#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// What a path names, found without opening it (symbolic links followed).
struct PathState {
    enum Kind {
        Regular,   // a regular file
        Missing,   // nothing exists there: the path names a file to be
        Other,     // something that is not a regular file (folder, FIFO, device, socket, dead link)
        Unknown,   // the system cannot tell (no search permission, a loop of links, ...)
    };
    Kind kind = Unknown;
    QString reason;   // for Other and Unknown: why it is no file to open, readable
};

// Checks on paths before they are opened, so that opening a FIFO, a device or a path
// the system cannot name never blocks or reads without end.
class FileProbe {
public:
    // A regular file that reports no size is made up by the system as it is read
    // (/proc, /sys); some never end (/proc/self/pagemap), so a read of one stops here.
    static constexpr qint64 UnsizedFileLimit = qint64(64) << 20;

    static PathState probe(const QString &path);

    // Opens path for reading only when it is a regular file. The check is made on the
    // path first and again on the opened file, and the open itself never waits for a
    // writer, so a FIFO put in the file's place meanwhile cannot block it.
    static bool open_regular(QFile &file, const QString &path, QString *reason);

    // True when these bytes of a file name come back unchanged through the program's
    // QString form of names; a name that does not (Latin-1 bytes under a UTF-8 system)
    // cannot be opened or saved by that QString.
    static bool nameable(const QByteArray &localName);
};
