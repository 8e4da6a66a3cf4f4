#pragma once

#include <QString>
#include <QStringList>

class EditorMain;

// The steps of a launch that sit between the application object and the event loop.
namespace Startup {

// The path arguments made absolute against cwd and cleaned (no "." or ".." segments, no
// doubled separators, native separators). Symbolic links are kept as they are.
QStringList command_line_paths(const QStringList &arguments, const QString &cwd);

// True when a running instance took these paths; this launch then ends.
bool hand_off_to_running_instance(const QStringList &paths);

// Starts listening for later launches (once this launch is the running instance).
void listen_for_later_launches();

// Lets later launches reach the window.
void attach_window(EditorMain &window);

} // namespace Startup
