#include "app/startup.h"

#include <QDir>

namespace Startup {

QStringList command_line_paths(const QStringList &arguments, const QString &cwd)
{
    QStringList paths;
    const QDir base(cwd);
    for (const QString &argument : arguments) {
        // cleanPath works on the text alone, so a symbolic link stays the path it was given.
        const QString absolute = QDir::cleanPath(base.absoluteFilePath(argument));
        paths.append(QDir::toNativeSeparators(absolute));
    }
    return paths;
}

} // namespace Startup
