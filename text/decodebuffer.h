#pragma once

#include "text/textcodec.h"

// The output of one decoding: a QString allocated once at the largest size the input
// can give, written through a raw pointer and cut to length at the end. Pages past
// the written end are never touched, so the over-allocation costs no memory.
class DecodeBuffer
{
public:
    explicit DecodeBuffer(qsizetype capacity);

    char16_t *begin() { return m_begin; }
    DecodeResult finish(const char16_t *end);

    static DecodeResult failure(qsizetype offset, const char *reason);

    static char16_t *appendCodePoint(char16_t *dst, char32_t cp)
    {
        if (cp < 0x10000) {
            *dst++ = char16_t(cp);
        } else {
            *dst++ = char16_t(0xD7C0 + (cp >> 10));
            *dst++ = char16_t(0xDC00 | (cp & 0x3FF));
        }
        return dst;
    }

private:
    QString m_text;
    char16_t *m_begin;
};
