#include "compare/bigbuffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace {

// Below this a buffer comes from malloc, whose freed memory is used again unpaged.
constexpr std::size_t MapFrom = std::size_t(4) << 20;
constexpr std::size_t LargePage = std::size_t(2) << 20;

} // namespace

BigBuffer::BigBuffer(std::size_t bytes)
    : _size(bytes)
{
    if (bytes < MapFrom) {
        _data = static_cast<char *>(std::malloc(bytes ? bytes : 1));
        if (!_data)
            throw std::bad_alloc();
        return;
    }
    // One large page more than needed, so that the buffer can start on a large-page line.
    const std::size_t mapped = (bytes + 2 * LargePage - 1) / LargePage * LargePage;
    void *block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    _mapped = mapped;
    char *base = static_cast<char *>(block);
    const std::size_t skip = (LargePage - reinterpret_cast<std::uintptr_t>(base) % LargePage) % LargePage;
    _data = base + skip;
#ifdef MADV_HUGEPAGE
    madvise(_data, mapped - skip, MADV_HUGEPAGE);   // a hint: without large pages, small ones
#endif
    _skip = skip;
}

BigBuffer::~BigBuffer()
{
    _release();
}

void BigBuffer::_release()
{
    if (_mapped)
        munmap(_data - _skip, _mapped);
    else
        std::free(_data);
    _data = nullptr;
    _size = _mapped = _skip = 0;
}

BigBuffer::BigBuffer(BigBuffer &&other) noexcept
    : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)),
      _mapped(std::exchange(other._mapped, 0)), _skip(std::exchange(other._skip, 0))
{
}

BigBuffer &BigBuffer::operator=(BigBuffer &&other) noexcept
{
    if (this != &other) {
        _release();
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
        _mapped = std::exchange(other._mapped, 0);
        _skip = std::exchange(other._skip, 0);
    }
    return *this;
}
