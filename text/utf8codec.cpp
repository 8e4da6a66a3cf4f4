#include "text/utf8codec.h"

#include "text/decodebuffer.h"
#include "text/encodebuffer.h"
#include "text/simdtext.h"

#include <algorithm>

namespace {

struct Lead
{
    int continuations = 0;
    char32_t bits = 0;
    uchar low = 0x80;  // the range of the first continuation byte, which excludes
    uchar high = 0xBF; // overlong forms, surrogates and values above 10FFFF
};

bool read_lead(uchar b, Lead &lead)
{
    if (b >= 0xC2 && b <= 0xDF) {
        lead = {1, char32_t(b & 0x1F)};
    } else if (b >= 0xE0 && b <= 0xEF) {
        lead = {2, char32_t(b & 0x0F), uchar(b == 0xE0 ? 0xA0 : 0x80), uchar(b == 0xED ? 0x9F : 0xBF)};
    } else if (b >= 0xF0 && b <= 0xF4) {
        lead = {3, char32_t(b & 0x07), uchar(b == 0xF0 ? 0x90 : 0x80), uchar(b == 0xF4 ? 0x8F : 0xBF)};
    } else {
        return false;
    }
    return true;
}

uchar *write_code_point(uchar *dst, char32_t cp)
{
    if (cp < 0x800) {
        *dst++ = uchar(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        *dst++ = uchar(0xE0 | (cp >> 12));
        *dst++ = uchar(0x80 | ((cp >> 6) & 0x3F));
    } else {
        *dst++ = uchar(0xF0 | (cp >> 18));
        *dst++ = uchar(0x80 | ((cp >> 12) & 0x3F));
        *dst++ = uchar(0x80 | ((cp >> 6) & 0x3F));
    }
    *dst++ = uchar(0x80 | (cp & 0x3F));
    return dst;
}

} // namespace

Utf8Codec::Step Utf8Codec::step(const uchar *p, qsizetype avail)
{
    Lead lead;
    if (!read_lead(p[0], lead))
        return {1, 0, "invalid start byte"};
    char32_t cp = lead.bits;
    uchar low = lead.low;
    uchar high = lead.high;
    for (int k = 1; k <= lead.continuations; ++k) {
        if (k >= avail)
            return {k, 0, "unexpected end of data"};
        const uchar b = p[k];
        if (b < low || b > high)
            return {k, 0, "invalid continuation byte"};
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {lead.continuations + 1, cp, nullptr};
}

namespace {

// The two- and three-byte sequences of most non-Latin scripts, decoded without the
// general step(). Returns the bytes consumed, or 0 to leave the sequence to step().
inline int decode_common(const uchar *p, const uchar *end, char16_t *dst)
{
    const uchar b0 = p[0];
    if (b0 >= 0xC2 && b0 <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        *dst = char16_t(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if ((b0 & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        const char16_t u = char16_t(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        // Overlong forms (below U+0800) and encoded surrogates go to step() for their replacement.
        if (u >= 0x800 && !QChar::isSurrogate(u)) {
            *dst = u;
            return 3;
        }
    }
    return 0;
}

// Whether the 64 bytes at p, which stand for the chunk they start, are mostly ASCII,
// as in a Western text. The byte loop then outruns the check and the block decoding
// together: it copies the ASCII runs whole, and the check finds few all-ASCII blocks
// to skip there.
bool mostly_ascii(const uchar *p)
{
    int high = 0;
    for (int k = 0; k < 64; ++k)
        high += p[k] >> 7;
    return high < 16;
}

// Small enough that the check leaves the chunk in cache for the decode, large enough
// that the check's own start and end cost little.
constexpr qsizetype chunkBytes = 16384;

} // namespace

DecodeResult Utf8Codec::decode(QByteArrayView bytes, DecodeMode mode)
{
    // Every byte gives at most one UTF-16 unit (a four-byte sequence gives two).
    DecodeBuffer buffer(bytes.size());
    char16_t *dst = buffer.begin();
    const uchar *const begin = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = begin + bytes.size();
    const uchar *p = begin;
    const bool blocks = SimdText::can_validate_utf8();
    while (p < end) {
        // A slice of input gives at most as many units as it has bytes. A sequence that
        // starts in it may end in the next: it is read against the true end.
        const uchar *const sliceEnd = p + std::min(qsizetype(end - p), DecodeBuffer::slice_units);
        buffer.prepare(dst, sliceEnd - p);
        while (p < sliceEnd) {
            // Checked and decoded in chunks that stay in cache between the two passes. A chunk ends before a character that it would cut, so a
            // valid one is whole on its own and decodes in blocks; a chunk with a fault
            // goes through the loop below, which finds the fault and replaces it.
            const uchar *chunkEnd = p + std::min(qsizetype(sliceEnd - p), chunkBytes);
            for (int k = 0; k < 3 && chunkEnd < end && chunkEnd - 1 > p && (*chunkEnd & 0xC0) == 0x80; ++k)
                --chunkEnd;
            if (blocks && chunkEnd - p >= 64 && !mostly_ascii(p) && SimdText::is_valid_utf8(p, chunkEnd - p)) {
                dst += SimdText::decode_valid_utf8(p, chunkEnd - p, dst);
                p = chunkEnd;
                continue;
            }
            while (p < chunkEnd) {
                if (*p < 0x80) {
                    // A lone ASCII byte (a space between words) is cheaper here than in the bulk copy.
                    if (end - p < 2 || p[1] >= 0x80) {
                        *dst++ = *p++;
                        continue;
                    }
                    const qsizetype ascii = SimdText::widen_ascii(p, chunkEnd - p, dst);
                    p += ascii;
                    dst += ascii;
                    continue;
                }
                if (const int used = decode_common(p, end, dst)) {
                    p += used;
                    ++dst;
                    continue;
                }
                const Step s = step(p, end - p);
                if (s.reason) {
                    if (mode == DecodeMode::Strict)
                        return DecodeBuffer::failure(p - begin, s.reason);
                    *dst++ = u'\uFFFD';
                    ++buffer.replacements;
                } else {
                    dst = DecodeBuffer::append_code_point(dst, s.code_point);
                }
                p += s.length;
            }
        }
    }
    return buffer.finish(dst);
}

bool Utf8Codec::is_valid(QByteArrayView bytes)
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    // Detection asks this of every file without a mark; text in non-Latin scripts
    // would spend more time here than in decoding it afterwards.
    if (SimdText::can_validate_utf8())
        return SimdText::is_valid_utf8(p, bytes.size());
    char16_t scratch;
    while (p < end) {
        if (*p < 0x80) {
            p += (end - p < 2 || p[1] >= 0x80) ? 1 : SimdText::ascii_length(p, end - p);
            continue;
        }
        if (const int used = decode_common(p, end, &scratch)) {
            p += used;
            continue;
        }
        const Step s = step(p, end - p);
        if (s.reason)
            return false;
        p += s.length;
    }
    return true;
}

void Utf8Codec::encode(QStringView text, QByteArray &out)
{
    // Three bytes per unit at most: a surrogate pair (two units) takes four.
    EncodeBuffer buffer(out, 3 * text.size());
    uchar *dst = buffer.begin();
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src < end) {
        const qsizetype ascii = SimdText::narrow_ascii(src, end - src, dst);
        src += ascii;
        dst += ascii;
        while (src < end && *src >= 0x80) {
            const char16_t u = *src++;
            if (!QChar::isSurrogate(u)) {
                dst = write_code_point(dst, u);
            } else if (QChar::isHighSurrogate(u) && src < end && QChar::isLowSurrogate(*src)) {
                dst = write_code_point(dst, QChar::surrogateToUcs4(u, *src++));
            } else {
                *dst++ = '?';
            }
        }
    }
    buffer.finish(dst);
}
