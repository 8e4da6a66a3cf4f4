#include "compare/linealignment.h"

#include <QByteArray>
#include <QString>

#include <git2.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

bool is_break(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QLatin1Char('\n');
}

// The text's lines as the matcher sees them, one per LF, and where each starts. A CR
// before a break is white space at the line's end, so CR LF folds into LF.
struct Lines {
    QByteArray utf8;
    QList<int> starts;
    int count = 0;
};

void append_normalised(QString &out, QStringView line, bool ignoreAll)
{
    if (!ignoreAll) {
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace())
            --end;
        out.append(line.first(end));
        return;
    }
    qsizetype run = 0;   // start of the current stretch without white space
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i].isSpace()) {
            out.append(line.sliced(run, i - run));
            run = i + 1;
        }
    }
    out.append(line.sliced(run));
}

Lines split_lines(QStringView text, bool ignoreAll)
{
    Lines lines;
    QString normal;
    normal.reserve(text.size() + 1);
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && !is_break(text[end]))
            ++end;
        lines.starts.append(int(pos));
        append_normalised(normal, text.sliced(pos, end - pos), ignoreAll);
        normal.append(QLatin1Char('\n'));
        ++lines.count;
        pos = end + 1;
        if (end == text.size())
            break;   // the last line had no break after it
    }
    // Where a line after the last would start (one past the text's end when its last line
    // has no break). A final empty line, when the text ends in a break, starts there and is
    // left out: the loop stops at the end of the text.
    lines.starts.append(int(pos));
    lines.utf8 = normal.toUtf8();
    return lines;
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

// The lines both texts start and end with, which the matcher need not see: xdiff hashes
// every line it is given, the bulk of its cost. A margin of lines stays on either side of
// the rest, so that a hunk can still slide as git slides it (its indent heuristic looks
// at most 100 lines away) and the result stays the one git gives for the whole files.
struct CommonEnds {
    qsizetype headBytes = 0;
    qsizetype tailBytes = 0;
    int headLines = 0;
};

constexpr int SlideMargin = 200;

qsizetype count_breaks(const char *from, const char *to)
{
    return std::count(from, to, '\n');
}

// Moves a line boundary `lines` lines back towards the start (or to it).
qsizetype back_lines(const QByteArray &text, qsizetype boundary, int lines)
{
    while (lines-- > 0 && boundary > 0) {
        const qsizetype previous = boundary >= 2 ? text.lastIndexOf('\n', boundary - 2) : -1;
        boundary = previous + 1;
    }
    return boundary;
}

CommonEnds common_ends(const QByteArray &a, const QByteArray &b)
{
    CommonEnds ends;
    const qsizetype shorter = qMin(a.size(), b.size());
    // Every line, the last too, ends in LF here: a boundary is a position after an LF.
    const char *pa = a.constData(), *pb = b.constData();
    qsizetype head = std::mismatch(pa, pa + shorter, pb).first - pa;
    // (lastIndexOf with a negative start would search from the end.)
    if (head < shorter)
        head = head == 0 ? 0 : a.lastIndexOf('\n', head - 1) + 1;
    head = back_lines(a, head, SlideMargin);
    ends.headBytes = head;
    ends.headLines = int(count_breaks(pa, pa + head));

    qsizetype tail = 0;
    const qsizetype room = shorter - head;
    while (tail < room && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    auto boundary = [](const QByteArray &text, qsizetype at) { return at == 0 || text[at - 1] == '\n'; };
    if (!(boundary(a, a.size() - tail) && boundary(b, b.size() - tail))) {
        // The first line start inside the common end, the same in both.
        const qsizetype next = a.indexOf('\n', a.size() - tail);
        tail = next < 0 ? 0 : a.size() - (next + 1);
    }
    // The margin, counted from the other end of the text.
    const qsizetype start = a.size() - tail;
    qsizetype cut = start;
    for (int k = 0; k < SlideMargin && cut < a.size(); ++k)
        cut = a.indexOf('\n', cut) + 1;
    ends.tailBytes = a.size() - cut;
    return ends;
}

void init_libgit2()
{
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });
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
    Lines a = split_lines(left, options.ignore_all_space);
    Lines b = split_lines(right, options.ignore_all_space);
    LineAlignment result;
    result.left_lines = a.count;
    result.right_lines = b.count;

    git_diff_options diffOptions;
    git_diff_options_init(&diffOptions, GIT_DIFF_OPTIONS_VERSION);
    // Patience pairs unique lines first, which keeps moved functions and blank lines from
    // being matched across each other; the indent heuristic slides a hunk to where a
    // reader would cut it, as git's command line does. Text always: a NUL is a character.
    diffOptions.flags = GIT_DIFF_PATIENCE | GIT_DIFF_INDENT_HEURISTIC | GIT_DIFF_FORCE_TEXT;
    diffOptions.context_lines = 0;
    diffOptions.interhunk_lines = 0;
    const CommonEnds ends = common_ends(a.utf8, b.utf8);
    const qsizetype leftMiddle = a.utf8.size() - ends.headBytes - ends.tailBytes;
    const qsizetype rightMiddle = b.utf8.size() - ends.headBytes - ends.tailBytes;
    if (leftMiddle > 0 || rightMiddle > 0) {
        git_diff_buffers(a.utf8.constData() + ends.headBytes, size_t(leftMiddle), nullptr,
                         b.utf8.constData() + ends.headBytes, size_t(rightMiddle), nullptr, &diffOptions,
                         nullptr, nullptr, collect_hunk, nullptr, &result.hunks);
    }
    for (LineHunk &h : result.hunks) {
        h.left_start += ends.headLines;
        h.right_start += ends.headLines;
    }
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
