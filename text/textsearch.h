#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

// The rules of Find and Replace over a document's plain text (LF between lines), free of
// widgets. Positions and lengths are UTF-16 units, the units a QTextCursor counts, so a
// position found here addresses the same character in the document.
class TextSearch {
public:
    // Every occurrence of needle, case-sensitive and literal, overlapping ones included:
    // after a match at p the search goes on at p + 1. Pairs of (position, length).
    static QList<QPair<int, int>> find_all(QStringView text, QStringView needle);

    // Start positions of the occurrences Replace replaces: ascending and never
    // overlapping, each search resuming at the end of the previous match. In whole-word
    // mode a match needs a word boundary (Unicode letters, digits and underscore are
    // word characters) at both of its ends.
    static QList<int> replace_positions(QStringView text, const QString &needle, bool wholeWord);

    // The pattern of whole-word mode: the needle matched literally between two word
    // boundaries.
    static QString whole_word_pattern(const QString &needle);

    // The confirmation's preview: "Line {n}: {line}" for each of the first ten positions,
    // the line cut to its first 80 characters, joined with LF, and "... and {rest} more"
    // on a line of its own when there are more positions.
    static QString replace_preview(QStringView text, const QList<int> &positions);

    // Where the replaced texts stand once every occurrence of a findLength-long text at
    // positions has been replaced by one of replacementLength: (position, length) pairs.
    static QList<QPair<int, int>> replaced_results(const QList<int> &positions, int findLength,
                                                   int replacementLength);

    // The text that takes the place of the stretch from the first position to the end of
    // the last occurrence once each findLength-long occurrence at positions (ascending,
    // never overlapping) is replaced by replacement: built in one pass, in time and memory
    // linear in the stretch, so Replace can put it in as one edit.
    static QString replaced_span(QStringView text, const QList<int> &positions, int findLength,
                                 QStringView replacement);

    // The result after index among count results, going forward or backward with
    // wrap-around; never negative.
    static int step_index(int index, int count, bool forward);

    static constexpr int PreviewEntries = 10;
    static constexpr int PreviewWidth = 80;
};
