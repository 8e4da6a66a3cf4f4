#include "tools/processrunner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <climits>

#ifndef Q_OS_WIN
#include <csignal>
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

void configure_launch(QProcess &process)
{
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= creation_flags_for(OsKind::Windows);
    });
#else
    // A group of its own, so stopping the program also stops whatever it started; a
    // linter that hands the work to a child would otherwise outlive its time-out.
    process.setChildProcessModifier([] {
        if (::setsid() < 0)
            ::setpgid(0, 0);
    });
#endif
}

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
    configure_launch(process);

    process.start(QIODevice::ReadWrite);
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

    // The whole output is collected before anything reads it; the loop only watches
    // the clock and the sizes.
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
    out.truncate(qMin<qint64>(out.size(), _output_cap));
    err.truncate(qMin<qint64>(err.size(), _output_cap));

    if (!stopped && !result.output_capped) {
        result.exit_normal = process.exitStatus() == QProcess::NormalExit;
        result.exit_code = result.exit_normal ? process.exitCode() : -1;
    }
    result.std_out = decode_utf8(out, &result.decode_failed);
    result.std_err = decode_utf8(err, &result.decode_failed);
    return result;
}
