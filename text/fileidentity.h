#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// What makes a file the file it is besides its bytes: owner, group, the full mode
// (set-user-ID, set-group-ID and sticky bits included), the number of names it has, and
// its extended attributes, which on Linux also hold its ACL ("system.posix_acl_access").
// A save that puts a new file in the old one's place carries all of it over first.
struct FileIdentity {
    bool exists = false;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;     // permission and special bits (07777)
    unsigned links = 0;    // hard links: above 1, a new file would split the names
    QList<QPair<QByteArray, QByteArray>> attributes;   // name, value

    // The identity of the file at path (links followed); a missing file gives one that
    // does not exist. False with a reason when the file's identity cannot be read.
    static bool read(const QString &path, FileIdentity *identity, QString *reason);

    // Gives the open file fd this identity: owner and group, the attributes (and only
    // these: inherited ones the original lacks go), then the mode. False with the
    // system's reason when any of it cannot be given, for instance ownership that only
    // root may give; fd is then to be thrown away.
    bool apply_to(int fd, QString *reason) const;

    // Gives fd back what a write to it takes away: the kernel clears the set-ID bits of a
    // file written by a user without the privilege to keep them, and drops its
    // "security.capability" on any write. Only what differs is set again, so an owner
    // with nothing lost needs no privilege. Called after the last write.
    bool restore_after_write(int fd, QString *reason) const;

private:
    // Sets on fd each of the attributes whose value there differs (Linux).
    bool _set_differing_attributes(int fd, QString *reason) const;
};
