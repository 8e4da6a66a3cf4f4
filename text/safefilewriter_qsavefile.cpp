#include "text/safefilewriter.h"

#include <QFileInfo>
#include <QSaveFile>

// The writer on systems without the POSIX calls: QSaveFile replaces the file, which then
// keeps no owner, mode or hard links of the old one.

bool SafeFileWriter::open()
{
    if (QFileInfo(_path).isDir())
        return _fail(QStringLiteral("Is a directory"));
    _plain = std::make_unique<QSaveFile>(_path);
    // No writing in place where the folder cannot hold the temporary file: a write that
    // failed half-way would then destroy the old content.
    _plain->setDirectWriteFallback(false);
    if (!_plain->open(QIODevice::WriteOnly))
        return _fail(_plain->errorString());
    _mode = Mode::Atomic;
    return true;
}

bool SafeFileWriter::write_chunk(QByteArrayView bytes)
{
    if (_mode != Mode::Atomic && _mode != Mode::InPlace)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 wrote = _plain->write(bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            return _abandon(_plain->errorString());
        }
        done += wrote;
    }
    return true;
}

bool SafeFileWriter::_commit_atomic()
{
    if (!_plain->flush() || _plain->error() != QFileDevice::NoError) {
        const QString reason = _plain->errorString();
        return _abandon(reason);
    }
    if (!_plain->commit()) {
        _mode = Mode::Failed;
        return _fail(_plain->errorString());
    }
    _mode = Mode::Closed;
    return true;
}

// Never chosen here: QSaveFile has no in-place rewrite that keeps the old content safe.
bool SafeFileWriter::_commit_in_place()
{
    return false;
}

void SafeFileWriter::cancel()
{
    if (_plain && _mode == Mode::Atomic)
        _plain->cancelWriting();
    _plain.reset();
    if (_mode == Mode::Atomic || _mode == Mode::InPlace)
        _mode = Mode::Failed;
}
