#pragma once

#include "editor/basehighlighter.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QTextCursor>

// Python, one line at a time. A line's state says whether it ends inside a string opened
// by three single or three double quotes, so the next line knows where it starts.
//
// The first pass over the document runs from the top in slices of about slice_chars
// characters (LoadTuning::highlight_slice_chars for an editor's highlighter), the first
// at once and each further one on a later turn of the event loop: Qt spends several
// microseconds on every line it re-formats, and a big file would otherwise freeze the
// window for seconds. Lines the pass has not reached yet are left
// alone, also when an edit touches them; the pass formats them when it gets there, from
// the state of the line before, so the end result is the same as one pass in one go.
class PythonHighlighter : public BaseHighlighter {
    Q_OBJECT
public:
    static constexpr qsizetype DefaultSliceChars = 256 * 1024;

    static constexpr int STATE_NONE = 0;
    static constexpr int STATE_TRIPLE_S = 1;
    static constexpr int STATE_TRIPLE_D = 2;

    explicit PythonHighlighter(QTextDocument *document, bool dark = false,
                               qsizetype slice_chars = DefaultSliceChars);

    // Marks every brace of text from start to end (exclusive) in the brace colour.
    void _f_braces(const QString &text, int start, int end);

    const QStringList kw;
    const QStringList builtins;

    // The three patterns of the number, name and call passes. Lines of ASCII text take a
    // hand-written scan that finds exactly what these find (the tests hold the two
    // against each other); any other line runs them.
    static const QRegularExpression &number_pattern();
    static const QRegularExpression &name_pattern();
    static const QRegularExpression &call_pattern();

    // What the name pass gives a name: 1 keyword, 2 builtin, 0 neither.
    int name_kind(QStringView name) const;

    // Whether the first pass has reached the last line.
    bool highlighting_done() const { return _pass.isNull(); }

signals:
    void highlighting_finished();

protected:
    void highlightBlock(const QString &text) override;

private:
    void _start_sliced_pass();
    void _reformat_edit(int from, int charsRemoved, int charsAdded);
    bool _not_reached_yet() const;
    QTextBlock _mark_slice(QTextBlock first);
    void _next_slice();

    // Passes 5 to 7 over a line of ASCII text, and over any other line.
    void _ascii_numbers_names_calls(const QString &text);
    void _pattern_numbers_names_calls(const QString &text);
    // Scans a one-quote string from `from`; returns the position after it.
    static int _single_quoted_end(const QString &text, int from, QChar quote);

    // Formats built once: formats that share their data compare in one step, which keeps
    // Qt's merging of a line's formats into runs cheap.
    QTextCharFormat _string_format;
    QTextCharFormat _number_format;
    QTextCharFormat _comment_format;
    QTextCharFormat _type_format;
    QTextCharFormat _kw_format;
    QTextCharFormat _func_format;
    QTextCharFormat _deco_format;
    QTextCharFormat _brace_format;

    // Names by first letter, for the name pass: index 0-25 a-z, 26-51 A-Z, 52 '_'.
    struct Name {
        QString text;
        int kind;
    };
    QList<Name> _names_by_letter[53];

    // The start of the first line the first pass has not reached; null once it is done.
    // A cursor rather than a line number: it stays on the same text through edits.
    QTextCursor _pass;
    const qsizetype _slice_chars;
};
