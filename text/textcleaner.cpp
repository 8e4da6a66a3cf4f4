#include "text/textcleaner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLMIRE_SSE2 1
#endif

namespace {

enum class Rule { LineBreaks, Normalize, Aggressive };

#if QUILLMIRE_SSE2
// Units in [low, low + span]: unsigned 16-bit range test with SSE2's saturating subtract.
inline __m128i in_range(__m128i v, char16_t low, char16_t span)
{
    const __m128i offset = _mm_sub_epi16(v, _mm_set1_epi16(short(low)));
    return _mm_cmpeq_epi16(_mm_subs_epu16(offset, _mm_set1_epi16(short(span))), _mm_setzero_si128());
}

inline __m128i equals(__m128i v, char16_t c)
{
    return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c)));
}

// All-ones in the units that the rule passes through unchanged.
template<Rule rule>
inline __m128i kept_units(__m128i v)
{
    const __m128i tabOrLf = in_range(v, 0x09, 1);
    if constexpr (rule == Rule::LineBreaks)
        return _mm_andnot_si128(equals(v, 0x0D), _mm_set1_epi16(-1));
    if constexpr (rule == Rule::Aggressive)
        return _mm_or_si128(_mm_or_si128(tabOrLf, in_range(v, 0x20, 0x5E)), in_range(v, 0x80, 0xFF7F));
    const __m128i plain = _mm_or_si128(_mm_or_si128(tabOrLf, in_range(v, 0x20, 0x5E)), in_range(v, 0xA1, 0xFF5E));
    const __m128i dropped = _mm_or_si128(in_range(v, 0x200B, 2), equals(v, 0xFEFF));
    return _mm_andnot_si128(dropped, plain);
}
#endif

template<Rule rule>
inline bool is_kept(char16_t c)
{
    if constexpr (rule == Rule::LineBreaks)
        return c != 0x0D;
    if constexpr (rule == Rule::Aggressive)
        return c == 0x09 || c == 0x0A || (c >= 0x20 && c != 0x7F);
    return c == 0x09 || c == 0x0A || (c >= 0x20 && c < 0x7F)
           || (c > 0xA0 && c != 0xFEFF && (c < 0x200B || c > 0x200D));
}

// Writes what the rule makes of the unit that is_kept rejected; next is the unit after
// it (0 at the end), for the CR LF pair.
template<Rule rule>
inline void count_unit(char16_t c, CleanCounts *counts)
{
    if (rule != Rule::Normalize || !counts || c == 0x0D)
        return;
    if (c == 0xA0)
        ++counts->no_break_spaces;
    else if (c == 0)
        ++counts->nuls;
    else if (c == 0xFEFF || (c >= 0x200B && c <= 0x200D))
        ++counts->zero_width;
    else
        ++counts->controls;
}

template<Rule rule>
inline char16_t *clean_unit(char16_t c, char16_t next, char16_t *dst)
{
    if (c == 0x0D) {
        if (rule != Rule::Aggressive && next != 0x0A)
            *dst++ = u'\n';
    } else if (rule == Rule::Normalize && c == 0xA0) {
        *dst++ = u' ';
    }
    return dst;
}

// Length of the leading run of units that the rule keeps; with countLf, adds the LFs
// in that run to *lfs.
template<Rule rule, bool countLf = false>
qsizetype keptLength(const char16_t *src, qsizetype n, qsizetype *lfs = nullptr)
{
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const int mask = _mm_movemask_epi8(kept_units<rule>(v));
        const int stop = mask == 0xFFFF ? 16 : __builtin_ctz(unsigned(~mask));   // in bytes
        if constexpr (countLf) {
            const unsigned lf = unsigned(_mm_movemask_epi8(equals(v, 0x0A))) & ((1u << stop) - 1);
            *lfs += __builtin_popcount(lf) / 2;
        }
        if (mask != 0xFFFF)
            return i + stop / 2;
    }
#endif
    while (i < n && is_kept<rule>(src[i])) {
        if constexpr (countLf)
            *lfs += src[i] == 0x0A;
        ++i;
    }
    return i;
}

// One pass with a read and a write position over the same buffer: the write
// position never passes the read position, so nothing is overwritten before it is read.
// With ends, the line breaks are counted by kind on the way: the LFs the kept runs hold,
// less those that end a CR LF, and the CRs.
template<Rule rule, bool countEnds = false>
QString clean(QString text, CleanCounts *counts = nullptr, LineEndCounts *ends = nullptr)
{
    const qsizetype n = text.size();
    qsizetype lfs = 0;
    LineEndCounts found;
    qsizetype r = keptLength<rule, countEnds>(reinterpret_cast<const char16_t *>(text.constData()), n, &lfs);
    if (r < n) {
        char16_t *const data = reinterpret_cast<char16_t *>(text.data());
        char16_t *dst = data + r;
        while (r < n) {
            const char16_t next = r + 1 < n ? data[r + 1] : 0;
            if constexpr (countEnds) {
                if (data[r] == 0x0D)
                    ++(next == 0x0A ? found.crlf : found.cr);
            }
            count_unit<rule>(data[r], counts);
            dst = clean_unit<rule>(data[r], next, dst);
            ++r;
            const qsizetype run = keptLength<rule, countEnds>(data + r, n - r, &lfs);
            if (dst != data + r)
                std::copy(data + r, data + r + run, dst);
            dst += run;
            r += run;
        }
        text.truncate(dst - data);
    }
    if constexpr (countEnds) {
        found.lf = lfs - found.crlf;
        *ends += found;
    }
    return text;
}

} // namespace

QString TextCleaner::convert_line_breaks(QString text)
{
    return clean<Rule::LineBreaks>(std::move(text));
}

QString TextCleaner::normalize_line_endings(QString text)
{
    return clean<Rule::Normalize>(std::move(text));
}

QString TextCleaner::normalize_line_endings(QString text, CleanCounts *counts)
{
    return clean<Rule::Normalize>(std::move(text), counts);
}

QString TextCleaner::normalize_line_endings(QString text, CleanCounts *counts, LineEndCounts *ends)
{
    return clean<Rule::Normalize, true>(std::move(text), counts, ends);
}

QString TextCleaner::clean_aggressive(QString text)
{
    return clean<Rule::Aggressive>(std::move(text));
}

QString TextCleaner::plain_text_form(QString text)
{
    // As above, a loop the compiler vectorises: Qt's own walks a switch per character.
    char16_t *unit = reinterpret_cast<char16_t *>(text.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = unit[i];
        const bool line = c == u'\u2029' || c == u'\u2028' || c == u'\ufdd0' || c == u'\ufdd1';
        unit[i] = line ? u'\n' : c == u'\u00a0' ? u' ' : c;
    }
    return text;
}

QString TextCleaner::block_separators_to_line_breaks(QString text)
{
    // A plain loop, which the compiler vectorises, rather than QString::replace: on a
    // big document this pass is a good part of the cost of saving.
    char16_t *unit = reinterpret_cast<char16_t *>(text.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i)
        unit[i] = unit[i] == u'\u2029' ? u'\n' : unit[i];
    return text;
}
