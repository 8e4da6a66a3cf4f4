#include "compare/parallelrun.h"

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

int parallel_threads()
{
    return qBound(1, QThread::idealThreadCount(), 8);
}

void run_in_parallel(int count, const std::function<void(int)> &task, int threads)
{
    if (threads <= 0)
        threads = parallel_threads();
    threads = qMin(threads, count);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < count; i = next++)
            task(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;   // no thread to be had: the ones running, and this one, do it all
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}
