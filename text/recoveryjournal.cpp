/*
 * Keeps unsaved text in an append-only file and rebuilds the document from it. Calls on the
 * journal frame records into _buffer and _pieces on the caller's thread; flush() turns them into
 * tasks, which Writer performs in order on its own thread, owning the file descriptor. The queue,
 * the busy flag and the last error are shared under Writer's lock. Reading goes the other way:
 * scan() passes over locked journals and gives the rest to read(), which checks the file and
 * header, finds a base text and lets replay_records() apply copies and edits in file order. The
 * header must therefore come first, and an edit needs a base before it.
 */
#include "text/recoveryjournal.h"

#include "text/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr char KindHeader = 'H';
constexpr char KindCopy = 'C';
constexpr char KindEdit = 'E';
// Both numbers cover the frame's contents but not the frame itself: a record whose length says 11
// takes 19 bytes in the file.
constexpr qsizetype FrameBytes = 8;   // length and CRC-32, each 32 bits
// Leaves out the terminating zero of the literal, which is not written to the file.
constexpr qsizetype MagicBytes = sizeof(RecoveryJournal::Magic) - 1;
// A record longer than this is taken for damage, not read.
constexpr quint32 MaxRecordBytes = 0x7fff0000u;

// The running value starts from zlib's own initial CRC, so the result equals the one write_copy()
// builds up slice by slice.
quint32 crc_of(QByteArrayView bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GB at a time; a record is shorter.
    return quint32(crc32(crc, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())));
}

// Numbers are stored in the machine's own byte order, and take() reads them back the same way.
// Changing one side alone makes existing journals unreadable.
void put_u32(QByteArray &out, quint32 value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void put_i64(QByteArray &out, qint64 value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Stores the UTF-16 units as they are in memory, two bytes each, with no length of its own: the
// text runs to the end of its record, so it has to be the last field.
void put_text(QByteArray &out, QStringView text)
{
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

// Reads one value and moves the view past it. When too few bytes are left, neither the view nor
// the value changes, so calls can be chained with && and the first short field ends the chain. The
// bytes are copied because a field may lie at an unaligned address.
template <typename T>
bool take(QByteArrayView &in, T *value)
{
    if (in.size() < qsizetype(sizeof(T)))
        return false;
    std::memcpy(value, in.data(), sizeof(T));
    in = in.sliced(sizeof(T));
    return true;
}

// Makes a copy, so the text outlives the file's bytes. An odd last byte is dropped: 7 bytes give 3
// characters.
QString text_of(QByteArrayView bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.data()), bytes.size() / 2);
}

// Has to run before any cleanup such as close() or unlink(), which may overwrite errno.
QString errno_text()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Syncing a file does not by itself make its name durable. After a file is created or renamed, its
// folder is synced too, so that the entry survives a power cut.
bool sync_folder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A file or folder of this user's only: not a link, owned by the user, nothing for others.
QString not_private_reason(const struct stat &st)
{
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    // Any permission bit for group or others is enough to refuse: 0640 leaves 040 after the mask,
    // while 0600 leaves nothing.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("others may read or change it");
    return QString();
}

QJsonObject header_json(const JournalHeader &h)
{
    QJsonObject o;
    o[QStringLiteral("id")] = h.id;
    o[QStringLiteral("path")] = h.path;
    o[QStringLiteral("exists")] = h.stamp.exists;
    // The 64-bit numbers go in as strings, since a JSON number held as a double is exact only up
    // to 53 bits and a large inode or time could come back changed.
    o[QStringLiteral("device")] = QString::number(h.stamp.device);
    o[QStringLiteral("inode")] = QString::number(h.stamp.inode);
    o[QStringLiteral("size")] = QString::number(h.stamp.size);
    o[QStringLiteral("mtime_s")] = QString::number(h.stamp.modified_seconds);
    o[QStringLiteral("mtime_ns")] = QString::number(h.stamp.modified_nanoseconds);
    o[QStringLiteral("codec")] = h.codec;
    o[QStringLiteral("mode")] = h.mode;
    o[QStringLiteral("line_end")] = h.line_end;
    o[QStringLiteral("base_chars")] = QString::number(h.base_chars);
    o[QStringLiteral("started_ms")] = QString::number(h.started_ms);
    return o;
}

// Reports no errors: a key that is absent or of another type gives an empty string, false or 0.
// The keys must match those of header_json().
JournalHeader header_from(const QJsonObject &o)
{
    JournalHeader h;
    h.id = o[QStringLiteral("id")].toString();
    h.path = o[QStringLiteral("path")].toString();
    h.stamp.exists = o[QStringLiteral("exists")].toBool();
    h.stamp.device = o[QStringLiteral("device")].toString().toULongLong();
    h.stamp.inode = o[QStringLiteral("inode")].toString().toULongLong();
    h.stamp.size = o[QStringLiteral("size")].toString().toLongLong();
    h.stamp.modified_seconds = o[QStringLiteral("mtime_s")].toString().toLongLong();
    h.stamp.modified_nanoseconds = o[QStringLiteral("mtime_ns")].toString().toLongLong();
    h.codec = o[QStringLiteral("codec")].toString();
    h.mode = o[QStringLiteral("mode")].toString();
    h.line_end = o[QStringLiteral("line_end")].toString();
    h.base_chars = o[QStringLiteral("base_chars")].toString().toLongLong();
    h.started_ms = o[QStringLiteral("started_ms")].toString().toLongLong();
    return h;
}

} // namespace

// The thread that owns the journal's file: it appends what it is handed and syncs after
// each batch, writes a replacement beside the file and renames it over, or removes it.
struct RecoveryJournal::Writer {
    // Append creates the file when none is open. Replace builds a complete new file first. Remove
    // acts on a file this writer has open and otherwise does nothing.
    enum class Job { Append, Replace, Remove };
    struct Task {
        Job job;
        QByteArray bytes;
        QString copy;   // framed and written after bytes, when with_copy
        qint64 copy_ms = 0;
        bool with_copy = false;
    };

    QString path;
    QString folder;
    // Guards tasks, busy, stopping and error. fd needs no lock: while the thread runs, only
    // perform() on that thread uses it, and the destructor touches it after the join.
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Task> tasks;
    bool busy = false;
    bool stopping = false;
    QString error;
    int fd = -1;
    std::thread thread;

    // Without a thread (memory or threads ran out) every task is done as it is handed
    // over: slower for the window, but the journal is still kept.
    Writer(QString file, QString dir) : path(std::move(file)), folder(std::move(dir))
    {
        try {
            // Started in the constructor's body, when the members run() uses have all been
            // initialised.
            thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
        }
    }
    // Setting stopping does not discard work: run() empties the queue before it returns. The
    // descriptor is closed after the join, since a remaining task may still write to it, and
    // closing it gives up the file lock.
    ~Writer()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    void push(Task task)
    {
        if (!thread.joinable()) {
            // Without a thread nobody else touches the state, so the task runs here and its error
            // is stored without the lock.
            const QString failed = perform(task);
            if (!failed.isEmpty())
                error = failed;
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            tasks.push_back(std::move(task));
        }
        wake.notify_all();
    }
    void wait_idle()
    {
        std::unique_lock<std::mutex> hold(lock);
        // An empty queue is not enough, because the last task may have been taken out and still be
        // writing; busy covers that time.
        idle.wait(hold, [this] { return tasks.empty() && !busy; });
    }
    void run()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> hold(lock);
                // The condition is checked again after each wake-up, and tasks pushed before the
                // wait began are seen at once.
                wake.wait(hold, [this] { return stopping || !tasks.empty(); });
                if (tasks.empty()) {
                    idle.notify_all();
                    return;
                }
                task = std::move(tasks.front());
                tasks.pop_front();
                // Set under the same lock that took the task out, so wait_idle() can never see an
                // empty queue and an idle writer while this task is still to be done.
                busy = true;
            }
            // Runs without the lock, so push() and error() do not wait for the disk.
            QString failed = perform(task);
            {
                std::lock_guard<std::mutex> hold(lock);
                // A later success leaves the earlier error in place.
                if (!failed.isEmpty())
                    error = failed;
                busy = false;
            }
            idle.notify_all();
        }
    }
    // A new file of the user's own at name, locked, with the magic written.
    int create(const QString &name, QString *failed)
    {
        // O_EXCL makes an existing file or link at this name a failure instead of writing into it.
        // The lock is taken before the first byte, and the mode gives others no access, which
        // read() insists on.
        const int file = ::open(QFile::encodeName(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
        if (file < 0) {
            *failed = QStringLiteral("%1: %2").arg(name, errno_text());
            return -1;
        }
        ::flock(file, LOCK_EX | LOCK_NB);
        if (!write_all(file, QByteArrayView(Magic, MagicBytes))) {
            *failed = QStringLiteral("%1: %2").arg(name, errno_text());
            ::close(file);
            ::unlink(QFile::encodeName(name).constData());
            return -1;
        }
        return file;
    }
    // A write may take only part of the bytes: if 60 of 100 are written, the next round starts at
    // the remaining 40. An interrupted call is repeated; any other failure leaves errno for the
    // caller's message.
    static bool write_all(int file, QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const ssize_t written = ::write(file, bytes.data(), size_t(bytes.size()));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            bytes = bytes.sliced(written);
        }
        return true;
    }
    // The copy record: its frame needs the CRC of all of it, so the text is read twice,
    // here on the writer's thread, and written from the string itself in slices.
    static bool write_copy(int file, qint64 when, const QString &text)
    {
        const QByteArrayView bytes(reinterpret_cast<const char *>(text.utf16()),
                                   text.size() * qsizetype(sizeof(char16_t)));
        // One byte for the kind, eight for the time and two for each UTF-16 unit: a copy of 10
        // units has length 29 and takes 37 bytes with its frame.
        const qint64 length = 1 + qint64(sizeof when) + bytes.size();
        if (length > qint64(MaxRecordBytes)) {
            // No system call failed here, so errno is set by hand for the message perform() builds
            // from it.
            errno = EFBIG;
            return false;
        }
        QByteArray head;
        head.append(KindCopy);
        put_i64(head, when);
        uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(head.constData()), uInt(head.size()));
        // Slices of 8 MiB keep each length within zlib's 32-bit argument and avoid a second full
        // copy of the text: 20 MiB are handled as 8, 8 and 4.
        constexpr qsizetype Slice = 8 << 20;
        for (qsizetype at = 0; at < bytes.size(); at += Slice) {
            const QByteArrayView part = bytes.sliced(at, qMin(Slice, bytes.size() - at));
            crc = crc32(crc, reinterpret_cast<const Bytef *>(part.data()), uInt(part.size()));
        }
        QByteArray frame;
        put_u32(frame, quint32(length));
        put_u32(frame, quint32(crc));
        if (!write_all(file, frame + head))
            return false;
        for (qsizetype at = 0; at < bytes.size(); at += Slice)
            if (!write_all(file, bytes.sliced(at, qMin(Slice, bytes.size() - at))))
                return false;
        return true;
    }
    // The framed records come before the copy. In a replacement they hold the header, which has to
    // be the first record of the file.
    static bool write_task(int file, const Task &task)
    {
        return write_all(file, task.bytes) && (!task.with_copy || write_copy(file, task.copy_ms, task.copy));
    }
    // Returns an empty string on success, otherwise the file's name and the reason.
    QString perform(const Task &task)
    {
        QString failed;
        switch (task.job) {
        case Job::Remove:
            if (fd >= 0) {
                ::unlink(QFile::encodeName(path).constData());
                ::close(fd);
                fd = -1;
            }
            return failed;
        case Job::Append:
            if (fd < 0) {
                // The first append creates the file, as does the first one after a removal. The
                // folder is synced then, because the name is new.
                fd = create(path, &failed);
                if (fd < 0)
                    return failed;
                sync_folder(folder);
            }
            if (!write_task(fd, task) || ::fdatasync(fd) != 0)
                failed = QStringLiteral("%1: %2").arg(path, errno_text());
            return failed;
        case Job::Replace: {
            // This name does not end in .journal, so scan() does not list a half-written
            // replacement. A leftover one is unlinked first, as create() refuses an existing name.
            const QString fresh = path + QStringLiteral(".new");
            ::unlink(QFile::encodeName(fresh).constData());
            const int next = create(fresh, &failed);
            if (next < 0)
                return failed;
            // The order matters: the new contents are synced before the rename, so a power cut
            // leaves either the old journal or a complete new one. On failure fd still refers to
            // the old journal.
            if (!write_task(next, task) || ::fdatasync(next) != 0
                || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
                failed = QStringLiteral("%1: %2").arg(fresh, errno_text());
                ::close(next);
                ::unlink(QFile::encodeName(fresh).constData());
                return failed;
            }
            sync_folder(folder);
            if (fd >= 0)
                ::close(fd);
            // The descriptor follows the file through the rename, so later appends go to the
            // journal's real name. The new file was locked before it took that name, which leaves
            // no moment when a scan finds it unlocked.
            fd = next;
            return failed;
        }
        }
        return failed;
    }
};

RecoveryJournal::RecoveryJournal(const QString &folder, const JournalHeader &header)
    : _header(header), _folder(folder)
{
    if (_header.started_ms == 0)
        _header.started_ms = QDateTime::currentMSecsSinceEpoch();
    // Buffered in the constructor so that it precedes anything the caller can add.
    _append(KindHeader, QJsonDocument(header_json(_header)).toJson(QJsonDocument::Compact));
}

// A journal that was never flushed has no writer and ends here without creating a file.
RecoveryJournal::~RecoveryJournal()
{
    if (_writer)
        flush();
    // The writer's destructor lets it finish what it was handed, then joins it.
}

QString RecoveryJournal::file_path() const
{
    return QDir(_folder).filePath(_header.id + QStringLiteral(".journal"));
}

// The length and CRC both cover the kind byte and the payload, so a changed kind is detected as
// well. A payload of 10 bytes gives length 11.
void RecoveryJournal::_append(char kind, const QByteArray &payload)
{
    QByteArray body;
    body.reserve(1 + payload.size());
    body.append(kind);
    body.append(payload);
    put_u32(_buffer, quint32(body.size()));
    put_u32(_buffer, crc_of(body));
    _buffer.append(body);
    ++_buffered_records;
}

void RecoveryJournal::add_copy(const QString &text)
{
    // Closes the current run of records and puts the copy behind it. Edits added later go into the
    // emptied _buffer, which keeps the order of the file equal to the order of the calls.
    _pieces.append({std::exchange(_buffer, QByteArray()), text, QDateTime::currentMSecsSinceEpoch(), true});
    ++_buffered_records;
}

void RecoveryJournal::add_edit(qint64 position, qint64 removed, QStringView inserted, qint64 length_after)
{
    QByteArray payload;
    // The 32 bytes are the four 64-bit numbers ahead of the text. An edit inserting 2 characters
    // has a payload of 36 bytes and counts as 45 in _edit_bytes, with the kind and frame.
    payload.reserve(32 + inserted.size() * 2);
    put_i64(payload, QDateTime::currentMSecsSinceEpoch());
    put_i64(payload, position);
    put_i64(payload, removed);
    put_i64(payload, length_after);
    put_text(payload, inserted);
    _edit_bytes += FrameBytes + 1 + payload.size();
    _append(KindEdit, payload);
}

void RecoveryJournal::restart_with_copy(const QString &text)
{
    // Everything buffered is superseded by the copy.
    _pieces.clear();
    _buffer.clear();
    _buffered_records = 0;
    _edit_bytes = 0;
    // Tells read() to take its base from the copy and not from the source file.
    _header.base_chars = -1;
    _append(KindHeader, QJsonDocument(header_json(_header)).toJson(QJsonDocument::Compact));
    if (!_writer) {
        add_copy(text);   // the first flush creates the file with all of it
        return;
    }
    // Appends already queued still run first, on the old file, which this task then replaces.
    // Edits added after this call are appended to the new file.
    _writer->push({Writer::Job::Replace, std::exchange(_buffer, QByteArray()), text,
                   QDateTime::currentMSecsSinceEpoch(), true});
    _buffered_records = 0;
}

void RecoveryJournal::flush()
{
    // The loose records are newer than all the pieces, so they become the last one.
    if (!_buffer.isEmpty())
        _pieces.append({std::exchange(_buffer, QByteArray())});
    if (_pieces.isEmpty())
        return;
    // The thread, and with it the file, comes into being only once there is something to keep.
    if (!_writer)
        _writer = std::make_unique<Writer>(file_path(), _folder);
    for (Piece &piece : _pieces)
        _writer->push({Writer::Job::Append, std::move(piece.records), std::move(piece.copy), piece.copy_ms,
                       piece.with_copy});
    _pieces.clear();
    _buffered_records = 0;
}

// Returning means the queue is done, not that it succeeded; a failure is found through error().
void RecoveryJournal::wait_written()
{
    flush();
    if (_writer)
        _writer->wait_idle();
}

void RecoveryJournal::remove()
{
    _pieces.clear();
    _buffer.clear();
    _buffered_records = 0;
    if (_writer) {
        // Queued behind earlier appends, so none of them can create the file again afterwards. The
        // wait makes sure the removal has been attempted before this returns.
        _writer->push({Writer::Job::Remove, {}});
        _writer->wait_idle();
    }
}

QString RecoveryJournal::error() const
{
    if (!_writer)
        return QString();
    // The writer's thread may be storing a new error at this moment, so the string is copied under
    // the lock.
    std::lock_guard<std::mutex> hold(_writer->lock);
    return _writer->error;
}

QString RecoveryJournal::default_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/recovery");
}

// Uses lstat(), so a link in the folder's place is seen as a link and refused, even when it points
// to a folder of the user's.
bool RecoveryJournal::prepare_folder(const QString &folder, QString *error)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        QDir().mkpath(QFileInfo(folder).path());
        // Another process may create the folder between the check and this call. That is no
        // failure: the second lstat() fetches what is there now, and the checks below judge it.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("%1: %2").arg(folder, errno_text());
            return false;
        }
        if (::lstat(name.constData(), &st) != 0) {
            *error = QStringLiteral("%1: %2").arg(folder, errno_text());
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1: it is not a folder (or is a link)").arg(folder);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1: it belongs to another user").arg(folder);
        return false;
    }
    // A folder of ours that others may look into is closed again.
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        *error = QStringLiteral("%1: %2").arg(folder, errno_text());
        return false;
    }
    return true;
}

namespace {

// Applies the records after the header to text; stops at the first that does not fit.
bool replay_records(QByteArrayView records, RecoveredDocument &doc, bool have_base)
{
    while (!records.isEmpty()) {
        quint32 length = 0;
        quint32 crc = 0;
        // Reads ahead on a second view; records moves on once the whole record is known to be
        // present.
        QByteArrayView in = records;
        if (!take(in, &length) || !take(in, &crc) || length == 0 || length > MaxRecordBytes
            || in.size() < qsizetype(length)) {
            doc.damaged = true;
            doc.problem = QStringLiteral("the journal ends in the middle of a record");
            // Damage ends the replay but keeps the text built so far, provided there was a base.
            // Later records are not tried, since edits depend on the ones before them.
            return have_base;
        }
        QByteArrayView body = in.first(length);
        records = in.sliced(length);
        if (crc_of(body) != crc) {
            doc.damaged = true;
            doc.problem = QStringLiteral("a record of the journal is damaged");
            return have_base;
        }
        const char kind = body.at(0);
        body = body.sliced(1);
        qint64 when = 0;
        if (!take(body, &when)) {
            doc.damaged = true;
            doc.problem = QStringLiteral("a record of the journal is damaged");
            return have_base;
        }
        if (kind == KindCopy) {
            // A copy replaces whatever text was there, so it can serve as the first base or as a
            // new one.
            doc.text = text_of(body);
            have_base = true;
            doc.last_edit_ms = when;
        } else if (kind == KindEdit) {
            qint64 position = 0, removed = 0, after = 0;
            const bool framed = take(body, &position) && take(body, &removed) && take(body, &after);
            const QString inserted = text_of(body);
            // With a text of 6 characters, an edit at 2 that removes 3 and inserts 2 fits: 2 + 3
            // is within 6, and 6 - 3 + 2 must equal the stored length of 5. A different length
            // means the text is not the one the edit was made on.
            if (!framed || !have_base || position < 0 || removed < 0 || position + removed > doc.text.size()
                || doc.text.size() - removed + inserted.size() != after) {
                doc.damaged = true;
                doc.problem = QStringLiteral("an edit in the journal does not fit the text");
                return have_base;
            }
            doc.text.replace(position, removed, inserted);
            doc.inserted += inserted.size();
            doc.removed += removed;
            ++doc.edits;
            doc.last_edit_ms = when;
        }
        // A record of a kind this version does not know is passed over.
    }
    return have_base;
}

} // namespace

RecoveredDocument RecoveryJournal::read(const QString &file)
{
    RecoveredDocument doc;
    doc.file = file;
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from hanging on a
    // named pipe.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        doc.problem = errno == ELOOP ? QStringLiteral("it is a link") : errno_text();
        return doc;
    }
    struct stat st {};
    // Checks the opened descriptor and not the path, so the file examined is the one read even if
    // the name is changed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        doc.problem = QStringLiteral("it is not a regular file");
        return doc;
    }
    if (const QString why = not_private_reason(st); !why.isEmpty()) {
        ::close(fd);
        doc.problem = why;
        return doc;
    }
    QFile in;
    QByteArray bytes;
    // QFile closes the descriptor once it has opened it; when it could not, the descriptor is
    // closed here. The bytes then stay empty and fail the test for the magic.
    if (in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        bytes = in.readAll();
    else
        ::close(fd);
    if (!bytes.startsWith(QByteArrayView(Magic, MagicBytes))) {
        doc.problem = QStringLiteral("it is not a recovery journal");
        return doc;
    }
    QByteArrayView rest = QByteArrayView(bytes).sliced(MagicBytes);
    quint32 length = 0;
    quint32 crc = 0;
    QByteArrayView head = rest;
    // The tests run from left to right: the length must fit the bytes present before the CRC is
    // computed over them, and a length of at least 1 makes the kind byte readable. Without a sound
    // header nothing is recovered, as the base is unknown.
    if (!take(head, &length) || !take(head, &crc) || length == 0 || head.size() < qsizetype(length)
        || crc_of(head.first(length)) != crc || head.at(0) != KindHeader) {
        doc.problem = QStringLiteral("its header is damaged");
        return doc;
    }
    const QJsonDocument json = QJsonDocument::fromJson(head.sliced(1, length - 1).toByteArray());
    doc.header = header_from(json.object());
    doc.last_edit_ms = doc.header.started_ms;
    QByteArrayView records = head.sliced(length);

    if (!doc.header.path.isEmpty())
        doc.source_changed = DiskStamp::read(doc.header.path).changed_since(doc.header.stamp);
    // Without a copy of its own, the journal's base is the file as it was read.
    bool have_base = false;
    if (doc.header.base_chars >= 0) {
        // The edits hold positions in the text as first read; applied to a changed file they could
        // land in the wrong place.
        if (doc.source_changed) {
            doc.problem = QStringLiteral("its file changed on disk since, and the journal holds no copy of the text");
            return doc;
        }
        BytesResult read = TextFile::read_bytes(doc.header.path);
        TextResult decoded = read.ok ? TextFile::decode_for_editing(read.bytes, doc.header.codec) : TextResult{};
        // Decoding with the recorded codec must give the same number of characters as before, or
        // the edits would not line up.
        if (!read.ok || !decoded.ok || decoded.text.size() != doc.header.base_chars) {
            doc.problem = QStringLiteral("its file cannot be read as it was");
            return doc;
        }
        doc.text = std::move(decoded.text);
        have_base = true;
    }
    have_base = replay_records(records, doc, have_base);
    // The document's own block separators are line breaks in the recovered text.
    doc.text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    // A damaged journal can still be ok: the text then ends at the last whole record, with damaged
    // and problem telling the rest.
    doc.ok = have_base;
    if (!have_base)
        doc.problem = QStringLiteral("the journal holds none of the text");
    return doc;
}

QList<RecoveredDocument> RecoveryJournal::scan(const QString &folder)
{
    QList<RecoveredDocument> found;
    struct stat st {};
    // A missing folder and one that is not private both give an empty list, with no reason
    // reported.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || !not_private_reason(st).isEmpty())
        return found;
    // QDir::System also lists pipes and broken links, so read() can report why they were refused.
    // Sorting by name gives a stable order.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::System,
                                                     QDir::Name);
    for (const QString &name : names) {
        const QString file = QDir(folder).filePath(name);
        // A journal a running window writes is locked by it: that document is not lost.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            // The writer's exclusive lock makes this shared request fail at once. Closing the
            // descriptor drops the lock again when it was granted.
            const bool in_use = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(fd);
            if (in_use)
                continue;
        }
        // A file that could not be opened above comes here too, so its problem appears in the
        // list.
        found.append(read(file));
    }
    return found;
}
