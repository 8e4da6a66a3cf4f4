#pragma once

#include "text/safefilewriter.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Runs a save of file in a child, chunk after chunk, and kills it (SIGKILL) just before
// chunk `chunks` would be written; chunks = count: after the last chunk, before commit;
// chunks < 0: after commit returned. The child tells each step through one pipe and waits
// for the word to go on through another, so it dies exactly there. Fork before anything
// starts threads (a window, a reader). Returns whether the child did what was asked.
inline bool kill_save_at(const QString &file, const QByteArray &chunk, int count, int chunks, bool *inPlace)
{
    int steps[2];
    int go[2];
    if (::pipe(steps) != 0 || ::pipe(go) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(steps[0]);
        ::close(go[1]);
        char token = 0;
        auto step = [&](const char *what) { return ::write(steps[1], what, 1) == 1 && ::read(go[0], &token, 1) == 1; };
        SafeFileWriter writer(file);
        if (!writer.open() || !step(writer.in_place() ? "i" : "a"))
            ::_exit(1);
        for (int i = 0; i < count; ++i) {
            if (!step("s") || !writer.write_chunk(chunk))
                ::_exit(1);
        }
        if (!step("s"))
            ::_exit(1);
        step(writer.commit() ? "c" : "f");
        ::_exit(0);
    }
    ::close(steps[1]);
    ::close(go[0]);
    // The open, then one step before each chunk and one before commit, then "c".
    const int wanted = 1 + (chunks < 0 ? count + 2 : chunks + 1);
    char step = 0;
    bool ok = true;
    for (int got = 0; ok && got < wanted; ++got) {
        ok = ::read(steps[0], &step, 1) == 1;
        if (got == 0)
            *inPlace = step == 'i';
        if (ok && got + 1 < wanted)
            ok = ::write(go[1], "g", 1) == 1;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(steps[0]);
    ::close(go[1]);
    return ok && (chunks >= 0 || step == 'c');
}
