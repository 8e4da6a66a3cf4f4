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
    // A folder that cannot hold the temporary file (read-only folder, file writable)
    // would otherwise make the file unsavable; there the file is written in place.
    file.setDirectWriteFallback(true);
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
