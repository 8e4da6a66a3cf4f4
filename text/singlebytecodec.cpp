/*
 * Converts between bytes and UTF-16 for three tables in which one byte is one character: ASCII,
 * Latin-1 and Windows-1252. Decoding and encoding both alternate a bulk SimdText run with one
 * scalar step for the element that stopped it. Strict decoding and is_valid refuse the same bytes,
 * and encode puts "?" exactly where can_encode says no, so a change to one side of either pair
 * must reach the other.
 */
#include "text/singlebytecodec.h"

#include "text/decodebuffer.h"
#include "text/encodebuffer.h"
#include "text/simdtext.h"

#include <algorithm>

namespace {

// Windows-1252 bytes 80-9F as Microsoft publishes the table; 0 marks the five bytes
// it leaves undefined (81, 8D, 8F, 90, 9D), which are decoding errors.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The ASCII and Windows-1252 decoders share one loop: a bulk copy up to the next byte
// the table leaves undefined (any byte from 80 up for ASCII), then that byte.
qsizetype widen_plain(const uchar *src, qsizetype n, char16_t *dst, SingleByteCodec::Table table)
{
    return table == SingleByteCodec::Table::Ascii ? SimdText::widen_ascii(src, n, dst)
                                                  : SimdText::widen_with_c1_table(src, n, dst, cp1252High);
}

// For Windows-1252, b must lie in 80-9F, since b - 0x80 indexes 32 entries unchecked; both callers
// ensure it. A result of 0 means undefined.
char16_t map_byte(uchar b, SingleByteCodec::Table table)
{
    if (table == SingleByteCodec::Table::Ascii)
        return 0;
    return cp1252High[b - 0x80];
}

int encode_byte(char32_t cp, SingleByteCodec::Table table)
{
    using Table = SingleByteCodec::Table;
    if (cp < 0x80 || (table == Table::Latin1 && cp < 0x100))
        return int(cp);
    if (table != Table::Cp1252)
        return -1;
    if (cp >= 0xA0 && cp < 0x100)
        return int(cp);
    // Reverse lookup: U+20AC sits at k = 0 and gives 80, while U+0081 is in no entry and gives -1.
    for (int k = 0; k < 32; ++k) {
        if (cp1252High[k] == cp && cp != 0)
            return 0x80 + k;
    }
    return -1;
}

const char *failure_reason(SingleByteCodec::Table table)
{
    return table == SingleByteCodec::Table::Ascii ? "ordinal not in range(128)"
                                                  : "character maps to <undefined>";
}

} // namespace

DecodeResult SingleByteCodec::decode(QByteArrayView bytes, Table table, DecodeMode mode)
{
    DecodeBuffer buffer(bytes.size());
    const uchar *const src = reinterpret_cast<const uchar *>(bytes.data());
    char16_t *const dst = buffer.begin();
    const qsizetype n = bytes.size();
    if (table == Table::Latin1) {
        // Latin-1 defines all 256 bytes, so mode plays no part here.
        for (qsizetype i = 0; i < n; i += DecodeBuffer::slice_units) {
            const qsizetype slice = std::min(n - i, DecodeBuffer::slice_units);
            buffer.prepare(dst + i, slice);
            SimdText::widen_latin1(src + i, slice, dst + i);
        }
        return buffer.finish(dst + n);
    }
    qsizetype i = 0;
    while (i < n) {
        const qsizetype sliceEnd = i + std::min(n - i, DecodeBuffer::slice_units);
        // Each slice is prepared before it is written. The bulk calls may store whole blocks past
        // the run they report, but stay within the length passed, hence within the slice.
        buffer.prepare(dst + i, sliceEnd - i);
        while (i < sliceEnd) {
            i += widen_plain(src + i, sliceEnd - i, dst + i, table);
            // Without this exit, src[i] could be read past the end of the input.
            if (i == sliceEnd)
                break;
            const char16_t mapped = map_byte(src[i], table);
            if (!mapped && mode == DecodeMode::Strict)
                return DecodeBuffer::failure(i, failure_reason(table));
            // One unit per byte, even for a bad one, keeps i valid for both src and dst: 41 81 42
            // as Windows-1252 becomes 0041 FFFD 0042 with one replacement, or fails at offset 1
            // when strict.
            dst[i] = mapped ? mapped : u'\uFFFD';
            buffer.replacements += mapped ? 0 : 1;
            ++i;
        }
    }
    return buffer.finish(dst + n);
}

bool SingleByteCodec::is_valid(QByteArrayView bytes, Table table)
{
    const uchar *const src = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    if (table == Table::Latin1)
        return true;
    if (table == Table::Ascii)
        return SimdText::ascii_length(src, n) == n;
    for (qsizetype i = 0; i < n; ++i) {
        // The range test must come before map_byte, which would index outside the table for other
        // bytes.
        if (src[i] >= 0x80 && src[i] < 0xA0 && !map_byte(src[i], table))
            return false;
    }
    return true;
}

bool SingleByteCodec::can_encode(char32_t code_point, Table table)
{
    return encode_byte(code_point, table) >= 0;
}

void SingleByteCodec::encode(QStringView text, Table table, QByteArray &out)
{
    // One byte per UTF-16 unit is enough room, as a pair shrinks to one byte.
    EncodeBuffer buffer(out, text.size());
    uchar *dst = buffer.begin();
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src < end) {
        const qsizetype ascii = SimdText::narrow_ascii(src, end - src, dst);
        src += ascii;
        dst += ascii;
        if (src == end)
            break;
        const char16_t u = *src++;
        // A surrogate pair is one code point and so becomes one "?".
        if (QChar::isHighSurrogate(u) && src < end && QChar::isLowSurrogate(*src))
            ++src;
        // For a pair, u is still its high half, which no table maps, so it yields "?" just as a
        // lone surrogate does.
        const int b = encode_byte(u, table);
        *dst++ = uchar(b < 0 ? '?' : b);
    }
    buffer.finish(dst);
}
