#include "tools/processrunner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// How long one wait may last before the captured sizes are checked again. It bounds
// how far past the cap a stream can grow before the program is stopped.
constexpr int wait_slice_ms = 20;

// Starting takes a few milliseconds; a run with a very short time-out still gets them, so
// that it counts as started and then as timed out, not as a program that is missing.
constexpr int start_wait_ms = 1000;

// Milliseconds left before the deadline, from 0 to `most`; `most` when it never expires.
int remaining_ms(const QDeadlineTimer &deadline, int most)
{
    if (deadline.isForever())
        return most;
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, most));
}

#ifdef Q_OS_WIN
void configure_launch(QProcess &process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= creation_flags_for(OsKind::Windows);
    });
}
#else
// The program's standard output and error go into pipes of our own, read a chunk at a
// time: QProcess reads whatever a stream holds into its own buffer while it waits, so a
// program that floods its output made it hold hundreds of megabytes past the cap.
class OutputPipes {
public:
    OutputPipes()
    {
        // A failed pipe2 leaves its pair at -1.
        if (::pipe2(_out, O_CLOEXEC) == 0)
            ::pipe2(_err, O_CLOEXEC);
    }
    ~OutputPipes()
    {
        for (int fd : {_out[0], _out[1], _err[0], _err[1]})
            if (fd >= 0)
                ::close(fd);
    }
    OutputPipes(const OutputPipes &) = delete;
    OutputPipes &operator=(const OutputPipes &) = delete;

    bool ok() const { return _out[0] >= 0 && _err[0] >= 0; }
    int write_end(int stream) const { return stream == 0 ? _out[1] : _err[1]; }
    int read_end(int stream) const { return stream == 0 ? _out[0] : _err[0]; }
    // Once the program runs, only it writes: our copies of the write ends would keep
    // the pipes from ever reaching their end.
    void close_write_ends()
    {
        for (int *fd : {&_out[1], &_err[1]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    void close_read_end(int stream)
    {
        int &fd = stream == 0 ? _out[0] : _err[0];
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int _out[2] = {-1, -1};
    int _err[2] = {-1, -1};
};

void configure_launch(QProcess &process, const OutputPipes &pipes)
{
    // No pipes of QProcess's own: the child's streams are put on ours below.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const int out = pipes.write_end(0);
    const int err = pipes.write_end(1);
    // A group of its own, so stopping the program also stops whatever it started; a
    // linter that hands the work to a child would otherwise outlive its time-out.
    process.setChildProcessModifier([out, err] {
        if (::setsid() < 0)
            ::setpgid(0, 0);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
    });
}

// Both captured streams, each held to the cap: a read takes at most one chunk, and the
// part of it past the cap is never kept.
class Capture {
public:
    Capture(OutputPipes &pipes, qint64 cap) : _pipes(pipes), _cap(cap), _chunk(ProcessRunner::read_chunk, Qt::Uninitialized)
    {
        _open[0] = _open[1] = true;
        note_held();
    }

    bool any_open() const { return _open[0] || _open[1]; }
    bool capped() const { return _capped[0] || _capped[1]; }
    bool capped(int stream) const { return _capped[stream]; }
    QByteArray &bytes(int stream) { return _bytes[stream]; }
    qint64 peak_held() const { return _peak; }

    // Waits up to `wait_ms` for output and reads one chunk from each stream that has
    // some (or has ended); tells how many streams were read.
    int read_some(int wait_ms)
    {
        pollfd fds[2];
        int count = 0;
        int streams[2];
        for (int stream = 0; stream < 2; ++stream) {
            if (!_open[stream])
                continue;
            fds[count] = {_pipes.read_end(stream), POLLIN, 0};
            streams[count++] = stream;
        }
        if (count == 0)
            return 0;
        if (::poll(fds, nfds_t(count), wait_ms) <= 0)
            return 0;
        int read = 0;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                read_chunk(streams[i]);
                ++read;
            }
        }
        return read;
    }

private:
    void read_chunk(int stream)
    {
        ssize_t got;
        do
            got = ::read(_pipes.read_end(stream), _chunk.data(), size_t(_chunk.size()));
        while (got < 0 && errno == EINTR);
        if (got <= 0) {
            _open[stream] = false;
            _pipes.close_read_end(stream);
            return;
        }
        QByteArray &held = _bytes[stream];
        const qint64 room = _cap - held.size();
        if (got > room) {
            _capped[stream] = true;
            got = ssize_t(std::max<qint64>(room, 0));
        }
        // Grown by doubling as QByteArray would, but never past the cap.
        if (held.size() + got > held.capacity())
            held.reserve(qsizetype(std::min<qint64>(_cap, std::max<qint64>(held.size() + got, 2 * held.capacity()))));
        held.append(_chunk.constData(), got);
        note_held();
    }

    void note_held()
    {
        _peak = std::max<qint64>(_peak, _bytes[0].capacity() + _bytes[1].capacity() + _chunk.capacity());
    }

    OutputPipes &_pipes;
    const qint64 _cap;
    QByteArray _chunk;
    QByteArray _bytes[2];
    bool _open[2];
    bool _capped[2] = {false, false};
    qint64 _peak = 0;
};
#endif

// Kills what is left of the program's process group. The group's id stays reserved
// while any member lives, so after the leader is gone this reaches only its leftovers.
void kill_group(qint64 pid)
{
#ifndef Q_OS_WIN
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#else
    Q_UNUSED(pid);
#endif
}

QString decode_utf8(const QByteArray &bytes, bool *failed)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        *failed = true;
    return text;
}

} // namespace

std::uint32_t creation_flags_for(OsKind kind)
{
    return kind == OsKind::Windows ? create_no_window_flag : 0;
}

ProcessRunner::~ProcessRunner() = default;

ProcessResult ProcessRunner::run(const QString &program, const QStringList &args, int timeout_ms,
                                 const QByteArray &stdin_data)
{
    ProcessResult result;
    QDeadlineTimer deadline(timeout_ms);
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
    configure_launch(process);
#else
    OutputPipes pipes;
    if (!pipes.ok())
        return result;
    configure_launch(process, pipes);
#endif

    process.start(QIODevice::ReadWrite);
#ifndef Q_OS_WIN
    pipes.close_write_ends();
#endif
    const int start_wait = deadline.isForever() ? -1 : std::max(remaining_ms(deadline, INT_MAX), start_wait_ms);
    if (!process.waitForStarted(start_wait)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
        }
        return result;
    }
    result.started = true;
    const qint64 pid = process.processId();

    if (!stdin_data.isEmpty())
        process.write(stdin_data);
    process.closeWriteChannel();

#ifdef Q_OS_WIN
    QByteArray out;
    QByteArray err;
    const auto drain = [&] {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return out.size() > _output_cap || err.size() > _output_cap;
    };
    bool stopped = false;
    while (process.state() != QProcess::NotRunning) {
        if (drain()) {
            result.output_capped = true;
            stopped = true;
            break;
        }
        if (deadline.hasExpired()) {
            result.timed_out = true;
            stopped = true;
            break;
        }
        process.waitForFinished(remaining_ms(deadline, wait_slice_ms));
    }
    kill_group(pid);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    if (drain())
        result.output_capped = true;
    const bool capped[2] = {out.size() > _output_cap, err.size() > _output_cap};
    result.peak_held_bytes = out.capacity() + err.capacity();
#else
    // The streams are read as they come, so a program blocked on a full pipe goes on;
    // the program's end is looked for between reads.
    Capture capture(pipes, _output_cap);
    bool stopped = false;
    while (process.state() != QProcess::NotRunning) {
        if (capture.any_open())
            capture.read_some(remaining_ms(deadline, wait_slice_ms));
        if (capture.capped()) {
            result.output_capped = true;
            stopped = true;
            break;
        }
        process.waitForFinished(capture.any_open() ? 0 : remaining_ms(deadline, wait_slice_ms));
        if (process.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired()) {
            result.timed_out = true;
            stopped = true;
            break;
        }
    }
    kill_group(pid);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    // What the pipes still hold. A child that left the group could keep one open: only
    // what is there now is taken.
    while (!capture.capped() && capture.read_some(0) > 0) {
    }
    if (capture.capped())
        result.output_capped = true;
    const bool capped[2] = {capture.capped(0), capture.capped(1)};
    QByteArray &out = capture.bytes(0);
    QByteArray &err = capture.bytes(1);
    result.peak_held_bytes = capture.peak_held();
#endif

    if (!stopped && !result.output_capped) {
        result.exit_normal = process.exitStatus() == QProcess::NormalExit;
        result.exit_code = result.exit_normal ? process.exitCode() : -1;
    }
    // A stream cut at the cap is no whole text: it is dropped, not decoded (its text
    // would take twice its bytes again). Each stream's bytes go as soon as they are read.
    if (!capped[0])
        result.std_out = decode_utf8(std::exchange(out, QByteArray()), &result.decode_failed);
    if (!capped[1])
        result.std_err = decode_utf8(std::exchange(err, QByteArray()), &result.decode_failed);
    return result;
}
