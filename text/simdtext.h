#pragma once

#include <QtGlobal>

// Bulk scanning and copying of the common case (runs of plain characters) for the
// codecs and the cleaners. Every function handles a run at its start and returns how
// many elements it handled, so the callers keep the rare cases in scalar code.
// SSE2 is part of every x86-64 target; other targets use the scalar loops.
class SimdText
{
public:
    // Widens the leading ASCII bytes of src into dst; returns how many there were.
    // dst must have room for n units: blocks are stored whole, beyond the run.
    static qsizetype widen_ascii(const uchar *src, qsizetype n, char16_t *dst);
    // Whether is_valid_utf8() can be used on this CPU (it needs AVX2).
    static bool can_validate_utf8();
    // Whether src is well-formed UTF-8 as a whole. Only when can_validate_utf8().
    static bool is_valid_utf8(const uchar *src, qsizetype n);
    // Decodes src, which is_valid_utf8() accepted, into dst (room for n units); returns
    // the units written. Only when can_validate_utf8().
    static qsizetype decode_valid_utf8(const uchar *src, qsizetype n, char16_t *dst);
    // Length of the leading ASCII run of src.
    static qsizetype ascii_length(const uchar *src, qsizetype n);
    // Widens every byte of src into dst (Latin-1).
    static void widen_latin1(const uchar *src, qsizetype n, char16_t *dst);
    // Widens bytes, taking those in 80-9F from table (32 entries); stops at a byte whose
    // entry is 0 and returns how many bytes were handled.
    static qsizetype widen_with_c1_table(const uchar *src, qsizetype n, char16_t *dst, const char16_t *table);
    // Copies the leading 16-bit units that are not surrogates from src (little- or
    // big-endian bytes, units counts units) into dst; returns how many there were.
    static qsizetype copy_utf16(const uchar *src, qsizetype units, bool bigEndian, char16_t *dst);
    // Like copy_utf16 without the copy.
    static qsizetype utf16_length(const uchar *src, qsizetype units, bool bigEndian);
    // Length of the leading run of units that are not surrogates.
    static qsizetype non_surrogate_length(const char16_t *src, qsizetype n);
    // Narrows the leading units below U+0080 of src into dst; returns how many there were.
    static qsizetype narrow_ascii(const char16_t *src, qsizetype n, uchar *dst);
    // Writes the leading non-surrogate units of src into dst as UTF-16 bytes.
    static qsizetype store_utf16(const char16_t *src, qsizetype n, bool bigEndian, uchar *dst);
};
