#include "text/decodebuffer.h"

DecodeBuffer::DecodeBuffer(qsizetype capacity)
    : m_text(capacity, Qt::Uninitialized)
    , m_begin(reinterpret_cast<char16_t *>(m_text.data()))
{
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
    return result;
}

DecodeResult DecodeBuffer::failure(qsizetype offset, const char *reason)
{
    DecodeResult result;
    result.ok = false;
    result.errorOffset = offset;
    result.error = QString::fromLatin1(reason);
    return result;
}
