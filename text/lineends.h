#pragma once

#include <QString>

// The line end Save writes between lines.
enum class LineEnd { Lf, CrLf, Cr };

// How the lines of a text ended before the normalising clean made every break an LF: a
// CR followed by LF counts as one CR LF, any other CR as a lone CR.
struct LineEndCounts
{
    qsizetype lf = 0;
    qsizetype crlf = 0;
    qsizetype cr = 0;

    bool operator==(const LineEndCounts &) const = default;
    LineEndCounts &operator+=(const LineEndCounts &more)
    {
        lf += more.lf;
        crlf += more.crlf;
        cr += more.cr;
        return *this;
    }
    // Lines end in more than one way.
    bool mixed() const { return (lf > 0) + (crlf > 0) + (cr > 0) > 1; }
    // The way most lines end; LF for a text without line breaks, and on a tie the first of
    // LF, CR LF, CR.
    LineEnd dominant() const;
    // The way the lines end when they all end alike (LF without line breaks), else none.
    bool uniform(LineEnd *end) const;
    // n line breaks, all of one kind.
    static LineEndCounts all(LineEnd end, qsizetype n);
};

// "LF", "CR LF", "CR": as a sentence names them.
QString line_end_name(LineEnd end);
// "LF", "CRLF", "CR" or "Mixed": the status bar's short form.
QString line_end_label(const LineEndCounts &counts);
// "CR LF (120), LF (3) and CR (1)": each kind present with its count, most first.
QString line_end_counts_phrase(const LineEndCounts &counts);
// The notice's sentence about the file's line endings when Save would write others, e.g.
// "Lines end in CR LF in the file; Save writes LF."; empty when Save writes them back.
QString line_end_notice(const LineEndCounts &file, LineEnd saved);
// The line end the notice offers to keep ("Keep CR LF"), when it offers one: the file's
// own, or for mixed endings the most frequent that is not LF. False when Save already
// writes it.
bool line_end_to_keep(const LineEndCounts &file, LineEnd saved, LineEnd *keep);

// The text, whose line breaks are all LF, with each LF written as end. CR replaces in
// place; CR LF fills a buffer allocated once at the final size, in one pass when the
// caller gives the text's count of line breaks (breaks < 0: counted here first).
QString with_line_ends(QString text, LineEnd end, qsizetype breaks = -1);
