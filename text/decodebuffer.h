#pragma once

#include "text/textcodec.h"

// The output of one decoding: a QString allocated once at the largest size the input
// can give, written through a raw pointer and cut to length at the end. Pages past
// the written end are never touched, so the over-allocation costs no memory.
//
// Decoders write a large buffer in slices of at most slice_units units and call
// prepare() before each slice: the slice's pages are then faulted in by one call
// into the kernel instead of one trap per 4 KB page, and the kernel's zeroing of
// them leaves them in cache for the stores that follow.
class DecodeBuffer
{
public:
    explicit DecodeBuffer(qsizetype capacity);

    static constexpr qsizetype slice_units = 256 * 1024;

    char16_t *begin() { return m_begin; }
    // Makes the pages of the next units (at most slice_units) from dst writable.
    void prepare(char16_t *dst, qsizetype units)
    {
        if (m_large)
            prefault(dst, units);
    }
    DecodeResult finish(const char16_t *end);

    static DecodeResult failure(qsizetype offset, const char *reason);

    // Counted by the decoders each time they put in a U+FFFD for bad input.
    qsizetype replacements = 0;

    static char16_t *append_code_point(char16_t *dst, char32_t cp)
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
    void prefault(char16_t *dst, qsizetype units);

    QString m_text;
    char16_t *m_begin;
    char16_t *m_end;
    bool m_large;
};
