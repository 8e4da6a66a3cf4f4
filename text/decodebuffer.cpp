#include "text/decodebuffer.h"

#include <algorithm>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace {

// Below this the buffer comes from the heap, whose pages are mostly mapped already.
constexpr qsizetype largeBufferBytes = qsizetype(1) << 20;

} // namespace

DecodeBuffer::DecodeBuffer(qsizetype capacity)
    : m_text(capacity, Qt::Uninitialized)
    , m_begin(reinterpret_cast<char16_t *>(m_text.data()))
    , m_end(m_begin + capacity)
    , m_large(capacity * qsizetype(sizeof(char16_t)) >= largeBufferBytes)
{
}

void DecodeBuffer::prefault(char16_t *dst, qsizetype units)
{
#if defined(Q_OS_LINUX)
    // Only whole pages: the one dst starts in belongs to the buffer, and a partial
    // last page is faulted in by the first store into it as usual. A kernel without
    // MADV_POPULATE_WRITE (before 5.14) refuses the call, which changes nothing.
    constexpr quintptr page = 4096;
    const char16_t *const last = std::min(dst + units, m_end);
    const quintptr first = quintptr(dst) & ~(page - 1);
    const quintptr stop = quintptr(last) & ~(page - 1);
    if (stop > first)
        madvise(reinterpret_cast<void *>(first), stop - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(dst);
    Q_UNUSED(units);
#endif
}

DecodeResult DecodeBuffer::finish(const char16_t *end)
{
    const qsizetype length = end - m_begin;
    m_text.truncate(length);
    // Give back a large unused tail (three-byte UTF-8, BMP-only UTF-32): realloc
    // shrinks in place, it does not copy.
    const qsizetype unused = m_text.capacity() - length;
    if (unused > 4096 && unused > length / 8)
        m_text.squeeze();
    DecodeResult result;
    result.text = std::move(m_text);
    result.replacements = replacements;
    return result;
}

DecodeResult DecodeBuffer::failure(qsizetype offset, const char *reason)
{
    DecodeResult result;
    result.ok = false;
    result.error_offset = offset;
    result.error = QString::fromLatin1(reason);
    return result;
}
