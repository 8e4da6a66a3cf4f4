/*
 * Drives and folders are settled first; type_by_name() then judges the file's name, and a plain
 * file is the last answer of both methods.
 */
#include "window/plainfileiconprovider.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// The type that the name alone gives, or an invalid type when it gives none.
QMimeType type_by_name(const QFileInfo &info)
{
    // Several types can match one name; the first is taken, as only the content could decide
    // between them.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(info.fileName());
    return types.isEmpty() ? QMimeType() : types.first();
}

} // namespace

QIcon PlainFileIconProvider::icon(const QFileInfo &info) const
{
    // A root is a directory too: tested after isDir(), a drive would get the folder icon.
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    const QMimeType type = type_by_name(info);
    if (type.isValid()) {
        const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (!themed.isNull())
            return themed;
    }
    return icon(File);
}

QString PlainFileIconProvider::type(const QFileInfo &info) const
{
    if (info.isRoot())
        return QStringLiteral("Drive");
    if (info.isDir())
        return QStringLiteral("Folder");
    const QMimeType type = type_by_name(info);
    if (type.isValid())
        return type.comment().isEmpty() ? type.name() : type.comment();
    return QStringLiteral("File");
}
