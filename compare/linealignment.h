#pragma once

#include <QList>
#include <QPair>
#include <QStringView>

// Line matching of two texts the way a diff does: lines are paired up by a patience diff
// (libgit2's xdiff), so a line inserted near the top leaves the lines after it matched.
// Pure functions on the texts; nothing here knows of editors.

enum class HunkKind { Added, Removed, Changed };

// One run of lines that differ: left lines [left_start, left_start + left_count) stand for
// right lines [right_start, right_start + right_count). An added hunk has no left lines:
// its left_start is the left line the right lines would go before (the left line count
// when they go at the end); a removed one the same the other way round. Lines count from 0.
struct LineHunk {
    int left_start = 0;
    int left_count = 0;
    int right_start = 0;
    int right_count = 0;
    HunkKind kind = HunkKind::Changed;
    bool operator==(const LineHunk &) const = default;
};

struct AlignOptions {
    // Off: only white space at line ends is ignored (and a CR before the break, so CR LF
    // equals LF). On: every white-space character is ignored.
    bool ignore_all_space = false;
    // Texts whose lines between their common start and end number more than this on
    // either side are cut where both have the same long run of lines around a line each
    // has once, and the pieces are matched side by side on several threads (0: the
    // machine's cores). Below it the matching is one diff of the whole, as git's.
    int split_lines = 100000;
    int threads = 0;
};

struct LineAlignment {
    QList<LineHunk> hunks;   // ascending on both sides, never touching on both at once
    int left_lines = 0;      // lines compared on each side (a text's final empty line is not)
    int right_lines = 0;
    int pieces = 1;          // how many pieces the lines were cut into for matching
    // Where each line starts in its text (line_starts.size() == lines + 1; the last entry is
    // where a line after the last one would start).
    QList<int> left_starts;
    QList<int> right_starts;

    // The alignment map: the line of the other side that stands beside this one. A line
    // in unchanged text maps to its twin; inside a hunk to the line as many lines into the
    // other side's part (its last line when that part is shorter, the line after the gap
    // when it is empty).
    int right_line_for(int left_line) const;
    int left_line_for(int right_line) const;

    int count(HunkKind kind) const;
};

// Matches the lines of two texts whose lines end in U+2029 (a document's raw text) or LF.
// A final empty line (the text ends in a break) takes no part, so a missing final line
// break is no difference. Matching never reads the texts after returning.
LineAlignment align_lines(QStringView left, QStringView right, const AlignOptions &options = {});

// The line the hunk-relative map gives on the other side, for a line at or after the
// hunk's start on this side: from hunk start/count on this side to start/count there.
int map_line_through(int line, int start, int count, int otherStart, int otherCount);

// The characters that differ between two lines, as (position, length) ranges into each,
// ascending. Common start and end are trimmed; the rest is a longest common subsequence
// of characters while the two middles are short enough (their product at most budget)
// and it holds at least half of the longer middle, else the whole middles.
struct CharDifference {
    QList<QPair<int, int>> left;
    QList<QPair<int, int>> right;
};
constexpr qsizetype CharDiffBudget = 1 << 20;
CharDifference char_difference(QStringView left, QStringView right, qsizetype budget = CharDiffBudget);
