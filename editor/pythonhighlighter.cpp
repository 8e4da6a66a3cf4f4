#include "editor/pythonhighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QRegularExpressionMatchIterator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

const QStringList Keywords = {
    QStringLiteral("False"), QStringLiteral("None"), QStringLiteral("True"), QStringLiteral("and"),
    QStringLiteral("as"), QStringLiteral("assert"), QStringLiteral("async"), QStringLiteral("await"),
    QStringLiteral("break"), QStringLiteral("class"), QStringLiteral("continue"), QStringLiteral("def"),
    QStringLiteral("del"), QStringLiteral("elif"), QStringLiteral("else"), QStringLiteral("except"),
    QStringLiteral("finally"), QStringLiteral("for"), QStringLiteral("from"), QStringLiteral("global"),
    QStringLiteral("if"), QStringLiteral("import"), QStringLiteral("in"), QStringLiteral("is"),
    QStringLiteral("lambda"), QStringLiteral("nonlocal"), QStringLiteral("not"), QStringLiteral("or"),
    QStringLiteral("pass"), QStringLiteral("raise"), QStringLiteral("return"), QStringLiteral("try"),
    QStringLiteral("while"), QStringLiteral("with"), QStringLiteral("yield"),
};

// Only these builtin names are coloured, not every builtin of the language.
const QStringList Builtins = {
    QStringLiteral("__import__"), QStringLiteral("abs"), QStringLiteral("all"), QStringLiteral("any"),
    QStringLiteral("ascii"), QStringLiteral("bin"), QStringLiteral("bool"), QStringLiteral("bytearray"),
    QStringLiteral("bytes"), QStringLiteral("callable"), QStringLiteral("chr"), QStringLiteral("classmethod"),
    QStringLiteral("compile"), QStringLiteral("complex"), QStringLiteral("dict"), QStringLiteral("dir"),
    QStringLiteral("divmod"), QStringLiteral("enumerate"), QStringLiteral("eval"), QStringLiteral("exec"),
    QStringLiteral("filter"), QStringLiteral("float"), QStringLiteral("format"), QStringLiteral("frozenset"),
    QStringLiteral("getattr"), QStringLiteral("globals"), QStringLiteral("hasattr"), QStringLiteral("help"),
    QStringLiteral("hex"), QStringLiteral("id"), QStringLiteral("input"), QStringLiteral("int"),
    QStringLiteral("isinstance"), QStringLiteral("issubclass"), QStringLiteral("iter"), QStringLiteral("len"),
    QStringLiteral("list"), QStringLiteral("locals"), QStringLiteral("map"), QStringLiteral("max"),
    QStringLiteral("min"), QStringLiteral("next"), QStringLiteral("object"), QStringLiteral("oct"),
    QStringLiteral("open"), QStringLiteral("ord"), QStringLiteral("pow"), QStringLiteral("print"),
    QStringLiteral("property"), QStringLiteral("range"), QStringLiteral("repr"), QStringLiteral("reversed"),
    QStringLiteral("round"), QStringLiteral("setattr"), QStringLiteral("slice"), QStringLiteral("sorted"),
    QStringLiteral("staticmethod"), QStringLiteral("str"), QStringLiteral("sum"), QStringLiteral("super"),
    QStringLiteral("tuple"), QStringLiteral("type"), QStringLiteral("vars"), QStringLiteral("zip"),
};

// A state no line ends with: lines of a slice carry it until the pass formats them, so
// that Qt goes on from each line to the next however the lines ended before.
constexpr int StateUnreached = -2;

constexpr int KindKeyword = 1;
constexpr int KindBuiltin = 2;

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_name_start(char16_t c) { return is_ascii_letter(c) || c == u'_'; }
// On a line of ASCII text these are exactly the word characters that \b looks at.
bool is_word(char16_t c) { return is_name_start(c) || is_ascii_digit(c); }
bool is_quote(char16_t c) { return c == u'\'' || c == u'"'; }

bool is_ascii(const QString &text)
{
    const char16_t *unit = reinterpret_cast<const char16_t *>(text.constData());
    char16_t any = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        any |= unit[i];
    return any < 0x80;
}

int letter_index(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - u'a';
    if (c >= u'A' && c <= u'Z')
        return 26 + (c - u'A');
    return c == u'_' ? 52 : -1;
}

// The end of a run of characters that `in` accepts, from `from` on.
template <typename Accept>
int run_end(const char16_t *unit, int n, int from, Accept in)
{
    while (from < n && in(unit[from]))
        ++from;
    return from;
}

// Where the number pattern's match starting at p ends on an ASCII line, or -1. p is a
// digit with no word character before it. The pattern's backtracking leaves only a few
// candidate ends: each run is taken whole or not at all, and a candidate counts only when
// no word character follows it.
int number_end(const char16_t *unit, int n, int p)
{
    auto bounded = [unit, n](int end) { return end == n || !is_word(unit[end]); };
    auto hex = [](char16_t c) {
        return is_ascii_digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'_';
    };
    auto bin = [](char16_t c) { return c == u'0' || c == u'1' || c == u'_'; };
    auto oct = [](char16_t c) { return (c >= u'0' && c <= u'7') || c == u'_'; };
    auto digits = [](char16_t c) { return is_ascii_digit(c) || c == u'_'; };

    if (unit[p] == u'0' && p + 1 < n) {
        const char16_t mark = unit[p + 1];
        bool (*body)(char16_t) = nullptr;
        if (mark == u'x' || mark == u'X')
            body = +hex;
        else if (mark == u'b' || mark == u'B')
            body = +bin;
        else if (mark == u'o' || mark == u'O')
            body = +oct;
        if (body) {
            const int end = run_end(unit, n, p + 2, body);
            if (end > p + 2 && bounded(end))
                return end;
        }
    }

    const int whole = run_end(unit, n, p + 1, digits);
    auto exponent_end = [&](int from) {
        if (from >= n || (unit[from] != u'e' && unit[from] != u'E'))
            return -1;
        int at = from + 1;
        if (at < n && (unit[at] == u'+' || unit[at] == u'-'))
            ++at;
        if (at >= n || !is_ascii_digit(unit[at]))
            return -1;
        return run_end(unit, n, at + 1, digits);
    };
    if (whole + 1 < n && unit[whole] == u'.' && is_ascii_digit(unit[whole + 1])) {
        const int fraction = run_end(unit, n, whole + 2, digits);
        const int withExponent = exponent_end(fraction);
        if (withExponent >= 0 && bounded(withExponent))
            return withExponent;
        if (bounded(fraction))
            return fraction;
    } else {
        const int withExponent = exponent_end(whole);
        if (withExponent >= 0 && bounded(withExponent))
            return withExponent;
    }
    return bounded(whole) ? whole : -1;
}

// A string opener: s where the match starts (at the prefix letter when there is one).
struct Opener {
    int s;
    int prefix;
    char16_t quote;
    bool triple;
};

// The next opener at or after idx, if any.
bool next_opener(const char16_t *unit, int n, int idx, Opener &opener)
{
    int s = idx;
    while (s < n && !is_quote(unit[s]) && !((unit[s] == u'f' || unit[s] == u'F') && s + 1 < n
                                            && is_quote(unit[s + 1])))
        ++s;
    if (s >= n)
        return false;
    const int prefix = is_quote(unit[s]) ? 0 : 1;
    const int q = s + prefix;
    const char16_t quote = unit[q];
    opener = {s, prefix, quote, q + 2 < n && unit[q + 1] == quote && unit[q + 2] == quote};
    return true;
}

QStringView closing_of(char16_t quote)
{
    return quote == u'\'' ? QStringView(u"'''") : QStringView(u"\"\"\"");
}

// Scans a one-quote string from `from`; returns the position after it.
int single_quoted_end(QStringView text, int from, char16_t quote)
{
    const int n = int(text.size());
    int j = from;
    while (j < n) {
        const char16_t c = text.at(j).unicode();
        if (c == u'\\') {
            j += 2;   // the next character is ordinary, whatever it is
            continue;
        }
        ++j;
        if (c == quote)
            return j;
    }
    return n;
}

// Marks a line as holding formats, for a highlighter that colours only where shown.
struct ColouredMark : QTextBlockUserData {
};

} // namespace

PythonHighlighter::PythonHighlighter(QTextDocument *document, bool dark, qsizetype slice_chars, Reach reach,
                                     qsizetype kept_lines)
    : BaseHighlighter(document, dark, reach == Reach::Whole),
      kw(Keywords),
      builtins(Builtins),
      _string_format(fmt(c_string)),
      _number_format(fmt(c_number)),
      _comment_format(fmt(c_comment, false, true)),
      _type_format(fmt(c_type)),
      _kw_format(fmt(c_kw, true)),
      _func_format(fmt(c_func)),
      _deco_format(fmt(c_deco, true)),
      _brace_format(fmt(c_regex)),
      _slice_chars(slice_chars),
      _kept_lines(qMax<qsizetype>(1, kept_lines))
{
    _formats[LookString] = _string_format;
    _formats[LookNumber] = _number_format;
    _formats[LookComment] = _comment_format;
    _formats[LookType] = _type_format;
    _formats[LookKeyword] = _kw_format;
    _formats[LookCall] = _func_format;
    _formats[LookDecorator] = _deco_format;
    _formats[LookBrace] = _brace_format;
    for (const QString &name : kw)
        _names_by_letter[letter_index(name.at(0).unicode())].append({name, KindKeyword});
    for (const QString &name : builtins)
        _names_by_letter[letter_index(name.at(0).unicode())].append({name, KindBuiltin});

    if (reach == Reach::Shown) {
        _start_shown(document);
        return;
    }
    // Qt re-highlights the whole document on the next turn of the event loop. A small
    // document gets that pass now; a big one gets it in slices.
    if (document->isEmpty())
        return;
    if (document->characterCount() <= _slice_chars) {
        // Qt's own pass, now: it also ends the wait after which Qt formats edits itself.
        _keep_modified_flag([this] {
            if (!QMetaObject::invokeMethod(this, "_q_delayedRehighlight", Qt::DirectConnection))
                rehighlight();
        });
        emit highlighting_finished();
        return;
    }
    _start_sliced_pass();
}

void PythonHighlighter::_start_sliced_pass()
{
    // Qt's own pass walks every line in one go, a few microseconds each, before the
    // window can draw again; it is a queued call to this object, taken back here. Until
    // it runs Qt leaves edits to the highlighter, so edits are re-formatted here too. Were
    // the call ever not found, Qt's pass would run as well and give the same result.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    connect(document(), &QTextDocument::contentsChange, this, &PythonHighlighter::_reformat_edit);
    _pass = QTextCursor(document());
    _next_slice();
}

void PythonHighlighter::_reformat_edit(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    if (!doc)
        return;
    QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        return;
    QTextBlock last = doc->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    if (!last.isValid())
        last = doc->lastBlock();
    // Every changed line is formatted again, and the lines after it for as long as their
    // state changes, up to the first line the pass has not reached.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        block.setUserState(StateUnreached);
        if (block == last)
            break;
    }
    _keep_modified_flag([this, first] { rehighlightBlock(first); });
}

QTextBlock PythonHighlighter::_mark_slice(QTextBlock first)
{
    qsizetype chars = 0;
    QTextBlock block = first;
    for (; block.isValid() && chars < _slice_chars; block = block.next()) {
        block.setUserState(StateUnreached);
        chars += block.length();
    }
    return block;
}

void PythonHighlighter::_next_slice()
{
    if (_pass.isNull() || !document())
        return;
    const QTextBlock first = _pass.block();
    const QTextBlock rest = _mark_slice(first);
    if (rest.isValid()) {
        _pass.setPosition(rest.position());
        QTimer::singleShot(0, this, &PythonHighlighter::_next_slice);
    } else {
        _pass = QTextCursor();
    }
    // Qt goes on from line to line while a line's state changes, and stops at the first
    // line the pass has not reached, which keeps its state.
    _keep_modified_flag([this, first] { rehighlightBlock(first); });
    if (rest.isValid())
        return;
    emit highlighting_finished();
}

bool PythonHighlighter::_not_reached_yet() const
{
    return !_pass.isNull() && currentBlock().position() >= _pass.position();
}

const QRegularExpression &PythonHighlighter::number_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(0[xX][0-9a-fA-F_]+|0[bB][01_]+|0[oO][0-7_]+|"
                       "\\d[\\d_]*(?:\\.\\d[\\d_]*)?(?:[eE][+-]?\\d[\\d_]*)?)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &PythonHighlighter::name_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*\\b"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &PythonHighlighter::call_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*(?=\\()"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

int PythonHighlighter::name_kind(QStringView name) const
{
    if (name.isEmpty())
        return 0;
    const int letter = letter_index(name.at(0).unicode());
    if (letter < 0)
        return 0;
    for (const Name &candidate : _names_by_letter[letter]) {
        if (candidate.text == name)
            return candidate.kind;
    }
    return 0;
}

void PythonHighlighter::_f_braces(const QString &text, int start, int end)
{
    end = qMin<int>(end, int(text.size()));
    for (int k = qMax(0, start); k < end; ++k) {
        const QChar c = text.at(k);
        if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            _put(k, 1, LookBrace);
    }
}

void PythonHighlighter::highlightBlock(const QString &text)
{
    if (_not_reached_yet())
        return;   // the first pass formats it when it gets there; its state stays as it is
    setCurrentBlockState(_colour_line(text, previousBlockState()));
}

void PythonHighlighter::_put(int start, int count, Look look)
{
    if (!_looks) {
        setFormat(start, count, _formats[look]);
        return;
    }
    // As setFormat: a start outside the line does nothing, a count past its end stops there.
    const int n = int(_looks->size());
    if (start < 0 || start >= n)
        return;
    std::fill(_looks->begin() + start, _looks->begin() + qMin(n, start + count), look);
}

int PythonHighlighter::line_end_state(QStringView text, int previous)
{
    // The string passes of _colour_line alone: nothing else carries over a line's end.
    const int n = int(text.size());
    const char16_t *unit = text.utf16();
    int idx = 0;
    if (previous == STATE_TRIPLE_S || previous == STATE_TRIPLE_D) {
        const int e = int(text.indexOf(closing_of(previous == STATE_TRIPLE_S ? u'\'' : u'"')));
        if (e < 0)
            return previous;
        idx = e + 3;
    }
    Opener opener;
    while (idx < n && next_opener(unit, n, idx, opener)) {
        if (opener.triple) {
            const int e = int(text.indexOf(closing_of(opener.quote), opener.s + 3));
            if (e < 0)
                return opener.quote == u'\'' ? STATE_TRIPLE_S : STATE_TRIPLE_D;
            idx = e + 3;
        } else {
            idx = single_quoted_end(text, opener.s + opener.prefix + 1, opener.quote);
        }
    }
    return STATE_NONE;
}

QList<QTextLayout::FormatRange> PythonHighlighter::line_formats(const QString &text, int previous, int *end_state)
{
    std::vector<quint8> looks(size_t(text.size()), LookNone);
    _looks = &looks;
    const int state = _colour_line(text, previous);
    _looks = nullptr;
    if (end_state)
        *end_state = state;
    // Runs of one look, as Qt makes them of the formats a line was given.
    QList<QTextLayout::FormatRange> ranges;
    const int n = int(looks.size());
    for (int i = 0; i < n;) {
        if (looks[size_t(i)] == LookNone) {
            ++i;
            continue;
        }
        const int start = i;
        const quint8 look = looks[size_t(i)];
        while (i < n && looks[size_t(i)] == look)
            ++i;
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = i - start;
        range.format = _formats[look];
        ranges.append(range);
    }
    return ranges;
}

std::unique_ptr<QTextDocument> PythonHighlighter::coloured_copy(const QTextDocument &document)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    colour_throughout(*copy);
    return copy;
}

void PythonHighlighter::colour_throughout(QTextDocument &copy)
{
    int state = STATE_NONE;
    for (QTextBlock block = copy.firstBlock(); block.isValid(); block = block.next()) {
        const QList<QTextLayout::FormatRange> ranges = line_formats(block.text(), state, &state);
        // A plain line needs no layout object for it.
        if (!ranges.isEmpty())
            block.layout()->setFormats(ranges);
    }
}

int PythonHighlighter::_colour_line(const QString &text, int previousState)
{
    const int n = int(text.size());
    const char16_t *unit = reinterpret_cast<const char16_t *>(text.constData());

    // 1. A multi-line string carried over from the line before.
    const int previous = qMax(STATE_NONE, previousState);
    int i = 0;
    if (previous == STATE_TRIPLE_S || previous == STATE_TRIPLE_D) {
        const int e = int(text.indexOf(closing_of(previous == STATE_TRIPLE_S ? u'\'' : u'"')));
        if (e < 0) {
            _put(0, n, LookString);
            return previous;
        }
        _put(0, e + 3, LookString);
        i = e + 3;
    }

    // 2. Decorators, anywhere on the line.
    for (int at = int(text.indexOf(QLatin1Char('@'))); at >= 0 && at < n;
         at = int(text.indexOf(QLatin1Char('@'), at + 1))) {
        if (at + 1 < n && is_name_start(unit[at + 1])) {
            const int end = run_end(unit, n, at + 2,
                                    [](char16_t c) { return is_word(c) || c == u'.'; });
            _put(at, end - at, LookDecorator);
            at = end - 1;
        }
    }

    // 3. The comment starts at the first '#' after the carried-over string, even one
    // inside a string further on.
    const int comment = int(text.indexOf(QLatin1Char('#'), i));

    // 4. Strings.
    int idx = i;
    Opener opener;
    while (idx < n && next_opener(unit, n, idx, opener)) {
        const int s = opener.s;
        if (opener.triple) {
            // The closing search starts three characters after the match start: with a
            // prefix that is the opening's last quote.
            const int e = int(text.indexOf(closing_of(opener.quote), s + 3));
            if (e < 0) {
                _put(s, n - s, LookString);
                return opener.quote == u'\'' ? STATE_TRIPLE_S : STATE_TRIPLE_D;
            }
            _put(s, e + 3 - s, LookString);
            if (opener.prefix)
                _f_braces(text, s, e + 3);
            idx = e + 3;
        } else {
            const int end = single_quoted_end(text, s + opener.prefix + 1, opener.quote);
            _put(s, end - s, LookString);
            if (opener.prefix)
                _f_braces(text, s, end);
            idx = end;
        }
    }

    // 5 to 7. Numbers, then keywords and builtin names, then names called.
    if (is_ascii(text))
        _ascii_numbers_names_calls(text);
    else
        _pattern_numbers_names_calls(text);

    // 8. The comment, over whatever the passes before gave it.
    if (comment >= 0)
        _put(comment, n - comment, LookComment);

    // 9.
    return STATE_NONE;
}

void PythonHighlighter::_ascii_numbers_names_calls(const QString &text)
{
    const int n = int(text.size());
    const char16_t *unit = reinterpret_cast<const char16_t *>(text.constData());
    // One walk over the word runs: on ASCII text a number match starts a run that begins
    // with a digit, and a name or call match is a whole run that begins with a letter or
    // an underscore, so the three passes never format the same character.
    int p = 0;
    while (p < n) {
        if (!is_word(unit[p])) {
            ++p;
            continue;
        }
        if (is_ascii_digit(unit[p])) {
            const int end = number_end(unit, n, p);
            if (end > p) {
                _put(p, end - p, LookNumber);
                p = end;
            }
            // What is left of the run has no boundary before it.
            p = run_end(unit, n, p, is_word);
            continue;
        }
        const int end = run_end(unit, n, p + 1, is_word);
        if (end < n && unit[end] == u'(') {
            _put(p, end - p, LookCall);
        } else {
            const int kind = name_kind(QStringView(unit + p, end - p));
            if (kind == KindKeyword)
                _put(p, end - p, LookKeyword);
            else if (kind == KindBuiltin)
                _put(p, end - p, LookType);
        }
        p = end;
    }
}

void PythonHighlighter::_pattern_numbers_names_calls(const QString &text)
{
    for (auto it = number_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        _put(int(match.capturedStart()), int(match.capturedLength()), LookNumber);
    }
    for (auto it = name_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int kind = name_kind(match.capturedView());
        if (kind == KindKeyword)
            _put(int(match.capturedStart()), int(match.capturedLength()), LookKeyword);
        else if (kind == KindBuiltin)
            _put(int(match.capturedStart()), int(match.capturedLength()), LookType);
    }
    for (auto it = call_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        _put(int(match.capturedStart()), int(match.capturedLength()), LookCall);
    }
}

// Colouring only where shown.

namespace {

// How long a turn of the event loop may spend on line states (a load's slices come in
// between, and the scan keeps pace with them at far less than they take); how long the
// lines about to be painted may wait for a scan still behind them.
constexpr qint64 SliceBudgetNs = 3 * 1000 * 1000;
constexpr qint64 ShowBudgetNs = 20 * 1000 * 1000;
// The text of lines never scanned is taken about this many characters at a time.
constexpr int StretchChars = 64 * 1024;

} // namespace

PythonHighlighter::~PythonHighlighter()
{
    // Only the lines holding formats lose them: no other line gets a layout object for it.
    if (_shown_doc) {
        for (int number : _coloured)
            _uncolour_block(_shown_doc->findBlockByNumber(number));
    }
}

void PythonHighlighter::_start_shown(QTextDocument *document)
{
    _shown_doc = document;
    _scan_end = 0;
    _block_count = document->blockCount();
    _restate_timer.setSingleShot(true);
    connect(&_restate_timer, &QTimer::timeout, this, &PythonHighlighter::_restate_slice);
    connect(document, &QTextDocument::contentsChange, this, &PythonHighlighter::_follow_edit);
    _restate_timer.start(0);
}

int PythonHighlighter::_first_stale() const
{
    int first = _work.empty() ? -1 : _work.front().from;
    if (_scan_end >= 0 && (first < 0 || _scan_end < first))
        first = _scan_end;
    return first;
}

void PythonHighlighter::_follow_edit(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = _shown_doc;
    if (_formatting || !doc)
        return;
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    if (!last.isValid())
        last = doc->lastBlock();
    const int count = doc->blockCount();
    const int delta = count - _block_count;
    _block_count = count;
    if (!first.isValid())
        return;
    // The line numbers after the edited lines move with the lines added or removed;
    // those among the edited lines go to the first of them, which is scanned again.
    const int first_number = first.blockNumber();
    const int last_number = last.blockNumber();
    const int old_last = last_number - delta;
    auto follow = [&](int &number) {
        if (number > old_last)
            number += delta;
        else if (number > first_number)
            number = first_number;
    };
    for (int &number : _coloured)
        follow(number);
    for (Stale &stale : _work) {
        follow(stale.from);
        follow(stale.to);
    }
    if (_scan_end >= 0)
        follow(_scan_end);
    follow(_wanted_end);

    // A line the scan has not reached yet is scanned when it gets there.
    if (_scan_end >= 0 && first_number >= _scan_end)
        return;
    if (last_number == count - 1) {
        // Nothing known follows (text appended, as a load does): the scan goes on from here.
        _scan_end = _scan_end < 0 ? first_number : qMin(_scan_end, first_number);
    } else {
        // The edited lines are scanned again in any case, the lines after them for as long
        // as their states change. Every edit keeps a stretch of its own, in order.
        auto at = std::find_if(_work.begin(), _work.end(),
                               [&](const Stale &stale) { return stale.from > first_number; });
        _work.insert(at, {first_number, last_number});
    }
    // The states below are brought up to date between turns of the event loop, and
    // before any of the lines is painted.
    if (!_restate_timer.isActive())
        _restate_timer.start(0);
}

bool PythonHighlighter::_restate(qint64 budget_ns, int until)
{
    QTextDocument *doc = _shown_doc;
    if (!doc)
        return true;
    QElapsedTimer clock;
    clock.start();
    bool uncoloured = false;
    for (int start = _first_stale(); start >= 0; start = _first_stale()) {
        if (until >= 0 && start > until)
            break;
        QTextBlock block = doc->findBlockByNumber(start);
        const QTextBlock before = block.isValid() ? block.previous() : QTextBlock();
        int previous = before.isValid() ? before.userState() : -1;
        int forced_to = -1;   // lines up to this one are scanned whatever they held
        bool previous_changed = true;
        bool stopped = false;
        for (int number = start;; block = block.next(), ++number) {
            if (!block.isValid()) {
                // Through to the end: every state is known.
                _work.clear();
                _scan_end = -1;
                break;
            }
            while (!_work.empty() && _work.front().from <= number) {
                forced_to = qMax(forced_to, _work.front().to);
                _work.erase(_work.begin());
            }
            const bool unscanned = _scan_end >= 0 && number >= _scan_end;
            if ((until >= 0 && number > until)
                || ((number - start) % 64 == 63 && clock.nsecsElapsed() > budget_ns)) {
                // The rest waits: this line is scanned again when the work goes on.
                if (unscanned)
                    _scan_end = number;
                else
                    _work.insert(_work.begin(), {number, qMax(number, forced_to)});
                stopped = true;
                break;
            }
            if (unscanned) {
                // Lines never scanned go many at a time, their text taken in one piece.
                int count = 0;
                previous = _scan_stretch(block, previous, &count, &uncoloured);
                for (int k = 0; k < count - 1; ++k)
                    block = block.next();
                number += count - 1;
                _scan_end = number + 1;
                previous_changed = true;
                if (clock.nsecsElapsed() > budget_ns && block.next().isValid()) {
                    stopped = true;
                    break;
                }
                continue;
            }
            const int old = block.userState();
            const int state = line_end_state(block.text(), previous);
            const bool forced = number <= forced_to;
            if ((forced || previous_changed || unscanned) && block.userData()) {
                _uncolour_block(block);
                uncoloured = true;
            }
            // The same end state as before: the lines after see what they saw.
            if (!unscanned && !forced && old == state)
                break;
            if (old != state)
                block.setUserState(state);
            previous_changed = old != state || unscanned;
            previous = state;
        }
        if (stopped)
            break;
    }
    if (uncoloured)
        emit recolour_wanted();
    const int stale = _first_stale();
    return stale < 0 || (until >= 0 && stale > until);
}

int PythonHighlighter::_scan_stretch(QTextBlock block, int previous, int *count, bool *uncoloured)
{
    // A line's own text costs a few look-ups in the document's tree and an allocation;
    // the text of a few thousand lines at once costs one of each.
    QTextDocument *doc = _shown_doc;
    QTextCursor range(doc);
    range.setPosition(block.position());
    range.setPosition(qMin(block.position() + StretchChars, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    range.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const QString text = range.selectedText();   // lines end in U+2029
    int lines = 0;
    for (qsizetype from = 0;; block = block.next()) {
        const qsizetype end = text.indexOf(QChar::ParagraphSeparator, from);
        const int state = line_end_state(QStringView(text).sliced(from, (end < 0 ? text.size() : end) - from), previous);
        if (block.userState() != state)
            block.setUserState(state);
        if (block.userData()) {
            _uncolour_block(block);
            *uncoloured = true;
        }
        previous = state;
        ++lines;
        if (end < 0)
            break;
        from = end + 1;
    }
    *count = lines;
    return previous;
}

namespace {

// Where the line starting at from ends in text put in with QTextCursor::insertText,
// which starts a block at each of these breaks (CR LF is one); next gets the start of
// the line after it, or -1 when this line is the last.
qsizetype appended_line_end(QStringView text, qsizetype from, qsizetype *next)
{
    const char16_t *unit = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = unit[i];
        if (c > u'\r' && c < 0x2029)
            continue;
        if (c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) {
            *next = c == u'\r' && i + 1 < n && unit[i + 1] == u'\n' ? i + 2 : i + 1;
            return i;
        }
    }
    *next = -1;
    return n;
}

} // namespace

void PythonHighlighter::take_appended(int position, QStringView text)
{
    QTextDocument *doc = _shown_doc;
    if (!doc || text.isEmpty() || !_work.empty())
        return;
    QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return;
    // The append moved the scan back to the line it began in (_follow_edit); a scan
    // still behind that line must go on from where it is.
    const int first = block.blockNumber();
    if (_scan_end != first)
        return;
    const QTextBlock before = block.previous();
    int previous = before.isValid() ? before.userState() : -1;
    // A line the append went on with is read whole, once.
    const QString extended = position > block.position() ? block.text() : QString();
    bool uncoloured = false;
    bool split_alike = true;
    for (qsizetype from = 0;;) {
        qsizetype next = -1;
        const qsizetype end = appended_line_end(text, from, &next);
        const QStringView line = from == 0 && !extended.isNull() ? QStringView(extended) : text.sliced(from, end - from);
        const int state = line_end_state(line, previous);
        if (block.userState() != state)
            block.setUserState(state);
        if (block.userData()) {
            _uncolour_block(block);
            uncoloured = true;
        }
        previous = state;
        if (next < 0)
            break;
        block = block.next();
        if (!block.isValid()) {
            split_alike = false;
            break;
        }
        from = next;
    }
    // The text ends the document. Should its lines not be the document's, the scan
    // reads them again from the first.
    if (split_alike && !block.next().isValid()) {
        _scan_end = -1;
        if (_view_incomplete) {
            _view_incomplete = false;
            uncoloured = true;
        }
    }
    if (uncoloured)
        emit recolour_wanted();
}

void PythonHighlighter::_restate_slice()
{
    const bool done = _restate(SliceBudgetNs, -1);
    const int stale = _first_stale();
    if (_view_incomplete && (stale < 0 || stale > _wanted_end)) {
        _view_incomplete = false;
        emit recolour_wanted();
    }
    if (!done) {
        _restate_timer.start(0);
        return;
    }
    emit highlighting_finished();
}

bool PythonHighlighter::colour_lines(const QTextBlock &first, const QTextBlock &last)
{
    QTextDocument *doc = _shown_doc;
    if (!doc || !first.isValid() || !last.isValid() || first.document() != doc)
        return false;
    const int first_number = first.blockNumber();
    const int last_number = last.blockNumber();
    _wanted_end = last_number;
    _restate(ShowBudgetNs, last_number);
    const int stale = _first_stale();
    bool complete = true;
    int number = first_number;
    for (QTextBlock block = first; block.isValid() && number <= last_number; block = block.next(), ++number) {
        if (stale >= 0 && number >= stale) {
            // Not known yet: what such a line holds may be out of date, and it is shown
            // plain until the scan gets there.
            complete = false;
            _uncolour_block(block);
        } else if (!block.userData()) {
            _colour_block(block, number);
        }
    }
    _view_incomplete = !complete;
    if (!complete && !_restate_timer.isActive())
        _restate_timer.start(0);
    _forget_far_colours(first_number, last_number);
    return complete;
}

void PythonHighlighter::_colour_block(const QTextBlock &block, int number)
{
    const QTextBlock before = block.previous();
    const QList<QTextLayout::FormatRange> ranges = line_formats(block.text(), before.isValid() ? before.userState() : -1);
    QTextLayout *layout = block.layout();
    if (layout->formats() != ranges) {
        _formatting = true;
        _keep_modified_flag([&] {
            layout->setFormats(ranges);
            _shown_doc->markContentsDirty(block.position(), block.length());
        }, _shown_doc);
        _formatting = false;
    }
    QTextBlock line = block;
    line.setUserData(new ColouredMark);
    _coloured.push_back(number);
}

void PythonHighlighter::_uncolour_block(const QTextBlock &block)
{
    if (!block.isValid() || !block.userData())
        return;
    QTextBlock line = block;
    line.setUserData(nullptr);
    // Out of view nothing need be laid out again; a line in view is coloured again
    // before it is painted.
    if (!line.layout()->formats().isEmpty())
        line.layout()->clearFormats();
}

void PythonHighlighter::_forget_far_colours(int first, int last)
{
    // The oldest go first; lines among those asked for last stay, as the newest. An
    // entry whose line holds no formats any more (taken by an edit) just goes.
    for (qsizetype round = qsizetype(_coloured.size()); round > 0 && qsizetype(_coloured.size()) > _kept_lines;
         --round) {
        const int number = _coloured.front();
        _coloured.pop_front();
        if (number >= first && number <= last) {
            _coloured.push_back(number);
            continue;
        }
        _uncolour_block(_shown_doc->findBlockByNumber(number));
    }
}
