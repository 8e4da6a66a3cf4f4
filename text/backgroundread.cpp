/*
 * Reads a file piece by piece, normally on a thread of its own, and queues the text for whoever
 * calls take_ready(). read() passes pieces to _push() and closes with _finish(), also when memory
 * runs out. One lock guards the queue and the done flag, so result is complete once take_ready()
 * returns true.
 */
#include "text/backgroundread.h"

#include <QThread>

#include <new>
#include <utility>

BackgroundRead::BackgroundRead(QString path, qsizetype piece_bytes, qint64 size)
    : _path(std::move(path)), _piece_bytes(piece_bytes), _size(size)
{
}

QThread *BackgroundRead::reader_thread(const std::shared_ptr<BackgroundRead> &job, QObject *owner)
{
    // The lambda's own shared_ptr keeps the job alive until the read ends, even if the window lets
    // go of it.
    QThread *reader = QThread::create([job] { job->read(); });
    reader->setStackSize(1024 * 1024);
    reader->setParent(owner);
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    return reader;
}

bool BackgroundRead::start(QThread *reader)
{
    reader->start();
    // A short read may be over already, so finished counts as started.
    if (reader->isRunning() || reader->isFinished())
        return true;
    delete reader;
    read();
    return false;
}

void BackgroundRead::read()
{
    PieceRead how;
    how.piece_bytes = _piece_bytes;
    how.size_limit = _size;
    how.sink = [this](QString piece) { _push(std::move(piece)); };
    how.stop = &_abandoned;
    try {
        _finish(read_in_pieces(_path, how));
    } catch (const std::bad_alloc &) {
        OpenedText failed;
        {
            std::lock_guard<std::mutex> hold(_lock);
            out_of_memory = true;
        }
        _finish(std::move(failed));
    }
}

void BackgroundRead::_push(QString piece)
{
    std::lock_guard<std::mutex> hold(_lock);
    if (_abandoned)
        _pieces.clear();
    else
        _pieces.push_back(std::move(piece));
}

void BackgroundRead::_finish(OpenedText opened)
{
    std::lock_guard<std::mutex> hold(_lock);
    if (_abandoned)
        _pieces.clear();   // here, on the reader's thread, not on the window's
    result = std::move(opened);
    _done = true;
}

bool BackgroundRead::take_ready(std::deque<QString> &out)
{
    std::lock_guard<std::mutex> hold(_lock);
    // out should come in empty: whatever it holds is swapped into the queue and would be handed
    // out again.
    out.swap(_pieces);
    return _done;
}
