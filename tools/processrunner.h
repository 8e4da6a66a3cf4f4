#pragma once

#include "tools/oskind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// What one run of an outside program gave back.
struct ProcessResult {
    bool started = false;        // false: the program could not be found or started
    bool timed_out = false;      // the time-out expired and the program was stopped
    bool output_capped = false;  // a stream passed the cap and the program was stopped
    bool decode_failed = false;  // a stream was not valid UTF-8 (the texts hold replacements)
    bool exit_normal = false;    // it ended by itself, not by a signal or by us
    int exit_code = -1;
    QString std_out;             // empty for a stream that passed the cap: it is incomplete
    QString std_err;
    // The most bytes of output the run held at once, read buffer included: at most the
    // cap of each stream and one read chunk.
    qint64 peak_held_bytes = 0;
};

// The Windows process creation flag that keeps a console program from opening a
// console window. Kept here as a value so the rule can be checked on any system.
inline constexpr std::uint32_t create_no_window_flag = 0x08000000;

// The creation flags a program started on `kind` gets: CREATE_NO_WINDOW on Windows,
// nothing elsewhere.
std::uint32_t creation_flags_for(OsKind kind);

// Runs outside programs by their bare names through the executable search path, with
// an argument list and never through a shell, and waits for them with a time-out.
// `run` is virtual so that tests and callers can put a recording fake in its place.
class ProcessRunner {
public:
    // Each captured stream stops at this size; a program that prints more is stopped.
    static constexpr qint64 default_output_cap = 64LL * 1024 * 1024;
    // The most one read takes from a stream.
    static constexpr qint64 read_chunk = 64 * 1024;

    virtual ~ProcessRunner();

    // Starts `program` with `args`, writes `stdin_data` to its standard input and closes
    // it, and waits up to `timeout_ms` for it to end. On POSIX systems the program runs
    // in a process group of its own, and whatever is left of that group when the run
    // ends (a time-out, the cap, or children the program left behind) is killed with it.
    // Blocks the calling thread; runs no event loop.
    virtual ProcessResult run(const QString &program, const QStringList &args, int timeout_ms,
                              const QByteArray &stdin_data = {});

    void set_output_cap(qint64 bytes) { _output_cap = bytes; }

private:
    qint64 _output_cap = default_output_cap;
};
