#include "app/startup.h"

#include "text/fileprobe.h"
#include "window/editormain.h"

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

QList<bool> nameable_arguments(int argc, char **argv)
{
    QList<bool> nameable;
    for (int i = 1; i < argc; ++i) {
#ifdef Q_OS_WIN
        // Windows hands the program its command line as UTF-16: every name arrives whole.
        Q_UNUSED(argv);
        nameable.append(true);
#else
        nameable.append(FileProbe::nameable(QByteArray(argv[i])));
#endif
    }
    return nameable;
}

QStringList nameable_paths(const QStringList &paths, const QList<bool> &nameable)
{
    QStringList kept;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (nameable.value(i, true))
            kept.append(paths.at(i));
    }
    return kept;
}

void open_command_line_paths(EditorMain &window, const QStringList &paths, const QList<bool> &nameable)
{
    // The files open in one go (see _open_external_paths), after the names refused.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!nameable.value(i, true))
            window._refuse_path(paths.at(i),
                                QStringLiteral("The name is not valid in the system's encoding of file names"));
    }
    window._open_external_paths(nameable_paths(paths, nameable));
}

} // namespace Startup
