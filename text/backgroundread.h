#pragma once

#include "text/piecereader.h"

#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QObject;
class QThread;

// The hand-over between the thread that reads a big file and the window: the decoded
// text in pieces as they are ready, then the rest of what was read (codec, report).
class BackgroundRead {
public:
    // size: the file's size when the open began; no more of it is read.
    BackgroundRead(QString path, qsizetype piece_bytes, qint64 size);

    // A thread, not started yet, that reads job's file: a child of owner, which waits for
    // it before it goes, and deleted once it has finished. Its finished() says the read
    // is done.
    static QThread *reader_thread(const std::shared_ptr<BackgroundRead> &job, QObject *owner);
    // Starts reader. When no thread can be had (memory is short), the file is read here
    // instead, the thread is deleted, and the answer is false.
    bool start(QThread *reader);
    // Reads the file on the calling thread.
    void read();

    // Moves the pieces ready so far into out; true when the read is done (result is then
    // the caller's to take).
    bool take_ready(std::deque<QString> &out);
    // The load was stopped or its tab closed: the reader stops at its next piece and
    // what it read goes.
    void abandon() { _abandoned = true; }

    OpenedText result;
    bool out_of_memory = false;   // the read failed for want of memory

private:
    void _push(QString piece);
    void _finish(OpenedText opened);

    const QString _path;
    const qsizetype _piece_bytes;
    const qint64 _size;
    std::mutex _lock;
    std::deque<QString> _pieces;
    bool _done = false;
    std::atomic<bool> _abandoned = false;
};
