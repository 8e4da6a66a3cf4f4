// Work handed to another thread runs there once, is waited for, and still runs when no
// thread can be started.
#include "text/backgroundwork.h"

#include "support/cappedchild.h"

#include <QTest>

#include <atomic>
#include <thread>

class TestBackgroundWork : public QObject {
    Q_OBJECT
private slots:
    // First: the stacks of threads that ended are kept for new ones, and a child would
    // inherit them.
    void runsHereWhenNoThreadCanStart();
    void runsElsewhereAndIsWaitedFor();
    void finishedThreadsAreJoinedAsWorkGoesOn();
};

void TestBackgroundWork::runsElsewhereAndIsWaitedFor()
{
    std::atomic<int> ran{0};
    std::atomic<bool> elsewhere{true};
    const std::thread::id here = std::this_thread::get_id();
    for (int i = 0; i < 8; ++i) {
        BackgroundWork::run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::this_thread::get_id() == here)
                elsewhere = false;
            ++ran;
        });
    }
    BackgroundWork::wait_for_all();
    QCOMPARE(ran.load(), 8);
    QVERIFY(elsewhere);
    QCOMPARE(BackgroundWork::pending(), 0);
}

void TestBackgroundWork::finishedThreadsAreJoinedAsWorkGoesOn()
{
    // A long session frees many big texts: the threads that finished must not pile up.
    for (int i = 0; i < 200; ++i) {
        BackgroundWork::run([] {});
        if (i % 20 == 19)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QVERIFY2(BackgroundWork::pending() < 50, qPrintable(QString::number(BackgroundWork::pending())));
    BackgroundWork::wait_for_all();
    QCOMPARE(BackgroundWork::pending(), 0);
}

void TestBackgroundWork::runsHereWhenNoThreadCanStart()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer cannot run under an address-space limit");
#endif
    // With no room for a new thread's stack the job must run on the caller's thread,
    // and waiting for all must not wait for a thread that never came.
    const int status = in_capped_child(1024 * 1024, [] {
        const std::thread::id here = std::this_thread::get_id();
        bool ran_here = false;
        BackgroundWork::run([&] { ran_here = std::this_thread::get_id() == here; });
        BackgroundWork::wait_for_all();
        return ran_here ? 0 : 1;
    });
    QCOMPARE(status, 0);
}

QTEST_GUILESS_MAIN(TestBackgroundWork)
#include "tst_backgroundwork.moc"
