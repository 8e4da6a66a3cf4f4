#pragma once

#include <functional>

// Runs a job that may take the window's thread too long (freeing a big text or document)
// on a thread of its own. When no thread can be started, which is what happens when
// memory or the process's threads run out, the job runs at once on the caller's thread:
// a job handed to a pool whose thread never starts would never run, and whoever waits for
// the pool (the application at exit) would wait for ever.
class BackgroundWork
{
public:
    static void run(std::function<void()> job);
    // Waits for every job started so far. Called before the application goes; a job may
    // hold what only lives as long as the application.
    static void wait_for_all();
    // Jobs started and not yet waited for.
    static int pending();
};
