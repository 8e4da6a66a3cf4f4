#pragma once

#include "text/diskstamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

// What a journal says about the document it keeps: where its text came from and how Save
// would write it. path is empty for an untitled document; stamp is the file as the
// document read it, and base_chars the length of the text read from it (-1 when the
// journal starts with a copy of the text instead).
struct JournalHeader {
    QString id;
    QString path;
    DiskStamp stamp;
    QString codec;
    QString mode;
    QString line_end;   // "lf", "crlf" or "cr"
    qint64 base_chars = -1;
    qint64 started_ms = 0;   // since the epoch
};

// A document rebuilt from its journal.
struct RecoveredDocument {
    bool ok = false;          // text holds the document as the whole records left it
    QString file;             // the journal's path
    JournalHeader header;
    QString text;             // lines separated by LF
    bool damaged = false;     // a record was torn or did not match its checksum: what came before it is in text
    bool source_changed = false;   // the file named in the header is not the one read any more
    QString problem;          // why it is not ok, or what is wrong with it
    qint64 last_edit_ms = 0;
    qint64 inserted = 0;      // characters put in and taken out by the edits
    qint64 removed = 0;
    int edits = 0;
};

// The recovery journal of one unsaved document: a file of its own, append-only, in a folder
// of the user's own (mode 0700; the files 0600). The first record is the header; then
// either a copy of the whole text or nothing (the base is then the source file as read),
// then one record per edit (position, characters removed, text inserted, the document's
// length after). Every record is framed by its length and a CRC-32, so a tail torn by a
// crash or a power cut is found and everything before it is recovered.
//
// Records are buffered by the caller's thread and appended and synced by a writer thread
// of the journal's own when flush() is called: the caller never waits on the disk. The
// writer holds a lock on the file while it is open, so a scan by another running window
// leaves a journal in use alone; the lock goes with the process, even when it is killed.
class RecoveryJournal {
public:
    // Nothing is written until the first flush; the file is created then.
    RecoveryJournal(const QString &folder, const JournalHeader &header);
    // Writes what is buffered, waits for the writer and closes the file; the file stays.
    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal &) = delete;
    RecoveryJournal &operator=(const RecoveryJournal &) = delete;

    const JournalHeader &header() const { return _header; }
    QString file_path() const;
    // The base text is this copy (a document without a file to read it from again). The
    // string is shared, not copied: the writer thread frames and writes it.
    void add_copy(const QString &text);
    void add_copy(QStringView text) { add_copy(text.toString()); }
    // text: what the edit inserted; length_after: the document's length after it, a check.
    void add_edit(qint64 position, qint64 removed, QStringView inserted, qint64 length_after);
    // Starts the journal again from a copy of the whole text, in a new file that takes the
    // old one's place once it is complete and synced. The string is shared, as in add_copy.
    void restart_with_copy(const QString &text);
    int buffered_records() const { return _buffered_records; }
    // Bytes of edits written or buffered since the last copy (or since the start).
    qint64 edit_bytes() const { return _edit_bytes; }
    // Hands the buffered records to the writer, which appends and syncs them.
    void flush();
    // Flushes and waits until the writer has written and synced everything (tests, exit).
    void wait_written();
    // Stops the writer and deletes the file: the document no longer needs it.
    void remove();
    // The writer's last failure, or empty.
    QString error() const;

    // The folder the journals go into: the application's local data folder + "/recovery".
    static QString default_folder();
    // Makes the folder (0700) when missing; true when it is a folder of the user's own, not
    // a link, closed to others. Otherwise false with the reason.
    static bool prepare_folder(const QString &folder, QString *error);
    // Rebuilds the document of one journal file. A file that is a link, not the user's or
    // open to others is not read (problem says why).
    static RecoveredDocument read(const QString &file);
    // Every journal in the folder not in use by a running window, rebuilt; ones that could
    // not be read have ok false and a problem. Nothing when the folder is not the user's.
    static QList<RecoveredDocument> scan(const QString &folder);
    // The serialised record of each kind, for tests that damage a journal on purpose.
    static constexpr char Magic[] = "QMRJ001\n";

private:
    struct Writer;
    // Framed records, then a copy of the text the writer frames itself (when with_copy).
    struct Piece {
        QByteArray records;
        QString copy;
        qint64 copy_ms = 0;
        bool with_copy = false;
    };
    void _append(char kind, const QByteArray &payload);

    JournalHeader _header;
    QString _folder;
    QList<Piece> _pieces;   // buffered before _buffer
    QByteArray _buffer;
    int _buffered_records = 0;
    qint64 _edit_bytes = 0;
    std::unique_ptr<Writer> _writer;
};
