#include "support/processes.h"
#include "tools/processrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>


// The run-and-wait layer against real programs: /bin/sh scripts stand in for a
// well-behaved tool, one that hangs, one that leaves children behind and one that floods
// its output.
namespace {

// The peak resident size of this process (VmHWM), in bytes; 0 when unknown.
qint64 peak_memory_bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Sets the peak back to the present size, so a test measures its own peak only.
bool reset_peak_memory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

class TstProcessRunner : public QObject {
    Q_OBJECT

    static ProcessResult sh(const QString &script, int timeout_ms = 5000, const QByteArray &input = {},
                            qint64 cap = ProcessRunner::default_output_cap)
    {
        ProcessRunner runner;
        runner.set_output_cap(cap);
        return runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, timeout_ms, input);
    }

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void captures_both_streams_and_the_exit_code()
    {
        const ProcessResult r = sh(QStringLiteral("printf 'out\\nline'; printf 'ërr' >&2; exit 3"));
        QVERIFY(r.started);
        QVERIFY(r.exit_normal);
        QCOMPARE(r.exit_code, 3);
        QCOMPARE(r.std_out, QStringLiteral("out\nline"));
        QCOMPARE(r.std_err, QStringLiteral("ërr"));
        QVERIFY(!r.timed_out);
        QVERIFY(!r.output_capped);
        QVERIFY(!r.decode_failed);
    }

    void arguments_reach_the_program_unchanged()
    {
        // No shell between us and the program: quotes, spaces and $ stay as they are.
        ProcessRunner runner;
        const QStringList args{QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("'q'"),
                               QStringLiteral(";echo x")};
        const ProcessResult r = runner.run(QStringLiteral("printf"),
                                           QStringList{QStringLiteral("[%s]")} + args, 5000);
        QCOMPARE(r.std_out, QStringLiteral("[a b][$HOME]['q'][;echo x]"));
    }

    void standard_input_is_written_and_closed()
    {
        const ProcessResult r = sh(QStringLiteral("cat"), 5000, QByteArray("fed in\n"));
        QVERIFY(r.exit_normal);
        QCOMPARE(r.std_out, QStringLiteral("fed in\n"));
    }

    void a_missing_program_does_not_start()
    {
        ProcessRunner runner;
        const ProcessResult r = runner.run(QStringLiteral("quillmire-no-such-program"), {}, 2000);
        QVERIFY(!r.started);
        QVERIFY(!r.exit_normal);
        QVERIFY(!r.timed_out);
    }

    void invalid_utf8_is_reported()
    {
        const ProcessResult r = sh(QStringLiteral("printf 'a\\377b'"));
        QVERIFY(r.decode_failed);
        QCOMPARE(r.std_out, QStringLiteral("a\uFFFDb"));
    }

    void a_time_out_stops_the_program_and_its_children()
    {
        // The script starts a child and then hangs itself; both must be gone when the
        // wait ends at the time-out.
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = sh(QStringLiteral("sleep 60 & echo $!; sleep 60"), 400);
        const qint64 waited = clock.elapsed();
        QVERIFY(r.started);
        QVERIFY(r.timed_out);
        QVERIFY(!r.exit_normal);
        QVERIFY2(waited >= 400 && waited < 4000, qPrintable(QString::number(waited)));
        bool ok = false;
        const qint64 child = r.std_out.trimmed().toLongLong(&ok);
        QVERIFY2(ok, qPrintable(r.std_out));
        QTRY_VERIFY_WITH_TIMEOUT(process_gone(child), 3000);
    }

    void children_left_behind_by_a_finished_program_are_stopped()
    {
        // The child keeps standard output open after its parent exits; the run must not
        // wait for it, and must not leave it running.
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = sh(QStringLiteral("sleep 60 & echo $!"), 5000);
        QVERIFY(clock.elapsed() < 4000);
        QVERIFY(r.exit_normal);
        QCOMPARE(r.exit_code, 0);
        const qint64 child = r.std_out.trimmed().toLongLong();
        QVERIFY(child > 0);
        QTRY_VERIFY_WITH_TIMEOUT(process_gone(child), 3000);
    }

    void a_run_without_a_time_out_still_watches_the_cap()
    {
        const ProcessResult r = sh(QStringLiteral("yes"), -1, {}, 256 * 1024);
        QVERIFY(r.output_capped);
        QVERIFY(!r.timed_out);
    }

    void a_very_short_time_out_still_starts_the_program()
    {
        const ProcessResult r = sh(QStringLiteral("sleep 5"), 1);
        QVERIFY(r.started);
        QVERIFY(r.timed_out);
    }

    void a_flood_of_output_is_capped_and_stopped()
    {
        const qint64 cap = 1024 * 1024;
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = sh(QStringLiteral("yes 0123456789abcdef"), 20000, {}, cap);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(r.output_capped);
        QVERIFY(!r.timed_out);
        QVERIFY(!r.exit_normal);
        QVERIFY(r.std_out.size() <= cap);
    }

    void a_flood_on_standard_error_is_capped_too()
    {
        const ProcessResult r = sh(QStringLiteral("yes >&2"), 20000, {}, 256 * 1024);
        QVERIFY(r.output_capped);
        QVERIFY(r.std_err.size() <= 256 * 1024);
    }

    void output_up_to_the_cap_is_kept_whole()
    {
        const ProcessResult r = sh(QStringLiteral("head -c 65536 /dev/zero | tr '\\0' x"), 5000, {}, 65536);
        QVERIFY(!r.output_capped);
        QVERIFY(r.exit_normal);
        QCOMPARE(r.std_out.size(), 65536);
    }

    void a_flooding_linter_holds_the_cap_and_one_chunk_data()
    {
        QTest::addColumn<QByteArray>("failure");
        QTest::newRow("on standard output") << QByteArray("flood");
        QTest::newRow("on standard error") << QByteArray("flood-errors");
    }

    // The fake linter writes without end. Before, QProcess read whatever the pipe held
    // into a buffer of its own between the checks, and the run grew by hundreds of
    // megabytes past the cap; the decoded text of the cut stream took twice as much again.
    void a_flooding_linter_holds_the_cap_and_one_chunk()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer keeps freed memory in quarantine, so the growth measured is not the runner's");
#endif
        QFETCH(QByteArray, failure);
        qputenv("FAKE_LINTER_FAILURE", failure);
        const bool peak_reset = reset_peak_memory();
        const qint64 before = peak_memory_bytes();
        ProcessRunner runner;
        const ProcessResult r = runner.run(QStringLiteral(QUILLMIRE_SOURCE_DIR "/tests/tools/fakes/failing-linter.sh"),
                                           {QStringLiteral("--outputjson"), QStringLiteral("x.py")}, 60000);
        const qint64 grown = peak_memory_bytes() - before;
        qunsetenv("FAKE_LINTER_FAILURE");
        QVERIFY(r.started);
        QVERIFY(r.output_capped);
        QVERIFY(!r.timed_out);
        QVERIFY(!r.exit_normal);
        // The stream cut at the cap is dropped: it is no whole text.
        QVERIFY(failure == "flood" ? r.std_out.isEmpty() : r.std_err.isEmpty());
        const qint64 cap = ProcessRunner::default_output_cap;
        QVERIFY2(r.peak_held_bytes >= cap && r.peak_held_bytes <= cap + ProcessRunner::read_chunk + 4096,
                 qPrintable(QString::number(r.peak_held_bytes)));
        // And the process itself: the cap, the chunk and a little of Qt's own.
        if (!peak_reset)
            QSKIP("the peak memory of this process cannot be reset here");
        QVERIFY2(grown <= cap + 16 * 1024 * 1024, qPrintable(QString::number(grown >> 20) + " MiB"));
    }

    void creation_flags_by_system_data()
    {
        QTest::addColumn<OsKind>("kind");
        QTest::addColumn<quint32>("flags");
        QTest::newRow("windows gets CREATE_NO_WINDOW") << OsKind::Windows << quint32(0x08000000);
        QTest::newRow("macos gets none") << OsKind::MacOS << quint32(0);
        QTest::newRow("other systems get none") << OsKind::Other << quint32(0);
    }
    void creation_flags_by_system()
    {
        QFETCH(OsKind, kind);
        QFETCH(quint32, flags);
        QCOMPARE(quint32(creation_flags_for(kind)), flags);
    }

    void this_build_knows_its_system()
    {
#if defined(Q_OS_LINUX)
        QCOMPARE(current_os_kind(), OsKind::Other);
#endif
    }
};

QTEST_GUILESS_MAIN(TstProcessRunner)
#include "tst_processrunner.moc"
