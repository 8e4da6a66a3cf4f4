#include "text/backgroundrelease.h"

#include "text/backgroundwork.h"

#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Unmapping a big block holds the process's memory map for writing as long as the
// system takes to reclaim its pages, and every other thread that touches a new page
// waits for it: 400 MB held the window for over 100 ms. Reclaiming the pages a few
// megabytes at a time first (which only reads the map) leaves the final unmapping
// nothing to do. Only for a text nobody else holds, which is never read again.
void reclaim_pages(const void *data, qsizetype bytes)
{
#ifdef Q_OS_LINUX
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const auto begin = (quintptr(data) + page - 1) & ~(page - 1);
    const auto end = (quintptr(data) + quintptr(bytes)) & ~(page - 1);
    constexpr quintptr Step = 8 * 1024 * 1024;
    for (quintptr from = begin; from < end; from += Step)
        madvise(reinterpret_cast<void *>(from), qMin(Step, end - from), MADV_DONTNEED);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// Shared with other holders, or over memory it does not own, a buffer must stay
// readable: dropping its reference here frees nothing.
template<typename Buffer>
void release_in_background(Buffer buffer)
{
    const qsizetype bytes = buffer.size() * qsizetype(sizeof(*buffer.constData()));
    if (bytes < BackgroundRelease::MinimumCharacters * qsizetype(sizeof(QChar)) || !buffer.isDetached())
        return;
    BackgroundWork::run([held = std::move(buffer), bytes]() mutable {
        reclaim_pages(held.constData(), bytes);
        held = Buffer();
    });
}

} // namespace

void BackgroundRelease::release(QString text)
{
    release_in_background(std::move(text));
}

void BackgroundRelease::release(QByteArray bytes)
{
    release_in_background(std::move(bytes));
}
