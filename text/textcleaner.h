#pragma once

#include <QString>

// The cleaning rules for text read from and written to files. Each takes its text by
// value and cleans it in place, so a caller that moves a large text in gets it back
// without a second buffer.
class TextCleaner
{
public:
    // CR LF and lone CR become LF.
    static QString convertLineBreaks(QString text);
    // Line breaks as above; drops U+200B-U+200D, U+FEFF, U+0000 and the controls
    // other than tab and LF (C1 included); U+00A0 becomes a space.
    static QString normalizeLineEndings(QString text);
    // Keeps LF, tab, U+0020-U+007E and everything from U+0080 up; CR is dropped.
    static QString cleanAggressive(QString text);
};
