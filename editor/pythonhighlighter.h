#pragma once

#include "editor/basehighlighter.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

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
//
// A big document in an editor is coloured only where it is shown instead (Reach::Shown):
// every line's end state comes from a scan that formats nothing (line_end_state), run
// in slices from the top and again from every edit for as long as states change; the
// editor asks before it paints for the lines it shows and those near them
// (colour_lines), and only those get formats. At most kept_lines lines keep theirs; the
// oldest, away from the lines asked for last, lose them again. Such a highlighter is not
// attached to the document the Qt way (document() is null): Qt would format every line
// on attach and give each line a layout object on detach.
class PythonHighlighter : public BaseHighlighter {
    Q_OBJECT
public:
    static constexpr qsizetype DefaultSliceChars = 256 * 1024;
    static constexpr qsizetype DefaultKeptLines = 2000;

    enum class Reach { Whole, Shown };

    static constexpr int STATE_NONE = 0;
    static constexpr int STATE_TRIPLE_S = 1;
    static constexpr int STATE_TRIPLE_D = 2;

    explicit PythonHighlighter(QTextDocument *document, bool dark = false,
                               qsizetype slice_chars = DefaultSliceChars, Reach reach = Reach::Whole,
                               qsizetype kept_lines = DefaultKeptLines);
    ~PythonHighlighter() override;

    // The state a line ends in, given the state the line before ended in (-1 counts as
    // 0): what highlighting the line would leave, found without formatting anything.
    static int line_end_state(QStringView text, int previous);

    // One line's formats as highlighting it gives them, from the state before it; the
    // state after it goes to end_state.
    QList<QTextLayout::FormatRange> line_formats(const QString &text, int previous, int *end_state = nullptr);

    // A copy of document in which every line holds the formats a whole pass gives it,
    // each from the state the line before it ends in, the copy's own lines scanned from
    // the top: what a print of a document coloured only where shown is made from. The
    // document's own lines keep what they hold, so its bound on formats still holds.
    std::unique_ptr<QTextDocument> coloured_copy(const QTextDocument &document);
    // Gives every line of copy, a document of its own (no highlighter on it), the
    // formats of a whole pass from the top.
    void colour_throughout(QTextDocument &copy);

    // Reach::Shown: gives the lines from first to last their formats, once the states
    // before them are known; a scan still far behind gets a few milliseconds to come
    // nearer, and the lines it has not reached are coloured when it gets there
    // (recolour_wanted). Returns whether every line asked for has its formats.
    bool colour_lines(const QTextBlock &first, const QTextBlock &last);
    bool colours_where_shown() const { return !_shown_doc.isNull(); }
    // The first line whose state is not known yet, or -1 (Reach::Shown). Lines before
    // it that hold formats hold the right ones.
    int stale_from() const { return _first_stale(); }
    // How many lines hold formats now (Reach::Shown).
    qsizetype coloured_lines() const { return qsizetype(_coloured.size()); }
    // Reach::Shown: text was just appended at position, the end of the document, as a
    // loader appends. When every state before it is known, the states of the lines it
    // made or extended come from text itself: taking their text back out of the
    // document costs more than scanning it. Otherwise the scan gets to them as usual.
    void take_appended(int position, QStringView text);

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

    // Whether the first pass has reached the last line; with Reach::Shown, whether every
    // line's state is known.
    bool highlighting_done() const { return _pass.isNull() && _work.empty() && _scan_end < 0; }

signals:
    void highlighting_finished();
    // Lines asked for last were left without formats, or lost them to an edit above:
    // the editor paints again and asks again.
    void recolour_wanted();

protected:
    void highlightBlock(const QString &text) override;

private:
    void _start_sliced_pass();
    void _reformat_edit(int from, int charsRemoved, int charsAdded);
    bool _not_reached_yet() const;
    QTextBlock _mark_slice(QTextBlock first);
    void _next_slice();

    // The passes of highlightBlock over one line, as _put calls; returns the end state.
    int _colour_line(const QString &text, int previous);
    enum Look : quint8 { LookNone, LookString, LookNumber, LookComment, LookType, LookKeyword,
                         LookCall, LookDecorator, LookBrace, LookCount };
    // setFormat in Qt's pass, or one letter per character into _looks.
    void _put(int start, int count, Look look);

    // Reach::Shown.
    void _start_shown(QTextDocument *document);
    void _follow_edit(int from, int charsRemoved, int charsAdded);
    // Brings line states up to date from the first stale line on, for at most budget_ns
    // and no further than line until (-1 for no end). True once nothing is stale up to
    // there.
    bool _restate(qint64 budget_ns, int until);
    void _restate_slice();
    // Scans lines never scanned from block on, a stretch of whole lines at once; returns
    // the state after the last of them and their number in count.
    int _scan_stretch(QTextBlock block, int previous, int *count, bool *uncoloured);
    void _colour_block(const QTextBlock &block, int number);
    void _uncolour_block(const QTextBlock &block);
    void _forget_far_colours(int first, int last);
    int _first_stale() const;

    // Passes 5 to 7 over a line of ASCII text, and over any other line.
    void _ascii_numbers_names_calls(const QString &text);
    void _pattern_numbers_names_calls(const QString &text);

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
    QTextCharFormat _formats[LookCount];
    std::vector<quint8> *_looks = nullptr;

    // Reach::Shown, all as line numbers, which _follow_edit moves with every edit (a
    // cursor would do that itself, but Qt moves every cursor at each line break a load
    // inserts): the document, the stretches of edited lines whose states may be stale
    // (in order), the first line never scanned (-1 once the scan is through), and the
    // lines holding formats, oldest first.
    QPointer<QTextDocument> _shown_doc;
    struct Stale {
        int from;
        int to;
    };
    std::vector<Stale> _work;
    int _scan_end = -1;
    std::deque<int> _coloured;
    int _block_count = 0;
    const qsizetype _kept_lines;
    QTimer _restate_timer;
    // The last of the lines asked for last, and whether some of them were left uncoloured.
    int _wanted_end = 0;
    bool _view_incomplete = false;
    bool _formatting = false;
};
