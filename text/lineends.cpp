/*
 * Turns counts of LF, CR LF and CR breaks into the wording shown to the user and the choice of a
 * line end to keep, and writes LF text out with another line end. The wording and the choice rest
 * on the dominant and uniform checks, so a change to how ties fall there shows in them too. The
 * conversion stands apart and uses no counts but the number of breaks.
 */
#include "text/lineends.h"

#include <QStringList>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLMIRE_SSE2 1
#endif

LineEnd LineEndCounts::dominant() const
{
    // The mix of strict and loose comparisons settles ties: 3 LF and 3 CR LF give LF, while 1 LF,
    // 3 CR LF and 3 CR give CR LF.
    if (crlf > lf && crlf >= cr)
        return LineEnd::CrLf;
    if (cr > lf && cr > crlf)
        return LineEnd::Cr;
    return LineEnd::Lf;
}

bool LineEndCounts::uniform(LineEnd *end) const
{
    // On false, end is left unset, so callers must test the result before reading it.
    if (mixed())
        return false;
    *end = dominant();
    return true;
}

LineEndCounts LineEndCounts::all(LineEnd end, qsizetype n)
{
    LineEndCounts counts;
    (end == LineEnd::CrLf ? counts.crlf : end == LineEnd::Cr ? counts.cr : counts.lf) = n;
    return counts;
}

QString line_end_name(LineEnd end)
{
    switch (end) {
    case LineEnd::CrLf:
        return QStringLiteral("CR LF");
    case LineEnd::Cr:
        return QStringLiteral("CR");
    case LineEnd::Lf:
        break;
    }
    return QStringLiteral("LF");
}

QString line_end_label(const LineEndCounts &counts)
{
    LineEnd end;
    if (!counts.uniform(&end))
        return QStringLiteral("Mixed");
    return end == LineEnd::CrLf ? QStringLiteral("CRLF") : line_end_name(end);
}

QString line_end_counts_phrase(const LineEndCounts &counts)
{
    struct Kind {
        LineEnd end;
        qsizetype n;
    };
    Kind kinds[] = {{LineEnd::CrLf, counts.crlf}, {LineEnd::Lf, counts.lf}, {LineEnd::Cr, counts.cr}};
    // A stable sort keeps the array's order on a tie, so equal counts are named CR LF, then LF,
    // then CR.
    std::stable_sort(std::begin(kinds), std::end(kinds), [](const Kind &a, const Kind &b) { return a.n > b.n; });
    QStringList items;
    for (const Kind &kind : kinds) {
        if (kind.n > 0)
            items << QStringLiteral("%1 (%2)").arg(line_end_name(kind.end)).arg(kind.n);
    }
    // Without breaks the list is empty and value(0) gives an empty string, where last() below
    // needs an item.
    if (items.size() <= 1)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

QString line_end_notice(const LineEndCounts &file, LineEnd saved)
{
    LineEnd end;
    const bool uniform = file.uniform(&end);
    if (uniform && end == saved)
        return QString();
    return QStringLiteral("Lines end in %1 in the file; Save writes %2.")
        .arg(uniform ? line_end_name(end) : line_end_counts_phrase(file), line_end_name(saved));
}

bool line_end_to_keep(const LineEndCounts &file, LineEnd saved, LineEnd *keep)
{
    LineEnd end = file.dominant();
    // LF is passed over even when it leads: 5 LF, 2 CR LF and 1 CR give CR LF.
    if (file.mixed())
        end = file.crlf >= file.cr ? LineEnd::CrLf : LineEnd::Cr;
    if (end == saved || (file.crlf == 0 && file.cr == 0))
        return false;
    *keep = end;
    return true;
}

QString with_line_ends(QString text, LineEnd end, qsizetype breaks)
{
    if (end == LineEnd::Lf)
        return text;
    const qsizetype size = text.size();
    if (end == LineEnd::Cr) {
        // A plain loop the compiler vectorises.
        char16_t *unit = reinterpret_cast<char16_t *>(text.data());
        // data() has detached the string, so other holders of the same text keep their LFs.
        for (qsizetype i = 0; i < size; ++i)
            unit[i] = unit[i] == u'\n' ? u'\r' : unit[i];
        return text;
    }
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    if (breaks < 0)
        breaks = std::count(src, src + size, u'\n');
    // A count passed in must be exact, as it alone sizes the buffer: "a", LF, "b" is 3 units and 1
    // break, so 4 units. Too low a count would write past the end.
    if (breaks == 0)
        return text;
    QString out(size + breaks, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    qsizetype i = 0;
#if QUILLMIRE_SSE2
    // Blocks of eight units without a line break are stored whole; a block with one goes
    // unit by unit.
    const __m128i lf = _mm_set1_epi16(short(u'\n'));
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, lf)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), v);
            dst += 8;
            continue;
        }
        for (qsizetype k = i; k < i + 8; ++k) {
            if (src[k] == u'\n')
                *dst++ = u'\r';
            *dst++ = src[k];
        }
    }
#endif
    // Takes the last units, up to seven after the blocks, or the whole text without SSE2.
    for (; i < size; ++i) {
        if (src[i] == u'\n')
            *dst++ = u'\r';
        *dst++ = src[i];
    }
    return out;
}
