#include "text/backgroundrelease.h"

#include <QThreadPool>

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

} // namespace

void BackgroundRelease::release(QString text)
{
    // Shared with other holders, or over characters it does not own, the text must stay
    // readable: its reference is dropped here, which frees nothing.
    if (text.size() < MinimumCharacters || !text.isDetached())
        return;
    QThreadPool::globalInstance()->start([held = std::move(text)]() mutable {
        reclaim_pages(held.constData(), held.size() * qsizetype(sizeof(QChar)));
        held = QString();
    });
}

void BackgroundRelease::release(QByteArray bytes)
{
    if (bytes.size() < MinimumCharacters * qsizetype(sizeof(QChar)) || !bytes.isDetached())
        return;
    QThreadPool::globalInstance()->start([held = std::move(bytes)]() mutable {
        reclaim_pages(held.constData(), held.size());
        held = QByteArray();
    });
}
