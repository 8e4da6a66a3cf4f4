#pragma once

#include "text/fileidentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QSaveFile;

struct WriteResult {
    bool ok = false;
    QString error;   // readable description of the failure, with the system's reason
};

// Replaces a file's whole content so that a failure at any point leaves the old file
// exactly as it was, and the file stays the file it was: same owner, group, mode
// (set-ID bits included), ACL, extended attributes and hard links. A symbolic link keeps
// pointing where it did (its target is what gets replaced); a missing file is created.
//
// Normally the bytes go to a temporary file beside the target, which is given the
// target's identity and then takes its place in one rename. Where that would change the
// file (it has other hard links, or its owner cannot be given to a new file), the file
// is rewritten in place instead, with a complete copy of the original kept beside it
// first: any failure copies the original back, success removes the copy. So is a file
// the user may write in a folder that takes no new file; its copy is then kept in the
// user's cache or temporary folder. The mode and attributes a write clears (set-ID bits,
// capabilities) are given back after the last write; the folder is synced after the
// rename.
//
// The content may come in several pieces: open(), write_chunk() as often as needed,
// then commit(). A writer destroyed before commit() leaves the old file as it was.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString &path);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    bool open();
    bool write_chunk(QByteArrayView bytes);
    bool commit();
    void cancel();
    QString error() const { return _error; }
    // True once open() chose to rewrite the file in place.
    bool in_place() const { return _in_place; }

    static WriteResult write(const QString &path, QByteArrayView bytes);

    // The temporary files of saves, named ".{name}.quillmire-save-XXXXXX". One left by a
    // save that was killed is removed by a later save into the same folder, but only when
    // it has that exact form, belongs to this user, has no other name and has not changed
    // for a minute: a file of the user's own can never match all of that.
    static bool is_temporary_name(const QString &fileName);
    // The file a save of path replaces: a symbolic link's final target (a link to a file
    // to be makes that file where it points), or path itself. Whoever writes a file the
    // user named goes through this, so a link stays a link.
    static QString replaced_file(const QString &path);
    static QString backup_marker() { return QStringLiteral(".quillmire-backup-"); }

private:
    enum class Mode { Closed, Atomic, InPlace, Failed };
    bool _fail(const QString &reason);
    bool _abandon(const QString &reason);   // _fail, then cancel
    bool _open_atomic();
    bool _open_in_place();
    bool _commit_atomic();
    bool _commit_in_place();
    bool _make_backup();
    void _drop_backup();
    bool _restore_original();
    void _discard_temporary();
    void _remove_leftovers() const;

    QString _path;        // as given, for messages
    QString _target;      // the file that gets replaced: links resolved
    QString _folder;
    Mode _mode = Mode::Closed;
    FileIdentity _identity;
    QString _error;
    int _fd = -1;
    bool _unnamed = false;    // an O_TMPFILE file, named only at commit
    QByteArray _temporary;    // named temporary file
    QByteArray _backup;       // copy of the original (in place)
    int _backup_fd = -1;      // open, and locked, while the save runs
    QString _folder_refused;  // why the folder took no new file, when it did not
    qint64 _written = 0;
    bool _in_place = false;
    std::unique_ptr<QSaveFile> _plain;   // systems without the POSIX calls
};
