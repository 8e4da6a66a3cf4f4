#include "text/backgroundwork.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct Started {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Every thread started and not joined yet. Finished ones are joined when the next job
// starts, so the list stays as short as the work that is still running.
class Registry
{
public:
    ~Registry() { join(false); }

    // Takes the one entry of a list made by the caller, which allocates nothing here:
    // a started thread must never be dropped unjoined.
    void add(std::list<Started> &entry)
    {
        std::lock_guard<std::mutex> hold(_lock);
        _started.splice(_started.end(), entry);
    }
    // Joins the finished threads, or all of them.
    void join(bool finished_only)
    {
        std::list<Started> joining;
        {
            std::lock_guard<std::mutex> hold(_lock);
            for (auto it = _started.begin(); it != _started.end();) {
                const auto next = std::next(it);
                if (!finished_only || it->done->load())
                    joining.splice(joining.end(), _started, it);
                it = next;
            }
        }
        for (Started &started : joining)
            started.thread.join();
    }
    int size()
    {
        std::lock_guard<std::mutex> hold(_lock);
        return int(_started.size());
    }

private:
    std::mutex _lock;
    std::list<Started> _started;
};

Registry &registry()
{
    static Registry started;
    return started;
}

} // namespace

void BackgroundWork::run(std::function<void()> job)
{
    registry().join(true);
    try {
        std::list<Started> entry(1);
        Started &started = entry.front();
        started.done = std::make_shared<std::atomic<bool>>(false);
        // The job moves to the thread only once the thread exists, so that it is still
        // here to run when no thread could be started.
        auto held = std::make_shared<std::function<void()>>();
        held->swap(job);
        try {
            started.thread = std::thread([held, done = started.done] {
                (*held)();
                *held = nullptr;
                done->store(true);
            });
        } catch (...) {
            held->swap(job);
            throw;
        }
        registry().add(entry);
        return;
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    if (job)
        job();
}

void BackgroundWork::wait_for_all()
{
    registry().join(false);
}

int BackgroundWork::pending()
{
    return registry().size();
}
