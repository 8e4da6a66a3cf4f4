#pragma once

#include <QString>
#include <QtGlobal>

// What a file on disk was when a document read it or last wrote it: which file (device
// and inode), how long, and when it was last written, to the nanosecond. Taking one is a
// single stat, so a document of any size can be checked against its file at every
// focus change without reading it. Another program that rewrites, appends to, truncates,
// deletes or renames a file over it changes at least one of these.
struct DiskStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified_seconds = 0;
    qint64 modified_nanoseconds = 0;

    // The stamp of the file at path now (links followed); one that does not exist when
    // nothing is there or the file cannot be looked at.
    static DiskStamp read(const QString &path);

    // The same file, whatever happened to its content.
    bool same_file(const DiskStamp &other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
    // True when the file now (this) is not the one that was stamped (before).
    bool changed_since(const DiskStamp &before) const { return !(*this == before); }

    bool operator==(const DiskStamp &) const = default;
};
