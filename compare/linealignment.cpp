#include "compare/linealignment.h"

#include "compare/parallelrun.h"

#include <QByteArray>
#include <QString>
#include <QtAlgorithms>

#include <git2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool is_break(char16_t c)
{
    return c == u'\n' || c == 0x2029;
}

// One text's lines as the matcher sees them: white space taken off as the options say (a
// CR before a break is white space at the line's end, so CR LF folds into LF), in UTF-8,
// each line ending in LF. Here they are where each starts and a hash of each, for finding
// equal lines quickly; the UTF-8 is written only for the stretches that are diffed, as
// each is, into memory that is used again: fresh memory costs its first write, and a
// million lines in UTF-8 cost more than the hashes that find what need not be diffed.
struct Lines {
    QStringView text;
    bool ignoreAll = false;
    QList<int> starts;                 // in the text; count + 1 entries
    std::vector<quint64> hashes;       // of each line, without its LF
    int count = 0;
    // Where a line's text ends: at its break or the text's end.
    qsizetype line_end(int line) const
    {
        return qMin<qsizetype>(starts.at(line + 1) - 1, text.size());
    }
};

quint64 hash_bytes(const char *p, qsizetype n)
{
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    quint64 word = 0;
    std::memcpy(&word, p, size_t(n));
    h = (h ^ word) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
}

char *put_utf8(char *out, const char16_t *s, qsizetype &pos, qsizetype to)
{
    const char32_t c = s[pos];
    if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
        return out;
    }
    if (QChar::isHighSurrogate(c) && pos + 1 < to && QChar::isLowSurrogate(s[pos + 1])) {
        const char32_t u = QChar::surrogateToUcs4(char16_t(c), s[++pos]);
        *out++ = char(0xF0 | (u >> 18));
        *out++ = char(0x80 | ((u >> 12) & 0x3F));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
        return out;
    }
    // A lone surrogate is written as if it were a character, so that two lines are equal
    // in UTF-8 exactly when they are equal as they stand.
    const char32_t u = c;
    *out++ = char(0xE0 | (u >> 12));
    *out++ = char(0x80 | ((u >> 6) & 0x3F));
    *out++ = char(0x80 | (u & 0x3F));
    return out;
}

bool is_space(char16_t c)
{
    return c < 0x80 ? (c == u' ' || (c >= 9 && c <= 13)) : QChar::isSpace(char32_t(c));
}

// Writes the line [from, to) of s (to at its break or the text's end) as the matcher sees
// it, without LF, to out, which has room for three bytes a unit; returns the end.
char *normalise_line(const char16_t *s, qsizetype from, qsizetype to, bool ignoreAll, char *out)
{
    char *kept = out;   // after the last character that is not white space
    for (qsizetype pos = from; pos < to; ++pos) {
        const char16_t c = s[pos];
        const bool space = is_space(c);
        if (space && ignoreAll)
            continue;
        if (c < 0x80)
            *out++ = char(c);
        else
            out = put_utf8(out, s, pos, to);
        if (!space)
            kept = out;
    }
    return kept;
}

// A line normalised into a buffer of the thread's own.
QByteArrayView normalised(const Lines &lines, int line, std::vector<char> &scratch)
{
    const qsizetype from = lines.starts.at(line), to = lines.line_end(line);
    scratch.resize(size_t(3 * (to - from) + 1));
    const auto *s = reinterpret_cast<const char16_t *>(lines.text.utf16());
    return {scratch.data(), normalise_line(s, from, to, lines.ignoreAll, scratch.data()) - scratch.data()};
}

// The breaks in [from, to), eight units at a time where the processor allows.
qsizetype count_breaks(const char16_t *from, const char16_t *to)
{
    qsizetype n = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16(0x0a), ps = _mm_set1_epi16(short(0x2029));
    for (; to - from >= 8; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(units, ps));
        n += qPopulationCount(uint(_mm_movemask_epi8(hits))) / 2;
    }
#endif
    return n + std::count_if(from, to, is_break);
}

bool same_line(const Lines &a, int i, const Lines &b, int j)
{
    if (a.hashes[size_t(i)] != b.hashes[size_t(j)])
        return false;
    thread_local std::vector<char> left, right;
    return normalised(a, i, left) == normalised(b, j, right);
}

// The first break in [from, to), or to.
qsizetype next_break(const char16_t *s, qsizetype from, qsizetype to)
{
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16(0x0a), ps = _mm_set1_epi16(short(0x2029));
    for (; to - from >= 8; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + from));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(units, ps)));
        if (hits)
            return from + qCountTrailingZeroBits(uint(hits)) / 2;
    }
#endif
    while (from < to && !is_break(s[from]))
        ++from;
    return from;
}

// A hash of line [from, to) as the matcher sees it: equal lines hash alike. With only the
// white space at its end ignored that is the line's own UTF-16 less that white space (a
// line's UTF-8 is equal exactly when its UTF-16 is); with all of it ignored, its UTF-8.
quint64 line_hash(const char16_t *s, qsizetype from, qsizetype to, bool ignoreAll, std::vector<char> &scratch)
{
    if (!ignoreAll) {
        while (to > from && is_space(s[to - 1]))
            --to;
        return hash_bytes(reinterpret_cast<const char *>(s + from), 2 * (to - from));
    }
    if (scratch.size() < size_t(3 * (to - from) + 1))
        scratch.resize(size_t(3 * (to - from) + 1));
    return hash_bytes(scratch.data(), normalise_line(s, from, to, true, scratch.data()) - scratch.data());
}

// Splits the text into lines on several threads, a stretch of it each: where each starts
// and its hash. The stretches' lines are counted first, so that each
// writes straight to its place. A final empty line, when the text ends in a break, is
// left out; the last start is where a line after the last would start (one past the
// text's end when its last line has no break).
Lines split_lines(QStringView text, bool ignoreAll, int threads)
{
    Lines lines;
    lines.text = text;
    lines.ignoreAll = ignoreAll;
    const auto *s = reinterpret_cast<const char16_t *>(text.utf16());
    const int pieces = text.size() < (1 << 20) ? 1 : qMax(1, 4 * threads);
    std::vector<qsizetype> bounds{0};
    for (int k = 1; k < pieces; ++k) {
        qsizetype at = qMax(bounds.back(), text.size() * k / pieces);
        while (at < text.size() && !is_break(s[at]))
            ++at;
        bounds.push_back(qMin(at + 1, text.size()));
    }
    bounds.push_back(text.size());
    const int parts = int(bounds.size()) - 1;
    // Lines of each stretch: its breaks, and one more for a last line without one.
    std::vector<qsizetype> lineBase(size_t(parts) + 1, 0);
    run_in_parallel(parts, [&](int k) {
        const char16_t *from = s + bounds[size_t(k)], *to = s + bounds[size_t(k) + 1];
        qsizetype n = count_breaks(from, to);
        if (to == s + text.size() && to > from && !is_break(to[-1]))
            ++n;
        lineBase[size_t(k) + 1] = n;
    }, threads);
    for (int k = 0; k < parts; ++k)
        lineBase[size_t(k) + 1] += lineBase[size_t(k)];
    lines.count = int(lineBase.back());
    lines.starts.resize(lines.count + 1);
    lines.hashes.resize(size_t(lines.count));
    run_in_parallel(parts, [&](int k) {
        std::vector<char> scratch;
        size_t line = size_t(lineBase[size_t(k)]);
        for (qsizetype pos = bounds[size_t(k)]; pos < bounds[size_t(k) + 1]; ++line) {
            const qsizetype end = next_break(s, pos, bounds[size_t(k) + 1]);
            lines.starts[qsizetype(line)] = int(pos);
            lines.hashes[line] = line_hash(s, pos, end, ignoreAll, scratch);
            pos = end + 1;
        }
    }, threads);
    const bool lastHasBreak = text.isEmpty() || is_break(s[text.size() - 1]);
    lines.starts.back() = lines.count == 0 ? 0 : int(text.size() + (lastHasBreak ? 0 : 1));
    return lines;
}

// Memory kept from one use to the next on a thread, so that it is paged in once; what is
// not written to is never paged in, so it may be sized for the worst case.
struct ByteBuffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    char *reserve(size_t bytes)
    {
        if (bytes > capacity) {
            data.reset(new char[bytes]);
            capacity = bytes;
        }
        return data.get();
    }
};

// Lines [first, last) in UTF-8, each ending in LF, into the buffer; returns their size.
qsizetype utf8_of(const Lines &lines, int first, int last, ByteBuffer &buffer)
{
    const qsizetype units = lines.starts.at(last) - lines.starts.at(first);
    char *const begin = buffer.reserve(size_t(3 * units + 1));
    const auto *s = reinterpret_cast<const char16_t *>(lines.text.utf16());
    char *out = begin;
    for (int line = first; line < last; ++line) {
        out = normalise_line(s, lines.starts.at(line), lines.line_end(line), lines.ignoreAll, out);
        *out++ = '\n';
    }
    return out - begin;
}

// Whether lines [i, i + n) of a are lines [j, j + n) of b: the same text is the same
// lines, else line by line.
bool same_lines(const Lines &a, int i, const Lines &b, int j, int n)
{
    if (n <= 0)
        return true;
    constexpr int Chunk = 1 << 16;   // lines; more are checked a chunk a thread
    if (n > 2 * Chunk) {
        std::atomic<bool> same{true};
        run_in_parallel((n + Chunk - 1) / Chunk, [&](int k) {
            if (same && !same_lines(a, i + k * Chunk, b, j + k * Chunk, qMin(Chunk, n - k * Chunk)))
                same = false;
        });
        return same;
    }
    for (int k = 0; k < n; ++k) {
        if (a.hashes[size_t(i + k)] != b.hashes[size_t(j + k)])
            return false;
    }
    const qsizetype aFrom = a.starts.at(i), aTo = a.line_end(i + n - 1);
    const qsizetype bFrom = b.starts.at(j), bTo = b.line_end(j + n - 1);
    if (a.text.sliced(aFrom, aTo - aFrom) == b.text.sliced(bFrom, bTo - bFrom))
        return true;
    for (int k = 0; k < n; ++k) {
        if (!same_line(a, i + k, b, j + k))
            return false;
    }
    return true;
}

// The lines both texts start with, and then those both end with among the rest. The
// hashes find them; the texts confirm them.
std::pair<int, int> common_ends(const Lines &a, const Lines &b)
{
    const int shorter = qMin(a.count, b.count);
    int head = 0;
    while (head < shorter && a.hashes[size_t(head)] == b.hashes[size_t(head)])
        ++head;
    if (!same_lines(a, 0, b, 0, head)) {
        int exact = 0;
        while (exact < head && same_line(a, exact, b, exact))
            ++exact;
        head = exact;
    }
    int tail = 0;
    while (tail < shorter - head && a.hashes[size_t(a.count - 1 - tail)] == b.hashes[size_t(b.count - 1 - tail)])
        ++tail;
    if (!same_lines(a, a.count - tail, b, b.count - tail, tail)) {
        int exact = 0;
        while (exact < tail && same_line(a, a.count - 1 - exact, b, b.count - 1 - exact))
            ++exact;
        tail = exact;
    }
    return {head, tail};
}

// Lines left out of the matching keep this many lines of margin beside what is matched,
// so that a hunk can still slide as git slides it (its indent heuristic looks at most
// 100 lines away) and the result stays the one git gives for the whole files.
constexpr int SlideMargin = 200;

void init_libgit2()
{
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });
}

int collect_hunk(const git_diff_delta *, const git_diff_hunk *hunk, void *payload)
{
    auto *hunks = static_cast<QList<LineHunk> *>(payload);
    LineHunk out;
    // xdiff counts from 1, and names the line before an insertion as an empty side's start.
    out.left_count = int(hunk->old_lines);
    out.right_count = int(hunk->new_lines);
    out.left_start = out.left_count > 0 ? hunk->old_start - 1 : hunk->old_start;
    out.right_start = out.right_count > 0 ? hunk->new_start - 1 : hunk->new_start;
    out.kind = out.left_count == 0 ? HunkKind::Added
             : out.right_count == 0 ? HunkKind::Removed
                                    : HunkKind::Changed;
    hunks->append(out);
    return 0;
}

// A stretch of lines of each side: [left, leftEnd) against [right, rightEnd).
struct Span {
    int left = 0, leftEnd = 0, right = 0, rightEnd = 0;
};

// The UTF-8 that diff_span hands xdiff, a pair for each thread.
thread_local ByteBuffer diff_buffers[2];

// xdiff on the two stretches, its hunks in lines of the whole texts.
QList<LineHunk> diff_span(const Lines &a, const Lines &b, const Span &span)
{
    QList<LineHunk> hunks;
    if (span.left == span.leftEnd && span.right == span.rightEnd)
        return hunks;
    git_diff_options diffOptions;
    git_diff_options_init(&diffOptions, GIT_DIFF_OPTIONS_VERSION);
    // Patience pairs unique lines first, which keeps moved functions and blank lines from
    // being matched across each other; the indent heuristic slides a hunk to where a
    // reader would cut it, as git's command line does. Text always: a NUL is a character.
    diffOptions.flags = GIT_DIFF_PATIENCE | GIT_DIFF_INDENT_HEURISTIC | GIT_DIFF_FORCE_TEXT;
    diffOptions.context_lines = 0;
    diffOptions.interhunk_lines = 0;
    ByteBuffer &leftBytes = diff_buffers[0], &rightBytes = diff_buffers[1];
    const qsizetype leftSize = utf8_of(a, span.left, span.leftEnd, leftBytes);
    const qsizetype rightSize = utf8_of(b, span.right, span.rightEnd, rightBytes);
    git_diff_buffers(leftBytes.data.get(), size_t(leftSize), nullptr, rightBytes.data.get(), size_t(rightSize),
                     nullptr, &diffOptions, nullptr, nullptr, collect_hunk, nullptr, &hunks);
    for (LineHunk &h : hunks) {
        h.left_start += span.left;
        h.right_start += span.right;
    }
    return hunks;
}

// Whether any line of the left stretch is also in the right one, by their hashes (two
// lines that only share a hash count as shared: the answer errs towards diffing). The
// hashes are shared out among the threads by value, each with a table of its own.
bool share_a_line(const Lines &a, const Lines &b, const Span &span, int threads)
{
    std::atomic<bool> found{false};
    const int parts = qMax(1, threads);
    run_in_parallel(parts, [&](int part) {
        auto mine = [parts, part](quint64 h) { return int((h >> 40) % quint64(parts)) == part; };
        size_t size = 64;
        while (size < 2 * size_t(span.rightEnd - span.right) / size_t(parts) + 64)
            size *= 2;
        const size_t mask = size - 1;
        std::vector<quint64> table(size, 0);   // 0: free (a hash of 0 is kept as 1)
        auto slot = [&](quint64 h) {
            size_t i = size_t(h) & mask;
            while (table[i] != 0 && table[i] != h)
                i = (i + 1) & mask;
            return i;
        };
        for (int j = span.right; j < span.rightEnd; ++j) {
            const quint64 h = qMax<quint64>(b.hashes[size_t(j)], 1);
            if (mine(h))
                table[slot(h)] = h;
        }
        for (int i = span.left; i < span.leftEnd && !found.load(std::memory_order_relaxed); ++i) {
            const quint64 h = qMax<quint64>(a.hashes[size_t(i)], 1);
            if (mine(h) && table[slot(h)] == h)
                found = true;
        }
    }, parts);
    return found;
}

// Cuts between the stretches' pieces: a line that each side has once, with the same
// SlideMargin lines before and after it on both sides. No hunk can slide across such a
// line, and the heuristics that place a hunk look no further than the margin, so the
// pieces are diffed as the whole would be. Candidates are tried near evenly spaced places
// of the left side; each cut comes after the one before on both sides.
std::vector<std::pair<int, int>> find_cuts(const Lines &a, const Lines &b, const Span &span, int pieces,
                                           bool *rightHasAny)
{
    constexpr int Tries = 64, Spacing = 37;
    struct Candidate {
        quint64 hash = 0;
        int left = 0, right = 0;   // how often each side has it
        int rightLine = -1;
        bool used = false;
    };
    size_t size = 64;
    while (size < size_t(4 * pieces * Tries))
        size *= 2;
    const size_t mask = size - 1;
    std::vector<Candidate> table(size);
    auto find = [&](quint64 h) -> Candidate & {
        size_t i = size_t(h) & mask;
        while (table[i].used && table[i].hash != h)
            i = (i + 1) & mask;
        return table[i];
    };
    const int leftLines = span.leftEnd - span.left;
    auto tryLine = [&](int k, int j) { return span.left + int(qint64(leftLines) * k / pieces) + j * Spacing; };
    for (int k = 1; k < pieces; ++k) {
        for (int j = 0; j < Tries; ++j) {
            const int line = tryLine(k, j);
            if (line >= span.leftEnd)
                break;
            Candidate &c = find(a.hashes[size_t(line)]);
            c.used = true;
            c.hash = a.hashes[size_t(line)];
        }
    }
    run_in_parallel(2, [&](int side) {
        if (side == 0) {
            for (int i = span.left; i < span.leftEnd; ++i) {
                Candidate &c = find(a.hashes[size_t(i)]);
                if (c.used)
                    ++c.left;
            }
        } else {
            for (int j = span.right; j < span.rightEnd; ++j) {
                Candidate &c = find(b.hashes[size_t(j)]);
                if (c.used) {
                    ++c.right;
                    c.rightLine = j;
                }
            }
        }
    }, 2);
    *rightHasAny = std::any_of(table.begin(), table.end(), [](const Candidate &c) { return c.right > 0; });

    // The candidates each side has once, in the longest chain that ascends on both sides
    // (as patience pairs unique lines): a block moved away from the rest has fewer of
    // them than the rest, and is not cut at.
    std::vector<std::pair<int, int>> unique;
    for (int k = 1; k < pieces; ++k) {
        for (int j = 0; j < Tries; ++j) {
            const int l = tryLine(k, j);
            if (l >= span.leftEnd)
                break;
            const Candidate &c = find(a.hashes[size_t(l)]);
            if (c.left == 1 && c.right == 1)
                unique.emplace_back(l, c.rightLine);
        }
    }
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::vector<int> tails, previous(unique.size(), -1);   // indices into unique
    for (int i = 0; i < int(unique.size()); ++i) {
        auto at = std::lower_bound(tails.begin(), tails.end(), unique[size_t(i)].second,
                                   [&](int t, int r) { return unique[size_t(t)].second < r; });
        if (at != tails.begin())
            previous[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<std::pair<int, int>> chain;
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        chain.push_back(unique[size_t(i)]);
    std::reverse(chain.begin(), chain.end());

    // The first in the chain at or after each place that has its margin equal on both sides.
    std::vector<std::pair<int, int>> cuts;
    int lastLeft = span.left, lastRight = span.right;
    for (const auto &[l, r] : chain) {
        const int place = int(cuts.size()) + 1;
        if (place >= pieces)
            break;
        if (l < span.left + int(qint64(leftLines) * place / pieces) || l - SlideMargin <= lastLeft
            || r - SlideMargin <= lastRight || l + SlideMargin >= span.leftEnd || r + SlideMargin >= span.rightEnd)
            continue;
        if (!same_lines(a, l - SlideMargin, b, r - SlideMargin, 2 * SlideMargin + 1))
            continue;
        cuts.emplace_back(l, r);
        lastLeft = l;
        lastRight = r;
    }
    return cuts;
}

QList<LineHunk> match_span(const Lines &a, const Lines &b, const Span &span, const Span &core,
                           const AlignOptions &options, int threads, int *pieceCount)
{
    const int longer = qMax(span.leftEnd - span.left, span.rightEnd - span.right);
    if (longer <= options.split_lines)
        return diff_span(a, b, span);
    const int pieces = qBound(2, longer / qMax(options.split_lines / 4, 1), 4 * threads);
    bool rightHasAny = true;
    const std::vector<std::pair<int, int>> cuts = find_cuts(a, b, span, pieces, &rightHasAny);
    if (cuts.empty()) {
        // Nothing in common: the whole of what differs is one changed hunk, as xdiff would
        // find after hashing every line twice. (With one side empty the hunk may slide
        // across equal lines: xdiff places it.)
        const bool bothSides = core.leftEnd > core.left && core.rightEnd > core.right;
        if (!rightHasAny && bothSides && !share_a_line(a, b, core, threads)) {
            return {LineHunk{core.left, core.leftEnd - core.left, core.right, core.rightEnd - core.right,
                             HunkKind::Changed}};
        }
        return diff_span(a, b, span);
    }
    std::vector<Span> spans;
    int left = span.left, right = span.right;
    for (const auto &[l, r] : cuts) {
        spans.push_back({left, l, right, r});
        left = l;
        right = r;
    }
    spans.push_back({left, span.leftEnd, right, span.rightEnd});
    *pieceCount = int(spans.size());
    std::vector<QList<LineHunk>> found(spans.size());
    run_in_parallel(int(spans.size()), [&](int k) { found[size_t(k)] = diff_span(a, b, spans[size_t(k)]); },
                    threads);
    QList<LineHunk> hunks;
    for (const QList<LineHunk> &piece : found)
        hunks += piece;
    return hunks;
}

} // namespace

int map_line_through(int line, int start, int count, int otherStart, int otherCount)
{
    const int into = line - start;
    if (into >= count)
        return otherStart + otherCount + (into - count);
    return otherStart + qMin(into, qMax(otherCount - 1, 0));
}

int LineAlignment::right_line_for(int left_line) const
{
    // The last hunk starting at or before the line decides; before the first, lines pair.
    auto after = std::upper_bound(hunks.begin(), hunks.end(), left_line,
                                  [](int line, const LineHunk &h) { return line < h.left_start; });
    if (after == hunks.begin())
        return left_line;
    const LineHunk &h = *(after - 1);
    return map_line_through(left_line, h.left_start, h.left_count, h.right_start, h.right_count);
}

int LineAlignment::left_line_for(int right_line) const
{
    auto after = std::upper_bound(hunks.begin(), hunks.end(), right_line,
                                  [](int line, const LineHunk &h) { return line < h.right_start; });
    if (after == hunks.begin())
        return right_line;
    const LineHunk &h = *(after - 1);
    return map_line_through(right_line, h.right_start, h.right_count, h.left_start, h.left_count);
}

int LineAlignment::count(HunkKind kind) const
{
    return int(std::count_if(hunks.begin(), hunks.end(), [kind](const LineHunk &h) { return h.kind == kind; }));
}

LineAlignment align_lines(QStringView left, QStringView right, const AlignOptions &options)
{
    init_libgit2();
    const int threads = options.threads > 0 ? options.threads : parallel_threads();
    Lines a, b;
    run_in_parallel(2, [&](int side) {
        if (side == 0)
            a = split_lines(left, options.ignore_all_space, qMax(1, threads / 2));
        else
            b = split_lines(right, options.ignore_all_space, qMax(1, threads / 2));
    }, 2);
    LineAlignment result;
    result.left_lines = a.count;
    result.right_lines = b.count;

    // xdiff's cost is hashing every line it is given: the lines both texts start and end
    // with are left out, less a margin.
    const auto [head, tail] = common_ends(a, b);
    const int headCut = qMax(head - SlideMargin, 0), tailCut = qMax(tail - SlideMargin, 0);
    const Span span{headCut, a.count - tailCut, headCut, b.count - tailCut};
    const Span core{head, a.count - tail, head, b.count - tail};
    result.hunks = match_span(a, b, span, core, options, threads, &result.pieces);
    // This thread's buffers for xdiff go with the matching (the helpers' went with them).
    for (ByteBuffer &buffer : diff_buffers)
        buffer = ByteBuffer();
    result.left_starts = std::move(a.starts);
    result.right_starts = std::move(b.starts);
    return result;
}

namespace {

// Appends index to the ranges, growing the last range when it ends right before it.
void add_index(QList<QPair<int, int>> &ranges, int index)
{
    if (!ranges.isEmpty() && ranges.back().first + ranges.back().second == index)
        ++ranges.back().second;
    else
        ranges.append({index, 1});
}

} // namespace

CharDifference char_difference(QStringView left, QStringView right, qsizetype budget)
{
    qsizetype head = 0;
    const qsizetype shorter = qMin(left.size(), right.size());
    while (head < shorter && left[head] == right[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && left[left.size() - 1 - tail] == right[right.size() - 1 - tail])
        ++tail;
    const qsizetype m = left.size() - head - tail;
    const qsizetype n = right.size() - head - tail;
    CharDifference out;
    if (m == 0 || n == 0 || m * n > budget) {
        if (m > 0)
            out.left.append({int(head), int(m)});
        if (n > 0)
            out.right.append({int(head), int(n)});
        return out;
    }
    const QStringView a = left.sliced(head, m);
    const QStringView b = right.sliced(head, n);
    // lcs[i * (n + 1) + j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<int> lcs(size_t((m + 1) * (n + 1)), 0);
    auto at = [n, &lcs](qsizetype i, qsizetype j) -> int & { return lcs[size_t(i * (n + 1) + j)]; };
    for (qsizetype i = m - 1; i >= 0; --i)
        for (qsizetype j = n - 1; j >= 0; --j)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : qMax(at(i + 1, j), at(i, j + 1));
    // Lines that share only scattered characters read better marked whole than as
    // confetti: the characters in common must be at least half the longer middle.
    if (2 * qsizetype(at(0, 0)) < qMax(m, n)) {
        out.left.append({int(head), int(m)});
        out.right.append({int(head), int(n)});
        return out;
    }
    qsizetype i = 0, j = 0;
    while (i < m || j < n) {
        if (i < m && j < n && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (j < n && (i == m || at(i, j + 1) >= at(i + 1, j))) {
            add_index(out.right, int(head + j++));
        } else {
            add_index(out.left, int(head + i++));
        }
    }
    return out;
}
