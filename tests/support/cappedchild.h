#pragma once

#include <csignal>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs body in a forked child whose address space is capped at what it holds plus
// headroom bytes, the way memory runs out for real: no new thread can start (its stack
// does not fit), a big allocation fails. Returns body's result as the child's exit
// status, 124 when it threw, -1 when the child did not exit normally. Not under
// AddressSanitizer: its shadow memory cannot live under such a limit.
inline int in_capped_child(long headroom, const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The test library's crash handler would wait for its watchdog thread, which the
        // child does not have: a crash here must end the child.
        for (int fatal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(fatal, SIG_DFL);
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        rlimit now{RLIM_INFINITY, RLIM_INFINITY};
        getrlimit(RLIMIT_AS, &now);
        const rlimit capped{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom), now.rlim_max};
        if (pages == 0 || setrlimit(RLIMIT_AS, &capped) != 0)
            _exit(125);
        // The stacks of the parent's other threads (the test's watchdog) are kept in the
        // child for new threads to reuse: parked threads take them first, so that what
        // body starts needs a stack that does not fit.
        for (int parked = 0; parked < 64; ++parked) {
            try {
                std::thread([] { pause(); }).detach();
            } catch (const std::system_error &) {
                break;
            }
        }
        // Nothing may leave the child but its exit: an exception would unwind into the
        // test library's copy of the parent's run.
        int result = 124;
        try {
            result = body();
        } catch (...) {
        }
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
