#include "editor/pythonhighlighter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpressionMatchIterator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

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

} // namespace

PythonHighlighter::PythonHighlighter(QTextDocument *document, bool dark, qsizetype slice_chars)
    : BaseHighlighter(document, dark),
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
      _slice_chars(slice_chars)
{
    for (const QString &name : kw)
        _names_by_letter[letter_index(name.at(0).unicode())].append({name, KindKeyword});
    for (const QString &name : builtins)
        _names_by_letter[letter_index(name.at(0).unicode())].append({name, KindBuiltin});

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
            setFormat(k, 1, _brace_format);
    }
}

int PythonHighlighter::_single_quoted_end(const QString &text, int from, QChar quote)
{
    const int n = int(text.size());
    int j = from;
    while (j < n) {
        const QChar c = text.at(j);
        if (c == QLatin1Char('\\')) {
            j += 2;   // the next character is ordinary, whatever it is
            continue;
        }
        ++j;
        if (c == quote)
            return j;
    }
    return n;
}

void PythonHighlighter::highlightBlock(const QString &text)
{
    if (_not_reached_yet())
        return;   // the first pass formats it when it gets there; its state stays as it is
    const int n = int(text.size());
    const char16_t *unit = reinterpret_cast<const char16_t *>(text.constData());

    // 1. A multi-line string carried over from the line before.
    const int previous = qMax(STATE_NONE, previousBlockState());
    int i = 0;
    if (previous == STATE_TRIPLE_S || previous == STATE_TRIPLE_D) {
        const QLatin1StringView closing(previous == STATE_TRIPLE_S ? "'''" : "\"\"\"");
        const int e = int(text.indexOf(closing));
        if (e < 0) {
            setFormat(0, n, _string_format);
            setCurrentBlockState(previous);
            return;
        }
        setFormat(0, e + 3, _string_format);
        i = e + 3;
    }

    // 2. Decorators, anywhere on the line.
    for (int at = int(text.indexOf(QLatin1Char('@'))); at >= 0 && at < n;
         at = int(text.indexOf(QLatin1Char('@'), at + 1))) {
        if (at + 1 < n && is_name_start(unit[at + 1])) {
            const int end = run_end(unit, n, at + 2,
                                    [](char16_t c) { return is_word(c) || c == u'.'; });
            setFormat(at, end - at, _deco_format);
            at = end - 1;
        }
    }

    // 3. The comment starts at the first '#' after the carried-over string, even one
    // inside a string further on.
    const int comment = int(text.indexOf(QLatin1Char('#'), i));

    // 4. Strings.
    int idx = i;
    while (idx < n) {
        int s = idx;
        while (s < n && !is_quote(unit[s]) && !((unit[s] == u'f' || unit[s] == u'F') && s + 1 < n
                                                && is_quote(unit[s + 1])))
            ++s;
        if (s >= n)
            break;
        const int prefix = is_quote(unit[s]) ? 0 : 1;
        const int q = s + prefix;
        const char16_t quote = unit[q];
        const bool triple = q + 2 < n && unit[q + 1] == quote && unit[q + 2] == quote;
        if (triple) {
            // The closing search starts three characters after the match start: with a
            // prefix that is the opening's last quote.
            const QLatin1StringView closing(quote == u'\'' ? "'''" : "\"\"\"");
            const int e = int(text.indexOf(closing, s + 3));
            if (e < 0) {
                setFormat(s, n - s, _string_format);
                setCurrentBlockState(quote == u'\'' ? STATE_TRIPLE_S : STATE_TRIPLE_D);
                return;
            }
            setFormat(s, e + 3 - s, _string_format);
            if (prefix)
                _f_braces(text, s, e + 3);
            idx = e + 3;
        } else {
            const int end = _single_quoted_end(text, q + 1, QChar(quote));
            setFormat(s, end - s, _string_format);
            if (prefix)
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
        setFormat(comment, n - comment, _comment_format);

    // 9.
    setCurrentBlockState(STATE_NONE);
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
                setFormat(p, end - p, _number_format);
                p = end;
            }
            // What is left of the run has no boundary before it.
            p = run_end(unit, n, p, is_word);
            continue;
        }
        const int end = run_end(unit, n, p + 1, is_word);
        if (end < n && unit[end] == u'(') {
            setFormat(p, end - p, _func_format);
        } else {
            const int kind = name_kind(QStringView(unit + p, end - p));
            if (kind == KindKeyword)
                setFormat(p, end - p, _kw_format);
            else if (kind == KindBuiltin)
                setFormat(p, end - p, _type_format);
        }
        p = end;
    }
}

void PythonHighlighter::_pattern_numbers_names_calls(const QString &text)
{
    for (auto it = number_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        setFormat(int(match.capturedStart()), int(match.capturedLength()), _number_format);
    }
    for (auto it = name_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int kind = name_kind(match.capturedView());
        if (kind == KindKeyword)
            setFormat(int(match.capturedStart()), int(match.capturedLength()), _kw_format);
        else if (kind == KindBuiltin)
            setFormat(int(match.capturedStart()), int(match.capturedLength()), _type_format);
    }
    for (auto it = call_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        setFormat(int(match.capturedStart()), int(match.capturedLength()), _func_format);
    }
}
