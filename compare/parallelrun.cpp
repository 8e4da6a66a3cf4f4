#include "compare/parallelrun.h"

#include <QThread>

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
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
    std::exception_ptr failure;   // the first task's exception (memory running out)
    std::mutex failureLock;
    auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = count;   // the rest are not started
            }
        }
    };
    // Room for every helper first: a vector growing once threads run could throw and
    // drop them unjoined.
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(qMax(0, threads - 1)));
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
    if (failure)
        std::rethrow_exception(failure);
}
