#pragma once

#include <cstddef>

// A block of memory for a whole document's text or its lines, from the kernel in large
// pages where it has them: a fresh buffer is paid for page by page as it is first written,
// and with 4 KB pages that costs as much as copying a million lines twice over. Untouched,
// it costs nothing, so a buffer may be sized for the worst case. Throws std::bad_alloc
// when there is no memory for it.
class BigBuffer {
public:
    BigBuffer() = default;
    explicit BigBuffer(std::size_t bytes);
    ~BigBuffer();
    BigBuffer(BigBuffer &&other) noexcept;
    BigBuffer &operator=(BigBuffer &&other) noexcept;
    BigBuffer(const BigBuffer &) = delete;
    BigBuffer &operator=(const BigBuffer &) = delete;

    char *data() const { return _data; }
    std::size_t size() const { return _size; }
    template <typename T>
    T *as() const { return reinterpret_cast<T *>(_data); }

private:
    void _release();
    char *_data = nullptr;
    std::size_t _size = 0;
    std::size_t _mapped = 0;   // bytes mapped; 0: from malloc
    std::size_t _skip = 0;     // from the start of the mapping to _data
};
