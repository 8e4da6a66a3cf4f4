#pragma once

#include <QString>
#include <QList>
#include <QStringList>

class EditorMain;

// The steps of a launch that sit between the application object and the event loop.
namespace Startup {

// The path arguments made absolute against cwd and cleaned (no "." or ".." segments, no
// doubled separators, native separators). Symbolic links are kept as they are.
QStringList command_line_paths(const QStringList &arguments, const QString &cwd);

// For each argument after the program name (those Qt left in argv), whether its bytes
// come back from the text that arguments() holds for it. One that does not (Latin-1
// bytes under a UTF-8 system) names no file the program could open or save.
QList<bool> nameable_arguments(int argc, char **argv);

// The paths whose flag in nameable is set (a missing flag counts as set).
QStringList nameable_paths(const QStringList &paths, const QList<bool> &nameable);

// Hands the command-line paths to the window in order; a path that cannot be named
// gets the "Open Error" box instead of an empty tab bound to a look-alike name.
void open_command_line_paths(EditorMain &window, const QStringList &paths, const QList<bool> &nameable);

} // namespace Startup
