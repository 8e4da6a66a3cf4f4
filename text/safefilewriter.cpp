#include "text/safefilewriter.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

WriteResult failure(const QString &path, const QString &reason)
{
    return {false, QStringLiteral("%1: %2").arg(path, reason)};
}

} // namespace

WriteResult SafeFileWriter::write(const QString &path, QByteArrayView bytes)
{
    if (QFileInfo(path).isDir())
        return failure(path, QStringLiteral("Is a directory"));

    QSaveFile file(path);
    // No writing in place where the folder cannot hold the temporary file: a write that
    // failed half-way would then destroy the old content. Such a save fails with the
    // system's reason, and the document keeps its changes for a Save As elsewhere.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, file.errorString());

    // Every write and the final flush are checked here, before commit: a short write
    // or a failed flush on a full disk must never reach the rename.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 wrote = file.write(bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return failure(path, reason);
        }
        done += wrote;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(path, reason);
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return {true, QString()};
}
