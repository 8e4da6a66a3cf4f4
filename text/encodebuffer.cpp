/*
 * Hands out a raw pointer into the caller's array, which must not be resized before finish() has
 * cut it.
 */
#include "text/encodebuffer.h"

EncodeBuffer::EncodeBuffer(QByteArray &out, qsizetype maxBytes)
    : m_out(out)
{
    const qsizetype start = out.size();
    out.resize(start + maxBytes);
    m_begin = reinterpret_cast<uchar *>(out.data()) + start;
}

void EncodeBuffer::finish(const uchar *end)
{
    // Counts the bytes that stood before the append too.
    const qsizetype length = end - reinterpret_cast<const uchar *>(m_out.constData());
    m_out.truncate(length);
    const qsizetype unused = m_out.capacity() - length;
    if (unused > 4096 && unused > length / 8)
        m_out.squeeze();
}
