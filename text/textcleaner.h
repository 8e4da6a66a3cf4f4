#pragma once

#include "text/lineends.h"

#include <QString>

// What the normalising clean took out of a text or changed in it, beyond line breaks.
struct CleanCounts
{
    qsizetype controls = 0;        // C0 and C1 controls other than tab, LF, CR and NUL
    qsizetype nuls = 0;            // U+0000
    qsizetype zero_width = 0;      // U+200B, U+200C, U+200D and U+FEFF
    qsizetype no_break_spaces = 0; // U+00A0, now spaces
    bool operator==(const CleanCounts &) const = default;
    CleanCounts &operator+=(const CleanCounts &more)
    {
        controls += more.controls;
        nuls += more.nuls;
        zero_width += more.zero_width;
        no_break_spaces += more.no_break_spaces;
        return *this;
    }
};

// The cleaning rules for text read from and written to files. Each takes its text by
// value and cleans it in place, so a caller that moves a large text in gets it back
// without a second buffer.
class TextCleaner
{
public:
    // CR LF and lone CR become LF.
    static QString convert_line_breaks(QString text);
    // Line breaks as above; drops U+200B-U+200D, U+FEFF, U+0000 and the controls
    // other than tab and LF (C1 included); U+00A0 becomes a space.
    static QString normalize_line_endings(QString text);
    // The same, adding to *counts what it removed or replaced.
    static QString normalize_line_endings(QString text, CleanCounts *counts);
    // The same, adding to *ends how the lines ended before: the file's line endings,
    // counted in the same pass.
    static QString normalize_line_endings(QString text, CleanCounts *counts, LineEndCounts *ends);
    // Keeps LF, tab, U+0020-U+007E and everything from U+0080 up; CR is dropped.
    static QString clean_aggressive(QString text);
    // U+2029 becomes LF: a text document's raw text separates its blocks with it.
    static QString block_separators_to_line_breaks(QString text);
    // A document's text as QTextDocument::toPlainText gives it, made from its raw text:
    // U+2029, U+2028 and the frame marks U+FDD0 and U+FDD1 become LF, a no-break space a
    // space. One character stays one character, so positions carry over.
    static QString plain_text_form(QString text);
};
