#pragma once

#include <QString>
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

// Hands the command-line paths to the window in order; a path that cannot be named
// gets the "Open Error" box instead of an empty tab bound to a look-alike name.
void open_command_line_paths(EditorMain &window, const QStringList &paths, const QList<bool> &nameable);

// True when a running instance took these paths; this launch then ends.
bool hand_off_to_running_instance(const QStringList &paths);

// Starts listening for later launches (once this launch is the running instance).
void listen_for_later_launches();

// Lets later launches reach the window.
void attach_window(EditorMain &window);

} // namespace Startup
