#include "text/simdtext.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLMIRE_SSE2 1
#endif

namespace {

#if QUILLMIRE_SSE2
inline __m128i load(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

inline void store(void *p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}

inline void storeWidened(char16_t *dst, __m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    store(dst, _mm_unpacklo_epi8(bytes, zero));
    store(dst + 8, _mm_unpackhi_epi8(bytes, zero));
}

inline __m128i swapBytes(__m128i v)
{
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// One bit pair per 16-bit unit that is a surrogate (D800-DFFF).
inline int surrogateMask(__m128i units)
{
    const __m128i top = _mm_and_si128(units, _mm_set1_epi16(short(0xF800)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(top, _mm_set1_epi16(short(0xD800))));
}

inline int firstSetBit(int mask)
{
    return __builtin_ctz(unsigned(mask));
}
#endif

inline char16_t readUnit(const uchar *p, bool bigEndian)
{
    return bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t(p[0] | (p[1] << 8));
}

inline bool isSurrogate(char16_t u)
{
    return (u & 0xF800) == 0xD800;
}

} // namespace

qsizetype SimdText::widenAscii(const uchar *src, qsizetype n, char16_t *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load(src + i);
        storeWidened(dst + i, v);
        if (const int mask = _mm_movemask_epi8(v))
            return i + firstSetBit(mask);
    }
#endif
    for (; i < n && src[i] < 0x80; ++i)
        dst[i] = src[i];
    return i;
}

qsizetype SimdText::asciiLength(const uchar *src, qsizetype n)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    // Four blocks per round: validation is read-only and must run well above the
    // speed of decoding, so it pays to keep more loads in flight.
    for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(load(src + i), load(src + i + 16)),
                                         _mm_or_si128(load(src + i + 32), load(src + i + 48)));
        if (_mm_movemask_epi8(any))
            break;
    }
    for (; i + 16 <= n; i += 16) {
        if (const int mask = _mm_movemask_epi8(load(src + i)))
            return i + firstSetBit(mask);
    }
#endif
    while (i < n && src[i] < 0x80)
        ++i;
    return i;
}

void SimdText::widenLatin1(const uchar *src, qsizetype n, char16_t *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 16 <= n; i += 16)
        storeWidened(dst + i, load(src + i));
#endif
    for (; i < n; ++i)
        dst[i] = src[i];
}

qsizetype SimdText::widenWithC1Table(const uchar *src, qsizetype n, char16_t *dst, const char16_t *table)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    const __m128i top3 = _mm_set1_epi8(char(0xE0));
    const __m128i c1 = _mm_set1_epi8(char(0x80));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load(src + i);
        storeWidened(dst + i, v);
        // The few bytes in 80-9F are patched after the block store.
        for (int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top3), c1)); mask; mask &= mask - 1) {
            const qsizetype k = i + firstSetBit(mask);
            if (!(dst[k] = table[src[k] - 0x80]))
                return k;
        }
    }
#endif
    for (; i < n; ++i) {
        const uchar b = src[i];
        dst[i] = (b & 0xE0) == 0x80 ? table[b - 0x80] : b;
        if (!dst[i] && b)
            return i;
    }
    return i;
}

qsizetype SimdText::copyUtf16(const uchar *src, qsizetype units, bool bigEndian, char16_t *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    // Four blocks per round while no surrogate shows; the first block that has one is
    // found again by the loop below.
    const __m128i top = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; i + 32 <= units; i += 32) {
        __m128i v[4];
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            v[k] = load(src + 2 * i + 16 * k);
            if (bigEndian)
                v[k] = swapBytes(v[k]);
            store(dst + i + 8 * k, v[k]);
            any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_and_si128(v[k], top), surrogate));
        }
        if (_mm_movemask_epi8(any))
            break;
    }
    for (; i + 8 <= units; i += 8) {
        __m128i v = load(src + 2 * i);
        if (bigEndian)
            v = swapBytes(v);
        store(dst + i, v);
        if (const int mask = surrogateMask(v))
            return i + firstSetBit(mask) / 2;
    }
#endif
    for (; i < units; ++i) {
        const char16_t u = readUnit(src + 2 * i, bigEndian);
        if (isSurrogate(u))
            break;
        dst[i] = u;
    }
    return i;
}

qsizetype SimdText::utf16Length(const uchar *src, qsizetype units, bool bigEndian)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 8 <= units; i += 8) {
        const __m128i v = load(src + 2 * i);
        if (const int mask = surrogateMask(bigEndian ? swapBytes(v) : v))
            return i + firstSetBit(mask) / 2;
    }
#endif
    while (i < units && !isSurrogate(readUnit(src + 2 * i, bigEndian)))
        ++i;
    return i;
}

qsizetype SimdText::nonSurrogateLength(const char16_t *src, qsizetype n)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 8 <= n; i += 8) {
        if (const int mask = surrogateMask(load(src + i)))
            return i + firstSetBit(mask) / 2;
    }
#endif
    while (i < n && !isSurrogate(src[i]))
        ++i;
    return i;
}

qsizetype SimdText::narrowAscii(const char16_t *src, qsizetype n, uchar *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = load(src + i);
        const int ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero));
        if (ascii != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < n && src[i] < 0x80; ++i)
        dst[i] = uchar(src[i]);
    return i;
}

qsizetype SimdText::storeUtf16(const char16_t *src, qsizetype n, bool bigEndian, uchar *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 8 <= n; i += 8) {
        // The block is stored whole: dst has room for two bytes per unit of src.
        const __m128i v = load(src + i);
        store(dst + 2 * i, bigEndian ? swapBytes(v) : v);
        if (const int mask = surrogateMask(v))
            return i + firstSetBit(mask) / 2;
    }
#endif
    for (; i < n && !isSurrogate(src[i]); ++i) {
        const char16_t u = src[i];
        dst[2 * i] = uchar(bigEndian ? u >> 8 : u);
        dst[2 * i + 1] = uchar(bigEndian ? u : u >> 8);
    }
    return i;
}
