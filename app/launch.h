#pragma once

#include "app/splash.h"

#include <QString>
#include <QStringList>

#include <functional>

class EditorMain;
class SingleInstance;

// What a caller may change about a launch: tests run the real sequence without the
// splash's pauses and look at the window once it is built.
struct LaunchOptions {
    int splash_pause_ms = SplashPauseMs;
    QString socket_path;   // empty: the user's own
    std::function<void(EditorMain &, SingleInstance &)> window_ready;
    // Per argument, whether the system can name it (Startup::nameable_arguments); a
    // missing flag counts as nameable.
    QList<bool> nameable_arguments;
};

// The launch after the application object exists: hand the paths to a running instance
// and end, or become the running instance, show the splash and the window and run the
// event loop. Returns the process exit status.
int run_launch(const QStringList &arguments, const QString &cwd, const LaunchOptions &options = {});
