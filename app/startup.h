#pragma once

#include <QString>
#include <QStringList>

// The steps of a launch that sit between the application object and the event loop.
namespace Startup {

// The path arguments made absolute against cwd and cleaned (no "." or ".." segments, no
// doubled separators, native separators). Symbolic links are kept as they are.
QStringList command_line_paths(const QStringList &arguments, const QString &cwd);

} // namespace Startup
