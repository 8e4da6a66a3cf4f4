#include "text/safefilewriter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>   // the destructor ends the writer of systems without the POSIX calls

// What both writers share; safefilewriter_posix.cpp and safefilewriter_qsavefile.cpp hold
// the rest, one for each kind of system.

SafeFileWriter::SafeFileWriter(const QString &path)
    : _path(path)
{
}

SafeFileWriter::~SafeFileWriter()
{
    cancel();
}

WriteResult SafeFileWriter::write(const QString &path, QByteArrayView bytes)
{
    SafeFileWriter writer(path);
    if (writer.open() && writer.write_chunk(bytes) && writer.commit())
        return {true, QString()};
    return {false, writer.error()};
}

bool SafeFileWriter::is_temporary_name(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.quillmire-save-[A-Za-z0-9]{6}$"));
    return pattern.match(fileName).hasMatch();
}

bool SafeFileWriter::_fail(const QString &reason)
{
    _error = QStringLiteral("%1: %2").arg(_path, reason);
    return false;
}

bool SafeFileWriter::_abandon(const QString &reason)
{
    _fail(reason);
    cancel();   // may add where the original is kept
    return false;
}

bool SafeFileWriter::commit()
{
    if (_mode == Mode::Atomic)
        return _commit_atomic();
    if (_mode == Mode::InPlace)
        return _commit_in_place();
    return false;
}

QString SafeFileWriter::replaced_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    if (info.exists())
        return info.canonicalFilePath();
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}
