#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A complete copy of a file's original that a save rewriting the file in place keeps
// beside it ("{name}.quillmire-backup-XXXXXX") until the new content is on disk. One
// that is still there was left by a save that did not finish: the file may be torn, and
// the copy is then the only whole original.
struct BackupCopy {
    QString path;             // the copy
    QDateTime written;        // when the copy was made
    bool matches_file = false;   // the file's bytes are the copy's: nothing to restore

    // The copies beside file (a symbolic link's target) that a save of this user left:
    // of the exact name form, regular files of this user with no other name, and held
    // by no save still running (a running save keeps its copy locked). Oldest first.
    static QList<BackupCopy> find_beside(const QString &file);

    // Puts the copy's bytes back into file as Save writes (the file keeps what makes it
    // the file it is), then removes the copy. False with a readable reason.
    static bool restore(const QString &file, const QString &copy, QString *error);
    // Removes a copy no longer needed. False with a readable reason.
    static bool remove(const QString &copy, QString *error);

    // Whether fileName has the form of a copy of the file named of.
    static bool is_copy_name(const QString &fileName, const QString &of);
};
