#include "text/simdtext.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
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

inline void store_widened(char16_t *dst, __m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    store(dst, _mm_unpacklo_epi8(bytes, zero));
    store(dst + 8, _mm_unpackhi_epi8(bytes, zero));
}

inline __m128i swap_bytes(__m128i v)
{
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// One bit pair per 16-bit unit that is a surrogate (D800-DFFF).
inline int surrogate_mask(__m128i units)
{
    const __m128i top = _mm_and_si128(units, _mm_set1_epi16(short(0xF800)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(top, _mm_set1_epi16(short(0xD800))));
}

inline int first_set_bit(int mask)
{
    return __builtin_ctz(unsigned(mask));
}
#endif

inline char16_t read_unit(const uchar *p, bool bigEndian)
{
    return bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t(p[0] | (p[1] << 8));
}

inline bool is_surrogate(char16_t u)
{
    return (u & 0xF800) == 0xD800;
}

} // namespace

qsizetype SimdText::widen_ascii(const uchar *src, qsizetype n, char16_t *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load(src + i);
        store_widened(dst + i, v);
        if (const int mask = _mm_movemask_epi8(v))
            return i + first_set_bit(mask);
    }
#endif
    for (; i < n && src[i] < 0x80; ++i)
        dst[i] = src[i];
    return i;
}

qsizetype SimdText::ascii_length(const uchar *src, qsizetype n)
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
            return i + first_set_bit(mask);
    }
#endif
    while (i < n && src[i] < 0x80)
        ++i;
    return i;
}

void SimdText::widen_latin1(const uchar *src, qsizetype n, char16_t *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 16 <= n; i += 16)
        store_widened(dst + i, load(src + i));
#endif
    for (; i < n; ++i)
        dst[i] = src[i];
}

#if QUILLMIRE_SSE2
namespace {

// The 32 entries of the table split into the low and the high bytes of entries 0-15
// and 16-31, four 16-byte tables that one shuffle each can read.
struct C1Lookup
{
    __m128i low0, low16, high0, high16;
};

inline C1Lookup c1_lookup(const char16_t *table)
{
    const __m128i byteMask = _mm_set1_epi16(0x00FF);
    __m128i entries[4];
    for (int k = 0; k < 4; ++k)
        entries[k] = load(table + 8 * k);
    const auto lows = [&](int k) { return _mm_packus_epi16(_mm_and_si128(entries[k], byteMask),
                                                           _mm_and_si128(entries[k + 1], byteMask)); };
    const auto highs = [&](int k) { return _mm_packus_epi16(_mm_srli_epi16(entries[k], 8),
                                                            _mm_srli_epi16(entries[k + 1], 8)); };
    return {lows(0), lows(2), highs(0), highs(2)};
}

// Every byte widened, those in 80-9F looked up in the table, with no branch on how
// many of them the block holds; the result's mask has a bit for each byte whose entry
// is 0.
__attribute__((target("ssse3"))) inline int widen_block_with_c1(const C1Lookup &lookup, __m128i v, char16_t *dst)
{
    const __m128i c1 = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xE0))), _mm_set1_epi8(char(0x80)));
    const __m128i index = _mm_and_si128(v, _mm_set1_epi8(0x0F));
    const __m128i upper = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x10));
    const __m128i low = _mm_or_si128(_mm_andnot_si128(upper, _mm_shuffle_epi8(lookup.low0, index)),
                                     _mm_and_si128(upper, _mm_shuffle_epi8(lookup.low16, index)));
    const __m128i high = _mm_or_si128(_mm_andnot_si128(upper, _mm_shuffle_epi8(lookup.high0, index)),
                                      _mm_and_si128(upper, _mm_shuffle_epi8(lookup.high16, index)));
    // Outside 80-9F the byte itself is the low byte and the high byte is 0.
    const __m128i low_bytes = _mm_or_si128(_mm_andnot_si128(c1, v), _mm_and_si128(c1, low));
    const __m128i highBytes = _mm_and_si128(c1, high);
    store(dst, _mm_unpacklo_epi8(low_bytes, highBytes));
    store(dst + 8, _mm_unpackhi_epi8(low_bytes, highBytes));
    const __m128i zero = _mm_setzero_si128();
    const __m128i undefined = _mm_and_si128(c1, _mm_cmpeq_epi8(_mm_or_si128(low, high), zero));
    return _mm_movemask_epi8(undefined);
}

__attribute__((target("ssse3"))) qsizetype widen_with_c1_table_ssse3(const uchar *src, qsizetype n, char16_t *dst,
                                                                     const char16_t *table)
{
    const C1Lookup lookup = c1_lookup(table);
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        if (const int undefined = widen_block_with_c1(lookup, load(src + i), dst + i))
            return i + first_set_bit(undefined);
    }
    return i;
}

} // namespace
#endif

qsizetype SimdText::widen_with_c1_table(const uchar *src, qsizetype n, char16_t *dst, const char16_t *table)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        // It stops at an undefined byte or before the last, partial block: only the
        // tail goes on to the loop below.
        i = widen_with_c1_table_ssse3(src, n, dst, table);
        if (i + 16 <= n)
            return i;
    } else {
        const __m128i top3 = _mm_set1_epi8(char(0xE0));
        const __m128i c1 = _mm_set1_epi8(char(0x80));
        for (; i + 16 <= n; i += 16) {
            const __m128i v = load(src + i);
            store_widened(dst + i, v);
            // The few bytes in 80-9F are patched after the block store.
            for (int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top3), c1)); mask; mask &= mask - 1) {
                const qsizetype k = i + first_set_bit(mask);
                if (!(dst[k] = table[src[k] - 0x80]))
                    return k;
            }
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

qsizetype SimdText::copy_utf16(const uchar *src, qsizetype units, bool bigEndian, char16_t *dst)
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
                v[k] = swap_bytes(v[k]);
            store(dst + i + 8 * k, v[k]);
            any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_and_si128(v[k], top), surrogate));
        }
        if (_mm_movemask_epi8(any))
            break;
    }
    for (; i + 8 <= units; i += 8) {
        __m128i v = load(src + 2 * i);
        if (bigEndian)
            v = swap_bytes(v);
        store(dst + i, v);
        if (const int mask = surrogate_mask(v))
            return i + first_set_bit(mask) / 2;
    }
#endif
    for (; i < units; ++i) {
        const char16_t u = read_unit(src + 2 * i, bigEndian);
        if (is_surrogate(u))
            break;
        dst[i] = u;
    }
    return i;
}

qsizetype SimdText::utf16_length(const uchar *src, qsizetype units, bool bigEndian)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 8 <= units; i += 8) {
        const __m128i v = load(src + 2 * i);
        if (const int mask = surrogate_mask(bigEndian ? swap_bytes(v) : v))
            return i + first_set_bit(mask) / 2;
    }
#endif
    while (i < units && !is_surrogate(read_unit(src + 2 * i, bigEndian)))
        ++i;
    return i;
}

qsizetype SimdText::non_surrogate_length(const char16_t *src, qsizetype n)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 8 <= n; i += 8) {
        if (const int mask = surrogate_mask(load(src + i)))
            return i + first_set_bit(mask) / 2;
    }
#endif
    while (i < n && !is_surrogate(src[i]))
        ++i;
    return i;
}

qsizetype SimdText::narrow_ascii(const char16_t *src, qsizetype n, uchar *dst)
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

qsizetype SimdText::store_utf16(const char16_t *src, qsizetype n, bool bigEndian, uchar *dst)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 8 <= n; i += 8) {
        // The block is stored whole: dst has room for two bytes per unit of src.
        const __m128i v = load(src + i);
        store(dst + 2 * i, bigEndian ? swap_bytes(v) : v);
        if (const int mask = surrogate_mask(v))
            return i + first_set_bit(mask) / 2;
    }
#endif
    for (; i < n && !is_surrogate(src[i]); ++i) {
        const char16_t u = src[i];
        dst[2 * i] = uchar(bigEndian ? u >> 8 : u);
        dst[2 * i + 1] = uchar(bigEndian ? u : u >> 8);
    }
    return i;
}

#if QUILLMIRE_SSE2
namespace {

// UTF-8 validation 32 bytes at a time, by looking up the classes of each byte's high
// nibble, the previous byte's high and low nibbles, and and-ing the three: a bit that
// survives names an error that the pair of bytes shows (a continuation without a lead,
// a lead without its continuation, an overlong form, a surrogate, a value above
// 10FFFF). Three- and four-byte sequences are checked further by where the bytes two
// and three back say continuations must be. AVX2 is chosen at run time.
namespace utf8check {

constexpr uchar tooShort = 1 << 0;   // 11______ 0_______, 11______ 11______
constexpr uchar tooLong = 1 << 1;    // 0_______ 10______
constexpr uchar overlong3 = 1 << 2;  // 11100000 100_____
constexpr uchar tooLarge = 1 << 3;   // 11110100 1001____ and above
constexpr uchar surrogate = 1 << 4;  // 11101101 101_____
constexpr uchar overlong2 = 1 << 5;  // 1100000_ 10______
constexpr uchar tooLarge1000 = 1 << 6; // 11110101 1000____ and above
constexpr uchar overlong4 = 1 << 6;  // 11110000 1000____
constexpr uchar twoConts = 1 << 7;   // 10______ 10______
constexpr uchar carry = tooShort | tooLong | twoConts;

__attribute__((target("avx2"))) inline __m256i table16(uchar a0, uchar a1, uchar a2, uchar a3, uchar a4, uchar a5,
                                                        uchar a6, uchar a7, uchar a8, uchar a9, uchar a10, uchar a11,
                                                        uchar a12, uchar a13, uchar a14, uchar a15)
{
    return _mm256_setr_epi8(char(a0), char(a1), char(a2), char(a3), char(a4), char(a5), char(a6), char(a7), char(a8),
                            char(a9), char(a10), char(a11), char(a12), char(a13), char(a14), char(a15), char(a0),
                            char(a1), char(a2), char(a3), char(a4), char(a5), char(a6), char(a7), char(a8), char(a9),
                            char(a10), char(a11), char(a12), char(a13), char(a14), char(a15));
}

struct Avx2Checker
{
    __m256i byte1_high, byte1_low, byte2_high, nibble, max_last;
    __m256i error = _mm256_setzero_si256();
    __m256i previous = _mm256_setzero_si256();
    __m256i previous_incomplete = _mm256_setzero_si256();

    __attribute__((target("avx2"))) Avx2Checker()
    {
        byte1_high = table16(tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, twoConts, twoConts,
                             twoConts, twoConts, tooShort | overlong2, tooShort, tooShort | overlong3 | surrogate,
                             tooShort | tooLarge | tooLarge1000 | overlong4);
        byte1_low = table16(carry | overlong3 | overlong2 | overlong4, carry | overlong2, carry, carry, carry | tooLarge,
                            carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
                            carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
                            carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
                            carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
                            carry | tooLarge | tooLarge1000 | surrogate, carry | tooLarge | tooLarge1000,
                            carry | tooLarge | tooLarge1000);
        byte2_high = table16(tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort,
                             tooLong | overlong2 | twoConts | overlong3 | tooLarge1000 | overlong4,
                             tooLong | overlong2 | twoConts | overlong3 | tooLarge,
                             tooLong | overlong2 | twoConts | surrogate | tooLarge,
                             tooLong | overlong2 | twoConts | surrogate | tooLarge, tooShort, tooShort, tooShort, tooShort);
        nibble = _mm256_set1_epi8(0x0F);
        // The last three bytes of a block may not start a sequence that needs more bytes than are left.
        max_last = _mm256_setr_epi8(char(255), char(255), char(255), char(255), char(255), char(255), char(255),
                                    char(255), char(255), char(255), char(255), char(255), char(255), char(255),
                                    char(255), char(255), char(255), char(255), char(255), char(255), char(255),
                                    char(255), char(255), char(255), char(255), char(255), char(255), char(255),
                                    char(255), char(0xEF), char(0xDF), char(0xBF));
    }

    // The bytes of input shifted back by n, the last n of previous in front.
    template<int n>
    __attribute__((target("avx2"))) static __m256i back(__m256i input, __m256i previous)
    {
        return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
    }

    __attribute__((target("avx2"))) __m256i high_nibbles(__m256i v) const
    {
        return _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    }

    __attribute__((target("avx2"))) void add(__m256i input)
    {
        if (_mm256_testz_si256(input, _mm256_set1_epi8(char(0x80)))) {
            // All ASCII: only a sequence cut off at the end of the previous block is wrong.
            error = _mm256_or_si256(error, previous_incomplete);
        } else {
            const __m256i prev1 = back<1>(input, previous);
            const __m256i special = _mm256_and_si256(
                _mm256_and_si256(_mm256_shuffle_epi8(byte1_high, high_nibbles(prev1)),
                                 _mm256_shuffle_epi8(byte1_low, _mm256_and_si256(prev1, nibble))),
                _mm256_shuffle_epi8(byte2_high, high_nibbles(input)));
            const __m256i prev2 = back<2>(input, previous);
            const __m256i prev3 = back<3>(input, previous);
            const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(char(0xE0 - 0x80)));
            const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(char(0xF0 - 0x80)));
            const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
            error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));
        }
        previous_incomplete = _mm256_subs_epu8(input, max_last);
        previous = input;
    }

    __attribute__((target("avx2"))) bool ok() const { return _mm256_testz_si256(error, error); }
};

__attribute__((target("avx2"))) bool is_valid_utf8_avx2(const uchar *src, qsizetype n)
{
    Avx2Checker checker;
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        checker.add(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)));
        // An early answer for the files that are not UTF-8 at all, checked seldom.
        if ((i & 0xFFFF) == 0 && !checker.ok())
            return false;
    }
    // The tail padded with zeros, then one block of zeros: ASCII after a sequence
    // that the input cuts short is an error in the block that holds it.
    alignas(32) uchar tail[32] = {};
    // An empty text may come with a null pointer, and memcpy wants a valid one even
    // for zero bytes.
    if (i < n)
        std::memcpy(tail, src + i, size_t(n - i));
    checker.add(_mm256_load_si256(reinterpret_cast<const __m256i *>(tail)));
    checker.add(_mm256_setzero_si256());
    return checker.ok();
}

} // namespace utf8check
} // namespace
#endif

bool SimdText::can_validate_utf8()
{
#if QUILLMIRE_SSE2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool SimdText::is_valid_utf8(const uchar *src, qsizetype n)
{
#if QUILLMIRE_SSE2
    return utf8check::is_valid_utf8_avx2(src, n);
#else
    Q_UNUSED(src);
    Q_UNUSED(n);
    return false;
#endif
}

#if QUILLMIRE_SSE2
namespace {

// How to turn the next 12 bytes of valid UTF-8 into UTF-16 with two shuffles, chosen
// by which of those bytes end a character: up to eight characters of one to three
// bytes, one per 16-bit lane. The first shuffle puts a character's last byte low and
// the byte before it high, the second the lead of a three-byte character low; masks
// and shifts then give the unit whatever the length, so the loop has no branch on
// the mix of lengths. A four-byte character first in the window is left to scalar
// code (units == 0). The counts live apart from the shuffles: the next window's
// position waits on them, and 8 KB of them stay in the first-level cache.
struct Utf8Shuffles
{
    alignas(16) uchar low_bytes[16];
    alignas(16) uchar leads[16];
};

struct Utf8Windows
{
    Utf8Shuffles shuffles[4096];
    uchar bytes[4096] = {};
    uchar units[4096] = {};

    Utf8Windows()
    {
        for (int ends = 0; ends < 4096; ++ends) {
            Utf8Shuffles &w = shuffles[ends];
            std::memset(w.low_bytes, 0x80, sizeof w.low_bytes);
            std::memset(w.leads, 0x80, sizeof w.leads);
            int start = 0;
            for (int i = 0; i < 12 && units[ends] < 8; ++i) {
                if (!(ends & (1 << i)))
                    continue;
                const int length = i - start + 1;
                if (length > 3)
                    break;
                const int lane = 2 * units[ends]++;
                w.low_bytes[lane] = uchar(i);
                if (length >= 2)
                    w.low_bytes[lane + 1] = uchar(i - 1);
                if (length == 3)
                    w.leads[lane] = uchar(start);
                bytes[ends] = uchar(i + 1);
                start = i + 1;
            }
        }
    }
};

inline const uchar *decode_one_valid(const uchar *p, char16_t *&dst)
{
    const uchar b = p[0];
    if (b < 0x80) {
        *dst++ = b;
        return p + 1;
    }
    if (b < 0xE0) {
        *dst++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
        return p + 2;
    }
    if (b < 0xF0) {
        *dst++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return p + 3;
    }
    const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    *dst++ = char16_t(0xD7C0 + (cp >> 10));
    *dst++ = char16_t(0xDC00 | (cp & 0x3FF));
    return p + 4;
}

__attribute__((target("avx2"))) qsizetype decode_valid_utf8_avx2(const uchar *src, qsizetype n, char16_t *dst)
{
    static const Utf8Windows windows;
    char16_t *const start = dst;
    const uchar *p = src;
    const uchar *const end = src + n;
    const __m128i continuationBelow = _mm_set1_epi8(char(0xC0));
    const __m128i lowMask = _mm_set1_epi16(0x007F);
    const __m128i highMask = _mm_set1_epi16(0x3F00);
    // The masks of 64 bytes are taken first, so that the step from one window to the
    // next waits only on a shift and a lookup, not on a load of the bytes.
    while (end - p >= 64) {
        quint64 high = 0;
        quint64 continuations = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = load(p + 16 * k);
            high |= quint64(unsigned(_mm_movemask_epi8(v))) << (16 * k);
            // Continuation bytes are 80-BF, below C0 when read as signed.
            continuations |= quint64(unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, continuationBelow)))) << (16 * k);
        }
        // A byte ends a character when the next one is not a continuation.
        const quint64 ends = ~((continuations & high) >> 1);
        int at = 0;
        while (at < 48) {
            const __m128i v = load(p + at);
            const unsigned highHere = unsigned(high >> at) & 0xFFFF;
            if (!(highHere & 0xFF)) {
                // Eight or more ASCII bytes first: more of them in one store than a
                // window's eight lanes hold, which keeps mostly-ASCII text at its pace.
                const int ascii = highHere ? first_set_bit(int(highHere)) : 16;
                store_widened(dst, v);
                at += ascii;
                dst += ascii;
                continue;
            }
            const unsigned window = unsigned(ends >> at) & 0xFFF;
            if (!windows.units[window]) {
                // A four-byte character, seldom enough for scalar code.
                at = int(decode_one_valid(p + at, dst) - p);
                continue;
            }
            // Low byte: ASCII keeps 7 bits, a continuation its 6 (bit 6 is 0). High byte:
            // a two-byte lead's 5 bits or a middle continuation's 6 both survive & 3F.
            const Utf8Shuffles &w = windows.shuffles[window];
            const __m128i pairs = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(w.low_bytes)));
            const __m128i leads = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(w.leads)));
            const __m128i units = _mm_or_si128(_mm_or_si128(_mm_and_si128(pairs, lowMask),
                                                            _mm_srli_epi16(_mm_and_si128(pairs, highMask), 2)),
                                               _mm_slli_epi16(leads, 12));
            store(dst, units);
            at += windows.bytes[window];
            dst += windows.units[window];
        }
        p += at;
    }
    // The last 16 to 63 bytes window by window, each window's masks taken anew.
    while (end - p >= 16) {
        const __m128i v = load(p);
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        const unsigned continuations = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, continuationBelow))) & high;
        const unsigned window = (~continuations >> 1) & 0xFFF;
        if (!windows.units[window]) {
            p = decode_one_valid(p, dst);
            continue;
        }
        const Utf8Shuffles &w = windows.shuffles[window];
        const __m128i pairs = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(w.low_bytes)));
        const __m128i leads = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(w.leads)));
        store(dst, _mm_or_si128(_mm_or_si128(_mm_and_si128(pairs, lowMask),
                                             _mm_srli_epi16(_mm_and_si128(pairs, highMask), 2)),
                                _mm_slli_epi16(leads, 12)));
        p += windows.bytes[window];
        dst += windows.units[window];
    }
    while (p < end)
        p = decode_one_valid(p, dst);
    return dst - start;
}

} // namespace
#endif

qsizetype SimdText::decode_valid_utf8(const uchar *src, qsizetype n, char16_t *dst)
{
#if QUILLMIRE_SSE2
    return decode_valid_utf8_avx2(src, n, dst);
#else
    Q_UNUSED(src);
    Q_UNUSED(n);
    Q_UNUSED(dst);
    return 0;
#endif
}
