/*
 * Checks the Python highlighter by turning each line's formats into a string with one letter per
 * character and comparing that string with a hand-written map, with the three patterns, or with a
 * plain pass over the same text. Next to the maps it compares the block states, the number each
 * line hands to the next: 0 for nothing open, 1 inside ''' and 2 inside three double quotes. The
 * later tests take harder routes to the same end: a pass cut into slices, edits while it runs,
 * colouring of the shown lines only, and text that arrives through a loader. Their yardstick is a
 * fresh document highlighted in one go, so they need no predicted colours. The random texts come
 * from fixed seeds, so a failure repeats on the next run.
 */
#include "editor/basehighlighter.h"
#include "editor/codeeditor.h"
#include "editor/progressiveloader.h"
#include "editor/pythonhighlighter.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// One letter per character for the format a line ends with: '.' none, s string,
// n number, c comment, t builtin, k keyword, f call, d decorator, b brace.
struct LineLook {
    // As long as the line's text, so an index into it is a column of the line. A '?' stands where
    // a format has a colour outside the palette.
    QString map;
    QString fault;   // a format with the wrong weight, slant or extra properties
};

// Reads the formats the highlighter left in the block's layout and paints their letters in list
// order, so where two ranges overlap the later one shows. Weight, slant and stray properties go
// into fault instead of the map, which lets a caller compare colours alone.
LineLook look_of(const QTextBlock &block, const BaseHighlighter &h)
{
    // The colours come from the highlighter under test, so the same maps serve the light and the
    // dark palette. This relies on the eight colours being different from each other, which the
    // palettes test pins: the loop below has no break, and of two equal colours the later letter
    // would win.
    const QList<std::pair<QColor, QChar>> letters = {
        {h.c_string, u's'}, {h.c_number, u'n'}, {h.c_comment, u'c'}, {h.c_type, u't'},
        {h.c_kw, u'k'}, {h.c_func, u'f'}, {h.c_deco, u'd'}, {h.c_regex, u'b'},
    };
    // length() counts the block's closing separator too; without the -1 every map would end in one
    // dot too many, and an empty line would give "." instead of "".
    LineLook look{QString(block.length() - 1, QLatin1Char('.')), QString()};
    const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange &range : ranges) {
        QChar letter = u'?';
        for (const auto &[colour, name] : letters) {
            if (range.format.foreground().color() == colour)
                letter = name;
        }
        // Only keywords and decorators are bold and only comments are italic. A range with an
        // unknown colour, letter '?', is expected to be neither.
        const bool bold = range.format.fontWeight() == QFont::Bold;
        const bool italic = range.format.fontItalic();
        const bool wantBold = letter == u'k' || letter == u'd';
        const bool wantItalic = letter == u'c';
        // With colour, weight and slant taken out, anything left is a property the highlighter had
        // no reason to set, such as a font size or an underline.
        QMap<int, QVariant> props = range.format.properties();
        props.remove(QTextFormat::ForegroundBrush);
        props.remove(QTextFormat::FontWeight);
        props.remove(QTextFormat::FontItalic);
        if (bold != wantBold || italic != wantItalic || !props.isEmpty())
            look.fault += QStringLiteral("%1 at %2; ").arg(letter).arg(range.start);
        // The second bound keeps a range that reaches past the text from writing outside the map.
        for (int i = range.start; i < range.start + range.length && i < look.map.size(); ++i)
            look.map[i] = letter;
    }
    return look;
}

// Gives one map per block in document order, an empty string for an empty line. Faults are
// appended to the caller's list, lines without one adding nothing, so an empty list means that
// every format had the right weight and slant.
QStringList maps_of(const QTextDocument &doc, const BaseHighlighter &h, QStringList *faults = nullptr)
{
    QStringList maps;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const LineLook look = look_of(block, h);
        maps << look.map;
        if (faults && !look.fault.isEmpty())
            *faults << look.fault;
    }
    return maps;
}

// A block whose state was never set reports -1, so a line the highlighter has not reached differs
// from one that ended with nothing open (0).
QList<int> states_of(const QTextDocument &doc)
{
    QList<int> states;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        states << block.userState();
    return states;
}

// A document highlighted in one go, as any small document is.
struct Highlighted {
    QTextDocument doc;
    PythonHighlighter *h;
    // The text is in place before the highlighter is made, and callers read maps and states
    // straight after construction without running the event loop. Later edits through doc are
    // followed too, which the triple quote test uses.
    explicit Highlighted(const QString &text, bool dark = false)
    {
        doc.documentLayout();   // a document tells of edits only once it has a layout
        doc.setPlainText(text);
        h = new PythonHighlighter(&doc, dark);
    }
    // The highlighter passed on here is the one that coloured doc, so the letters are looked up in
    // the palette that was used.
    QStringList maps(QStringList *faults = nullptr) const { return maps_of(doc, *h, faults); }
};

} // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the table, and the slot
// without the suffix then runs once for each row of it.
class TestPythonHighlighter : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so a Qt warning with any text fails the
    // row that caused it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void palettes_data();
    void palettes();
    void fmtSetsOnlyWhatItIsGiven();
    void baseHighlighterFormatsNothing();
    void lines_data();
    void lines();
    void everyKeywordAndBuiltin();
    void scanMatchesThePatterns();
    void tripleQuoteTypedAndDeletedRecoloursTheRest();
    void slicedPassEndsAsOnePass();
    void editsDuringTheSlicedPass();
    void endStateScanAgreesWithTheRule_data();
    void endStateScanAgreesWithTheRule();
    void shownLinesEqualAWholePass_data();
    void shownLinesEqualAWholePass();
    void formatsKeptOnlyNearTheLinesShown();
    void editorColoursWhatItShows_data();
    void editorColoursWhatItShows();
    void statesTakenFromALoadsTextEqualAWholePass_data();
    void statesTakenFromALoadsTextEqualAWholePass();
};

void TestPythonHighlighter::palettes_data()
{
    // The colours are literal here, not read from the class, so a changed shade shows up as a
    // failure. Their order must stay that of the list built in palettes().
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QList<QColor>>("colours");   // string number comment type kw func deco regex
    QTest::newRow("light") << false
                           << QList<QColor>{{163, 21, 21}, {9, 134, 88}, {0, 128, 0}, {0, 128, 128},
                                            {0, 0, 255}, {121, 94, 38}, {128, 0, 128}, {255, 140, 0}};
    QTest::newRow("dark") << true
                          << QList<QColor>{{206, 145, 120}, {181, 206, 168}, {106, 153, 85}, {78, 201, 176},
                                           {86, 156, 214}, {220, 220, 170}, {197, 134, 192}, {255, 198, 109}};
}

void TestPythonHighlighter::palettes()
{
    QFETCH(bool, dark);
    QFETCH(QList<QColor>, colours);
    QTextDocument doc;
    const BaseHighlighter h(&doc, dark);
    QCOMPARE(h.dark, dark);
    // Same order as the column in the data. An alpha of 255 is asked for below because QColor
    // comparison would name only the first difference of the list, while a translucent colour
    // would blend with the editor's background.
    const QList<QColor> got = {h.c_string, h.c_number, h.c_comment, h.c_type,
                               h.c_kw, h.c_func, h.c_deco, h.c_regex};
    QCOMPARE(got, colours);
    for (const QColor &colour : got)
        QCOMPARE(colour.alpha(), 255);
}

void TestPythonHighlighter::fmtSetsOnlyWhatItIsGiven()
{
    // With the two flags left out only the foreground may be set. A weight or slant property
    // written as "normal" would still count as a property, and look_of would have to treat it as a
    // setting of its own.
    const QTextCharFormat plain = BaseHighlighter::fmt(QColor(1, 2, 3));
    QCOMPARE(plain.properties().keys(), QList<int>{QTextFormat::ForegroundBrush});
    QCOMPARE(plain.foreground().color(), QColor(1, 2, 3));
    const QTextCharFormat both = BaseHighlighter::fmt(QColor(1, 2, 3), true, true);
    QCOMPARE(both.properties().size(), 3);
    QCOMPARE(both.fontWeight(), int(QFont::Bold));
    QVERIFY(both.fontItalic());
}

void TestPythonHighlighter::baseHighlighterFormatsNothing()
{
    // The text holds a keyword, a call, a number and a comment, so a base class that applied any
    // rule of its own would leave formats. rehighlight() forces the pass at once; without it the
    // check could hold merely because no pass had run yet.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("def f(): return 1  # x"));
    BaseHighlighter h(&doc);
    h.rehighlight();
    QVERIFY(doc.firstBlock().layout()->formats().isEmpty());
}

void TestPythonHighlighter::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<QList<int>>("states");

    // The comment runs from the first hash at column 6 to the end: 4 plain, 2 string and 12
    // comment characters make the 18 of the line.
    QTest::newRow("hash inside a string starts the comment")
        << QStringLiteral("s = \"a#b\" + 1  # c") << QStringList{"....sscccccccccccc"} << QList<int>{0};
    // On the line that opens the string, the 13 characters before the quotes stay plain, the 1 and
    // the hash included. The states 2, 2, 0 show that the string is carried over two line ends and
    // closed on the third line.
    QTest::newRow("three double quotes in a comment open a string")
        << QStringLiteral("x = 1  # say \"\"\"hi\nif True: 1\nend\"\"\" if 2 print(x)")
        << QStringList{".............sssss", "ssssssssss", "ssssss.kk.n.fffff..."} << QList<int>{2, 2, 0};
    // Middle lines are string throughout, but on the closing line the other passes paint over the
    // string: None is k, 42 is n, @deco is d and len is f, with s left in the gaps between them.
    QTest::newRow("closing line colours names, numbers, decorators and calls")
        << QStringLiteral("'''\nif 1 len(x)\nNone 42 @deco len(x)'''")
        << QStringList{"sss", "sssssssssss", "kkkksnnsdddddsfffssssss"} << QList<int>{1, 1, 0};
    QTest::newRow("names and numbers inside a one-line string")
        << QStringLiteral("x = \"if 1 print(2)\"") << QStringList{"....skksnsfffffsnss"} << QList<int>{0};
    // Only triple quotes are carried on. The open quote colours its line to the end, the state
    // stays 0, and the 1 on the next line is a number again.
    QTest::newRow("one quote left open ends with the line")
        << QStringLiteral("s = 'abc\nx = 1") << QStringList{"....ssss", "....n"} << QList<int>{0, 0};
    // The escaped quote in 'a\'b' does not close the string, so all six characters are s and the 1
    // behind it is still found.
    QTest::newRow("backslash keeps a one-quote string open")
        << QStringLiteral("s = 'a\\'b' + 1") << QStringList{"....ssssss...n"} << QList<int>{0};
    QTest::newRow("backslash at the end of an open string")
        << QStringLiteral("s = 'ab\\") << QStringList{"....ssss"} << QList<int>{0};
    // Here the backslash is ignored: the three quotes after it close the string, giving 3 + 1 + 1
    // + 3 = 8 string characters.
    QTest::newRow("backslash does not guard triple quotes on one line")
        << QStringLiteral("x = \"\"\"a\\\"\"\" + 1") << QStringList{"....ssssssss...n"} << QList<int>{0};
    QTest::newRow("backslash does not guard the closing quotes of a carried string")
        << QStringLiteral("x = \"\"\"a\nb\\\"\"\" + 1") << QStringList{"....ssss", "sssss...n"}
        << QList<int>{2, 0};
    // State 1 looks for ''' only, so the line with three double quotes stays inside the string and
    // its 1 gets no number colour.
    QTest::newRow("single triple quotes close only on single")
        << QStringLiteral("x = '''a\n\"\"\" 1\nb''' 2") << QStringList{"....ssss", "sssss", "ssss.n"}
        << QList<int>{1, 1, 0};
    // The name pass paints over the decorator: only the @ keeps d, and property becomes t.
    QTest::newRow("decorator naming a builtin")
        << QStringLiteral("@property") << QStringList{"dtttttttt"} << QList<int>{0};
    // The call pass comes after the decorator as well, so wraps is f while "@functools." keeps its
    // 11 d's.
    QTest::newRow("dotted decorator with a call")
        << QStringLiteral("@functools.wraps(f)") << QStringList{"dddddddddddfffff..."} << QList<int>{0};
    QTest::newRow("at sign before a digit: the digit is a number")
        << QStringLiteral("a @ b @1") << QStringList{".......n"} << QList<int>{0};
    // A call wins over builtin and keyword, so print( and if( are both f. One space before the
    // parenthesis is enough to make them t and k again.
    QTest::newRow("names directly before a parenthesis are calls")
        << QStringLiteral("print(x) if(y) print (z) if (w)")
        << QStringList{"fffff....ff....ttttt.....kk...."} << QList<int>{0};
    QTest::newRow("builtins only from the list")
        << QStringLiteral("list dict exec breakpoint self") << QStringList{"tttt.tttt.tttt................"}
        << QList<int>{0};
    // The prefix takes the string's colour and only the braces take the regex colour; the a
    // between them stays s.
    QTest::newRow("f-string braces") << QStringLiteral("x = f\"{a}\"") << QStringList{"....ssbsbs"}
                                     << QList<int>{0};
    // Only an f right before the quote counts as the prefix. In rf the r stays plain and the
    // braces are marked; in fr the r stands next to the quote, so both letters stay plain and the
    // braces are ordinary string.
    QTest::newRow("rf: the f is the prefix") << QStringLiteral("rf\"{a}\"") << QStringList{".ssbsbs"}
                                             << QList<int>{0};
    QTest::newRow("fr: no prefix") << QStringLiteral("fr\"{a}\"") << QStringList{"..sssss"} << QList<int>{0};
    // The f of elif makes the braces stand out, yet all four letters show k because the keyword is
    // painted over the string.
    QTest::newRow("elif against a quote: its f is a prefix")
        << QStringLiteral("elif\"{a}\":") << QStringList{"kkkksbsbs."} << QList<int>{0};
    QTest::newRow("braces of a one-line triple f-string")
        << QStringLiteral("f'''{a}'''") << QStringList{"ssssbsbsss"} << QList<int>{0};
    QTest::newRow("braces of a multi-line f-string are not marked")
        << QStringLiteral("f\"\"\"{a}\n{b}\"\"\"") << QStringList{"sssssss", "ssssss"} << QList<int>{2, 0};
    QTest::newRow("empty triple f-string ends one early")
        << QStringLiteral("f\"\"\"\"\"\" + x\"y") << QStringList{"ssssssssssss."} << QList<int>{0};
    QTest::newRow("empty triple string without prefix")
        << QStringLiteral("\"\"\"\"\"\" + x\"y") << QStringList{"ssssss....ss"} << QList<int>{0};
    // A number needs word boundaries and a leading digit: 3j and x1 give nothing, 1. colours only
    // the 1, and .5 only the 5.
    QTest::newRow("numbers")
        << QStringLiteral("0x1F 0b1010 0o17 1_000 3.14e-2 3j x1 1. .5")
        << QStringList{"nnnn.nnnnnn.nnnn.nnnnn.nnnnnnn.......n...n"} << QList<int>{0};
    // In 1.5e5x the exponent and then the fraction fail against the x, and the match falls back to
    // the lone 1, which ends at the dot. 0x1Fg has no such shorter form with a boundary after it,
    // so it gets nothing.
    QTest::newRow("numbers cut short by a word character fall back or vanish")
        << QStringLiteral("0x1Fg 0b102 1e 1.5e5x 1e+5 1E-") << QStringList{"...............n......nnnn...."}
        << QList<int>{0};
    // Digits and word characters are meant as Unicode has them: the two Arabic-Indic digits are a
    // number, and the é before 1 and before if joins them into a word, so neither is coloured.
    // Only the last if is a keyword.
    QTest::newRow("digits and boundaries of other scripts")
        << QStringLiteral("x = \u0661\u0662 + \u00e91 + \u00e9if if")
        << QStringList{"....nn............kk"} << QList<int>{0};
    QTest::newRow("comment over strings and names")
        << QStringLiteral("pass  # if 'x' print(1)") << QStringList{"kkkk..ccccccccccccccccc"}
        << QList<int>{0};
    // A hash within the carried string starts no comment, neither on the opening line nor before
    // the closing quotes; the first one that counts stands after them.
    QTest::newRow("comment starts after the carried string")
        << QStringLiteral("'''#\n#''' x # y") << QStringList{"ssss", "ssss...ccc"} << QList<int>{1, 0};
}

void TestPythonHighlighter::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, maps);
    QFETCH(QList<int>, states);
    const Highlighted doc(text);
    QStringList faults;
    // maps() fills faults while the colours are compared, so it has to run before the check of
    // faults below.
    QCOMPARE(doc.maps(&faults), maps);
    QCOMPARE(faults, QStringList());
    QCOMPARE(states_of(doc.doc), states);
}

void TestPythonHighlighter::everyKeywordAndBuiltin()
{
    QTextDocument doc;
    doc.documentLayout();
    PythonHighlighter h(&doc);
    // The sizes are pinned because the loop below takes its words from these same lists and could
    // not notice one that had been dropped.
    QCOMPARE(h.kw.size(), 35);
    QCOMPARE(h.builtins.size(), 64);
    doc.setPlainText(h.kw.join(QLatin1Char('\n')) + QLatin1Char('\n') + h.builtins.join(QLatin1Char('\n')));
    QTextBlock block = doc.begin();
    // The words stand one to a line in the order of the joined lists, so block and word move
    // together. With no parenthesis behind them none can turn into a call, and a word in both
    // lists is expected as a keyword.
    for (const QString &word : h.kw + h.builtins) {
        const QChar letter = h.kw.contains(word) ? u'k' : u't';
        QCOMPARE(look_of(block, h).map, QString(word.size(), letter));
        block = block.next();
    }
}

// Lines without quotes, '#' or '@' take only the number, name and call passes: the
// ASCII scan must find what the three patterns find.
void TestPythonHighlighter::scanMatchesThePatterns()
{
    // Chosen so that short random lines often hit the edges of a number: base prefixes, exponents
    // with signs, underscores and dots, with enough letters to spell if, in and or.
    const QString alphabet = QStringLiteral("0123456789xXbBoOeEfj_+-.( )aiflnr");
    QRandomGenerator random(20261221);
    QStringList lines;
    for (int i = 0; i < 4000; ++i) {
        QString line;
        // bounded(14) gives 0 to 13, so a line has 1 to 14 characters and is never empty.
        const int length = 1 + int(random.bounded(14));
        for (int k = 0; k < length; ++k)
            line += alphabet.at(int(random.bounded(alphabet.size())));
        lines << line;
    }
    // Sure cases next to the random ones: keywords, a builtin kept apart from its parenthesis, and
    // calls.
    lines << QStringLiteral("if in is or") << QStringLiteral("len (x) len(x) range(3)");
    const Highlighted doc(lines.join(QLatin1Char('\n')));
    const QStringList maps = doc.maps();
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        QString expected(line.size(), QLatin1Char('.'));
        // Later calls overwrite earlier ones, so the order of the three loops below is part of the
        // rule: numbers, then names, then calls. For "if(" the name loop writes kk and the call
        // loop turns it into ff.
        auto paint = [&expected](const QRegularExpressionMatch &m, QChar letter) {
            for (qsizetype p = m.capturedStart(); p < m.capturedEnd(); ++p)
                expected[p] = letter;
        };
        for (auto it = PythonHighlighter::number_pattern().globalMatch(line); it.hasNext();)
            paint(it.next(), u'n');
        for (auto it = PythonHighlighter::name_pattern().globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (doc.h->kw.contains(m.captured()))
                paint(m, u'k');
            else if (doc.h->builtins.contains(m.captured()))
                paint(m, u't');
        }
        for (auto it = PythonHighlighter::call_pattern().globalMatch(line); it.hasNext();)
            paint(it.next(), u'f');
        // The line and both maps are in the message, since a random line cannot be looked up in
        // the source.
        if (maps[i] != expected)
            QFAIL(qPrintable(QStringLiteral("\"%1\": scan %2, patterns %3").arg(line, maps[i], expected)));
    }
}

void TestPythonHighlighter::tripleQuoteTypedAndDeletedRecoloursTheRest()
{
    // The maps are read right after each edit, with no turn of the event loop between, so the
    // recolouring has to reach all following lines within the edit itself.
    Highlighted doc(QStringLiteral("x = 1\ny = len(a)\nz = 3"));
    QCOMPARE(doc.maps(), (QStringList{"....n", "....fff...", "....n"}));
    QTextCursor cursor(&doc.doc);
    // A new cursor stands at position 0, so the quotes open a string before the x and the state 2
    // has to travel down to the last line.
    cursor.insertText(QStringLiteral("\"\"\""));
    QCOMPARE(doc.maps(), (QStringList{"ssssssss", "ssssssssss", "sssss"}));
    QCOMPARE(states_of(doc.doc), (QList<int>{2, 2, 2}));
    // Closing it on the second line gives the third line back its number.
    QTextCursor end(doc.doc.findBlockByNumber(1));
    end.movePosition(QTextCursor::EndOfBlock);
    end.insertText(QStringLiteral("\"\"\""));
    // (the call in the closed part takes its colour over the string's)
    QCOMPARE(doc.maps(), (QStringList{"ssssssss", "ssssfffssssss", "....n"}));
    QCOMPARE(states_of(doc.doc), (QList<int>{2, 0, 0}));
    // The cursor end still stands behind the quotes it typed, so three steps back remove just
    // those. The first cursor moved past its own quotes in the same way and is set to 0 before it
    // deletes forwards.
    for (int i = 0; i < 3; ++i)
        end.deletePreviousChar();
    cursor.setPosition(0);
    for (int i = 0; i < 3; ++i)
        cursor.deleteChar();
    QCOMPARE(doc.maps(), (QStringList{"....n", "....fff...", "....n"}));
    QCOMPARE(states_of(doc.doc), (QList<int>{0, 0, 0}));
}

namespace {

// Each round adds eight lines and passes through both kinds of triple-quoted string, ending with
// nothing open: 60 rounds make 480 lines. There is no newline at the end, so the block count is
// exactly eight times the rounds.
QString mixed_source(int rounds)
{
    QStringList lines;
    for (int i = 0; i < rounds; ++i) {
        lines << QStringLiteral("@decorator_%1").arg(i) << QStringLiteral("def f%1(x=0x%1):").arg(i)
              << QStringLiteral("    \"\"\"Doc %1").arg(i) << QStringLiteral("    if 1 print(2)")
              << QStringLiteral("    \"\"\" + len(x)  # %1").arg(i) << QStringLiteral("    return f'{x}' '''")
              << QStringLiteral("still %1").arg(i) << QStringLiteral("''' and None");
    }
    return lines.join(QLatin1Char('\n'));
}

// Runs the event loop until the highlighter's first pass is done.
bool wait_until_done(const PythonHighlighter &h)
{
    // The bound turns a pass that never ends into a failed check instead of a hanging test run.
    for (int turn = 0; turn < 100000 && !h.highlighting_done(); ++turn)
        QCoreApplication::processEvents();
    return h.highlighting_done();
}

} // namespace

void TestPythonHighlighter::slicedPassEndsAsOnePass()
{
    const QString text = mixed_source(60);
    const Highlighted whole(text);
    QVERIFY(whole.h->highlighting_done());

    QTextDocument doc;
    doc.setPlainText(text);
    // The third argument, 300, is far less than the text has characters, so the constructor
    // returns with the pass unfinished, which the next check makes sure of.
    auto *h = new PythonHighlighter(&doc, false, 300);
    QVERIFY(!h->highlighting_done());
    // The first slice is there at once, the end of the document not yet.
    QCOMPARE(maps_of(doc, *h).first(), whole.maps().first());
    // If the last line already had formats here, the comparison after the wait would say nothing
    // about slices.
    QVERIFY(doc.lastBlock().layout()->formats().isEmpty());
    QVERIFY(wait_until_done(*h));
    QCOMPARE(maps_of(doc, *h), whole.maps());
    QCOMPARE(states_of(doc), states_of(whole.doc));
}

void TestPythonHighlighter::editsDuringTheSlicedPass()
{
    QTextDocument doc;
    doc.documentLayout();
    doc.setPlainText(mixed_source(60));
    // States left by an earlier highlighter must not stop the pass early.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        block.setUserState(0);
    // One turn of the event loop lets the pass move on a little, so that the edits below meet
    // lines before, at and behind its edge.
    auto *h = new PythonHighlighter(&doc, false, 300);
    QCoreApplication::processEvents();
    // A string opened at the top, text typed far below where the pass has not been yet,
    // and lines removed across the pass's edge.
    QTextCursor top(&doc);
    // None of these edits adds or removes a line until the cut, so the block numbers used below
    // still refer to the 480 lines of the source.
    top.insertText(QStringLiteral("'''"));
    QTextCursor below(doc.findBlockByNumber(doc.blockCount() - 20));
    below.insertText(QStringLiteral("print(\"\"\"x\"\"\") 7 "));
    QTextCursor cut(doc.findBlockByNumber(30));
    cut.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 40);
    cut.removeSelectedText();
    QVERIFY(wait_until_done(*h));

    // The expected result is made from the text as it stands after the edits, which spares the
    // test from working out what the new ''' does to every later string.
    const Highlighted fresh(doc.toPlainText());
    QCOMPARE(maps_of(doc, *h), fresh.maps());
    QCOMPARE(states_of(doc), states_of(fresh.doc));

    // After the pass, edits re-colour as before.
    top.setPosition(0);
    top.deleteChar();
    top.deleteChar();
    top.deleteChar();
    const Highlighted reverted(doc.toPlainText());
    QCOMPARE(maps_of(doc, *h), reverted.maps());
    QCOMPARE(states_of(doc), states_of(reverted.doc));
}

namespace {

// Lines of every kind the rule knows, quotes and prefixes most of all.
QString random_source(QRandomGenerator &random, int lines)
{
    // Pieces are joined without separators, so they also form combinations that no list would
    // name: four quotes in a row, a backslash before a triple quote, or a name running into an f
    // prefix.
    const QStringList pieces = {
        QStringLiteral("'''"), QStringLiteral("\"\"\""), QStringLiteral("'"), QStringLiteral("\""),
        QStringLiteral("f'"), QStringLiteral("F\"\"\""), QStringLiteral("\\"), QStringLiteral("#"),
        QStringLiteral("@deco"), QStringLiteral("print("), QStringLiteral(" if "), QStringLiteral("0x1F"),
        QStringLiteral("{x}"), QStringLiteral("len"), QStringLiteral(" "), QStringLiteral("name"),
        QStringLiteral("3.5e2"), QStringLiteral("\u00e9"), QStringLiteral("None"), QStringLiteral(")"),
    };
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        QString line;
        // 0 to 6 pieces, so empty lines occur too; these must pass an open string on unchanged.
        const int count = int(random.bounded(7));
        for (int k = 0; k < count; ++k)
            line += pieces.at(int(random.bounded(pieces.size())));
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// Every line that holds formats, up to the first whose state is still to be found,
// holds a whole pass's; every other line there holds none.
QString difference_from(const QTextDocument &doc, const PythonHighlighter &h, const QString &whole_text)
{
    const Highlighted whole(whole_text);
    const QStringList expected = whole.maps();
    // A negative stale_from() means that no state is outstanding, so the whole document is
    // checked. Otherwise it is the number of the first line whose state is not settled, and lines
    // from there on may still hold old colours.
    const int known = h.stale_from() < 0 ? doc.blockCount() : h.stale_from();
    int line = 0;
    for (QTextBlock block = doc.begin(); block.isValid() && line < known; block = block.next(), ++line) {
        const QString got = look_of(block, h).map;
        // User data marks a line that holds formats. Such a line must match the whole pass
        // exactly, and a line without the mark must have no formats, so leftovers are caught as
        // well as wrong colours.
        if (block.userData() ? got != expected.value(line) : !block.layout()->formats().isEmpty())
            return QStringLiteral("line %1: %2 against %3").arg(line).arg(got, expected.value(line));
    }
    return QString();
}

// Asks for the lines from first on, as an editor does before painting them, and checks
// the whole document against a whole pass.
QString check_window(QTextDocument &doc, PythonHighlighter &h, int first, int count)
{
    const QTextBlock from = doc.findBlockByNumber(qBound(0, first, doc.blockCount() - 1));
    const QTextBlock to = doc.findBlockByNumber(qBound(0, first + count, doc.blockCount() - 1));
    if (!h.colour_lines(from, to))
        return QStringLiteral("lines %1 to %2 not coloured at once").arg(from.blockNumber()).arg(to.blockNumber());
    // difference_from accepts a line without formats, so it has to be shown here first that the
    // lines asked for really got theirs.
    for (QTextBlock block = from; block.isValid(); block = block.next()) {
        if (!block.userData())
            return QStringLiteral("line %1 asked for but not coloured").arg(block.blockNumber());
        if (block == to)
            break;
    }
    return difference_from(doc, h, doc.toPlainText());
}

} // namespace

void TestPythonHighlighter::endStateScanAgreesWithTheRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("mixed source") << mixed_source(20);
    // Strings opened at random stay open over many lines, so this row reaches state and quote
    // pairs that the regular source lacks.
    QRandomGenerator random(7);
    QTest::newRow("random lines") << random_source(random, 3000);
}

void TestPythonHighlighter::endStateScanAgreesWithTheRule()
{
    // The scan that formats nothing gives every line, after every state, the state that
    // highlighting it would; and the formats of a line alone are those of Qt's pass.
    QFETCH(QString, text);
    const Highlighted whole(text);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QTextBlock block = whole.doc.begin();
    for (int i = 0; i < lines.size(); ++i, block = block.next()) {
        // -1 is what the first line of a document sees as its previous state; it is tried on every
        // line, together with the three real states, whatever state actually precedes the line.
        for (int previous : {-1, 0, 1, 2}) {
            // No rule yields -5, so a line_formats that left the state unwritten would show as a
            // mismatch.
            int state = -5;
            whole.h->line_formats(lines[i], previous, &state);
            const int scanned = PythonHighlighter::line_end_state(lines[i], previous);
            if (scanned != state)
                QFAIL(qPrintable(QStringLiteral("\"%1\" after %2: scan %3, rule %4")
                                     .arg(lines[i]).arg(previous).arg(scanned).arg(state)));
        }
        // For this half the state that really precedes the line is used, because the block's
        // formats were made with it.
        const int before = block.previous().isValid() ? block.previous().userState() : -1;
        QCOMPARE(whole.h->line_formats(lines[i], before), block.layout()->formats());
    }
}

void TestPythonHighlighter::shownLinesEqualAWholePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("kept");
    QRandomGenerator random(99);
    // 2000 is more lines than these texts reach even with the inserted ones, so the limit plays no
    // part here. With 15 in the last row, a few windows of nine lines already exceed it, and lines
    // are dropped and coloured again all the time.
    QTest::newRow("mixed source") << mixed_source(80) << qsizetype(2000);
    QTest::newRow("random lines") << random_source(random, 600) << qsizetype(2000);
    QTest::newRow("random lines, few kept") << random_source(random, 600) << qsizetype(15);
}

void TestPythonHighlighter::shownLinesEqualAWholePass()
{
    // A user scrolls about and types: every line asked for shows what a whole pass over
    // the text as it is now gives, and no line keeps formats that are no longer right.
    QFETCH(QString, text);
    QFETCH(qsizetype, kept);
    QTextDocument doc;
    doc.documentLayout();
    doc.setPlainText(text);
    auto *h = new PythonHighlighter(&doc, false, 300, PythonHighlighter::Reach::Shown, kept);
    QVERIFY(!h->document());   // Qt does not run it over every line
    QVERIFY(wait_until_done(*h));
    QCOMPARE(states_of(doc), states_of(Highlighted(text).doc));
    QRandomGenerator random(1234);
    // Taken before the edits and used only to aim at the end and the middle; check_window clamps
    // it if the document gets shorter.
    const int count = doc.blockCount();
    QString fault = check_window(doc, *h, count - 10, 12);   // Ctrl+End
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    fault = check_window(doc, *h, 0, 10);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // A triple quote typed at the top turns the rest into a string; removing it again
    // gives the lines their colours back, also those coloured while it was there.
    QTextCursor top(&doc);
    top.insertText(QStringLiteral("\"\"\""));
    // Asked for without a turn of the event loop after the edit, so colour_lines has to bring the
    // states down to the middle by itself before it can colour there.
    fault = check_window(doc, *h, count / 2, 10);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(wait_until_done(*h));
    top.setPosition(0);
    for (int i = 0; i < 3; ++i)
        top.deleteChar();
    fault = check_window(doc, *h, 0, 10);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    fault = check_window(doc, *h, count / 2, 10);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Random edits anywhere, each followed by a look somewhere, some before the states
    // below the edit are through.
    const QStringList inserts = {QStringLiteral("'''"), QStringLiteral("\"\"\""), QStringLiteral("\n"),
                                 QStringLiteral("x = f'{a}' # c\n"), QStringLiteral("\\"), QStringLiteral("'")};
    for (int round = 0; round < 60; ++round) {
        QTextCursor cursor(&doc);
        // characterCount() includes the final separator, so the position lies between 0 and the
        // last character of the text.
        cursor.setPosition(int(random.bounded(doc.characterCount() - 1)));
        if (random.bounded(3) == 0) {
            // Up to 39 characters, line breaks among them, so a removal can join lines or take
            // away one half of a pair of quotes.
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, int(random.bounded(40)));
            cursor.removeSelectedText();
        } else {
            cursor.insertText(inserts.at(int(random.bounded(inserts.size()))));
        }
        // In the other two rounds of three no events run, so several edits pile up before the
        // background pass gets a turn.
        if (round % 3 == 0)
            QCoreApplication::processEvents();
        fault = check_window(doc, *h, int(random.bounded(doc.blockCount())), 8);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(fault)));
    }
    QVERIFY(wait_until_done(*h));
    QCOMPARE(states_of(doc), states_of(Highlighted(doc.toPlainText()).doc));

    // Detaching takes the formats away.
    delete h;
    // Goes over all lines, since those coloured in earlier windows hold formats as well as the
    // last ones shown.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        QVERIFY(block.layout()->formats().isEmpty());
}

void TestPythonHighlighter::formatsKeptOnlyNearTheLinesShown()
{
    // Lines shown long ago lose their formats; never more than the bound keep theirs
    // besides those asked for, and lines never asked for get none.
    QTextDocument doc;
    doc.documentLayout();
    doc.setPlainText(mixed_source(400));
    auto *h = new PythonHighlighter(&doc, false, 300, PythonHighlighter::Reach::Shown, 100);
    QVERIFY(wait_until_done(*h));
    // Each window has 31 lines and starts 25 after the one before, so neighbours share six lines:
    // these are asked for again while they still hold formats.
    for (int first = 1000; first + 30 < doc.blockCount(); first += 25) {
        QVERIFY(h->colour_lines(doc.findBlockByNumber(first), doc.findBlockByNumber(first + 30)));
        int holding = 0;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            holding += block.userData() ? 1 : 0;
        // 100 is the limit given to the constructor and 31 the size of the window, which may come
        // on top of it.
        QVERIFY2(holding <= 100 + 31, qPrintable(QString::number(holding)));
        QVERIFY(doc.findBlockByNumber(first).userData());
        // 200 lines back is eight windows ago. From first = 1200 on that line was once asked for,
        // so its missing user data shows that formats are really given up.
        QVERIFY(!doc.findBlockByNumber(first - 200).userData());
    }
    QVERIFY(doc.findBlockByNumber(10).layout()->formats().isEmpty());
}

void TestPythonHighlighter::editorColoursWhatItShows_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("no wrap") << false;
    QTest::newRow("wrap") << true;
}

void TestPythonHighlighter::editorColoursWhatItShows()
{
    // A shown editor with a big document: the first screen, the last one after Ctrl+End
    // and the middle after a move of the scroll bar are coloured as a whole pass colours
    // them by the time they are painted.
    QFETCH(bool, wrap);
    // 500 rounds are 4000 lines, far more than a viewport 400 pixels high can show.
    const QString text = mixed_source(500);
    CodeEditor editor;
    editor.highlight_slice_chars = 1000;
    editor.setWordWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    editor.resize(300, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setPlainText(text);
    editor.set_mode(QStringLiteral("python"));
    // The cast gives null for any other kind of highlighter, and the check below stops the test
    // before h is used.
    auto *h = qobject_cast<PythonHighlighter *>(editor._highlighter);
    QVERIFY(h && h->colours_where_shown());
    const Highlighted whole(text);
    const QStringList expected = whole.maps();
    // Finds the first and last visible block from the top and bottom pixel rows of the viewport,
    // so it holds with and without wrapping. A line without formats counts as wrong even if its
    // expected map is all dots.
    auto shown_right = [&] {
        const QTextBlock first = editor.cursorForPosition(QPoint(0, 0)).block();
        const QTextBlock last = editor.cursorForPosition(QPoint(0, editor.viewport()->height() - 1)).block();
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            if (!block.userData() || look_of(block, *h).map != expected.value(block.blockNumber()))
                return false;
            if (block == last)
                break;
        }
        return true;
    };
    // The first paint comes through the event loop, so this check may be retried. The later ones
    // may not: repaint() paints before it returns, and the colours must be there by then.
    QTRY_VERIFY(shown_right());
    QVERIFY(wait_until_done(*h));
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    editor.viewport()->repaint();
    QVERIFY(shown_right());
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum() / 2);
    editor.viewport()->repaint();
    QVERIFY(shown_right());
    // Guards the point of colouring by view: with 4000 lines fewer than 1000 may hold formats
    // after three screens. A highlighter that coloured everything would pass all the checks above.
    QVERIFY(h->coloured_lines() < editor.document()->blockCount() / 4);
}

namespace {

// The first line whose state is not the one the scan of every line from the top gives
// (which is a whole pass's, as endStateScanAgreesWithTheRule holds).
QString scan_difference(const QTextDocument &doc)
{
    // The scan feeds on its own results and not on the stored states, so one wrong state in the
    // document cannot make the following lines look right.
    int previous = -1;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        previous = PythonHighlighter::line_end_state(block.text(), previous);
        if (block.userState() != previous)
            return QStringLiteral("line %1 in state %2, not %3").arg(block.blockNumber()).arg(block.userState()).arg(previous);
    }
    return QString();
}

} // namespace

void TestPythonHighlighter::statesTakenFromALoadsTextEqualAWholePass_data()
{
    // The pieces a reader hands the loader, and the first screen shown before them (the
    // text goes on from it when it starts with it). Each piece ends an append, and the
    // first screen ends inside a line, so lines and strings run across appends.
    QTest::addColumn<QString>("head");
    QTest::addColumn<QStringList>("pieces");
    // Cuts by character count without regard to lines; joined again, the pieces give the text
    // back, the last one being shorter where the size does not divide it.
    auto cut = [](const QString &text, int size) {
        QStringList pieces;
        for (qsizetype at = 0; at < text.size(); at += size)
            pieces << text.mid(at, size);
        return pieces;
    };
    const QString source = mixed_source(500);
    QTest::newRow("pieces cut anywhere") << QString() << cut(source, 3001);
    QRandomGenerator random(5);
    QTest::newRow("random lines") << QString() << cut(random_source(random, 5000), 2003);
    QString crlf = source;
    // With two characters to a line break, a cut can fall between CR and LF.
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QTest::newRow("CR LF, the first screen ending between CR and LF") << QString() << cut(crlf, 2000);
    QString breaks = source;
    // Replaces the breaks in turn: the first becomes CR, the second a paragraph separator, the
    // third stays LF, and so on. Each search starts one past the last hit, so it ends when no LF
    // is left ahead.
    for (qsizetype at = 0, i = 0; (at = breaks.indexOf(QLatin1Char('\n'), at + 1)) >= 0; ++i)
        breaks[at] = i % 3 == 0 ? QChar(u'\r') : i % 3 == 1 ? QChar::ParagraphSeparator : QChar(u'\n');
    QTest::newRow("lone CR and paragraph separators") << QString() << cut(breaks, 3007);
    // Pieces that end inside a triple-quoted string, in the middle of a line of it.
    const QString opened = QStringLiteral("x = 1\n") + source.left(33000) + QStringLiteral("\ns = '''first\nsecond li");
    // Begins with the end of the word that opened breaks off, "second li" + "ne of it", closes the
    // ''' and at once opens and closes a string of the other kind. The state at the cut thus
    // matters for every line behind it.
    const QString rest = QStringLiteral("ne of it\n'''; t = len(x) \"\"\"\nstill\n\"\"\"\n") + source.left(5000);
    QTest::newRow("a string across a cut")
        << QString() << QStringList{opened, rest, opened, rest, opened + QStringLiteral("'''\n")};
    // The head stops inside a string and inside a word, and the pieces repeat it from the start
    // before going on with "ing".
    const QString start = source.left(1000) + QStringLiteral("\n'''in a str");
    QTest::newRow("the text goes on from the head")
        << start << cut(start + QStringLiteral("ing\n") + source, 4000);
    // The head opens a string that the text does not have. If its state 1 survived the
    // replacement, the lines after it would be scanned as string.
    QTest::newRow("the text replaces the head") << QStringLiteral("'''not the text\n") << cut(source, 4000);
}

void TestPythonHighlighter::statesTakenFromALoadsTextEqualAWholePass()
{
    // While a load appends, the states of the lines it adds come from the loader's own
    // text at once; after every append they, and the colours of the last lines, are
    // what a whole pass over the document as it is then gives.
    QFETCH(QString, head);
    QFETCH(QStringList, pieces);
    CodeEditor editor;
    auto *loader = new ProgressiveLoader(&editor);
    editor.loader = loader;
    editor.set_mode(QStringLiteral("python"));
    auto *h = qobject_cast<PythonHighlighter *>(editor._highlighter);
    QVERIFY(h && h->colours_where_shown());
    QTextDocument *doc = editor.document();
    int appends = 0;
    int known_at_once = 0;
    QString fault;
    // Runs at every append, so a wrong state is caught in the document as it is at that moment,
    // before later text could cover it up.
    connect(loader, &ProgressiveLoader::appended, this, [&] {
        ++appends;
        // A line still without a state means that this append was not settled at once. It is left
        // out of known_at_once, which makes the comparison with appends fail at the end.
        if (h->stale_from() >= 0 || !fault.isEmpty())
            return;
        ++known_at_once;
        fault = scan_difference(*doc);
        const QTextBlock last = doc->lastBlock();
        QTextBlock first = last;
        // Goes back up to five lines from the last, so the check covers the newest lines and,
        // after a small append, the line where old and new text meet.
        for (int i = 0; i < 5 && first.previous().isValid(); ++i)
            first = first.previous();
        if (fault.isEmpty() && !h->colour_lines(first, last))
            fault = QStringLiteral("the last lines not coloured at once");
        for (QTextBlock block = first; fault.isEmpty() && block.isValid(); block = block.next()) {
            // The expected formats are computed from the line and the state before it. That state
            // has just been verified by scan_difference, so it can be relied on here.
            const int before = block.previous().isValid() ? block.previous().userState() : -1;
            if (block.layout()->formats() != h->line_formats(block.text(), before))
                fault = QStringLiteral("line %1 coloured wrong").arg(block.blockNumber());
        }
        if (!fault.isEmpty())
            fault += QStringLiteral(" after append %1").arg(appends);
    });
    // Made before the first piece is handed over, so a finished signal cannot be missed.
    QSignalSpy finished(loader, &ProgressiveLoader::finished);
    if (!head.isEmpty())
        loader->show_head(head);
    for (const QString &piece : pieces)
        loader->append(piece);
    loader->end_of_text();
    QTRY_COMPARE(finished.count(), 1);
    // Checked before the counts: after a fault the slot returns early and stops counting, and the
    // numbers alone would hide the real cause.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Every append took its states from the text: the scan never had to.
    QVERIFY2(known_at_once == appends && appends > 3,
             qPrintable(QStringLiteral("%1 of %2").arg(known_at_once).arg(appends)));
    QVERIFY(h->highlighting_done());
    // Once more over the whole document, as text or states may have changed after the last append
    // that was looked at.
    QCOMPARE(scan_difference(*doc), QString());
}

// Supplies main() with an application object, which the editor widgets and the event loop need.
// The moc file is included below it because the class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(TestPythonHighlighter)
#include "tst_pythonhighlighter.moc"
