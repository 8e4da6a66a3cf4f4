/*
 * Tests searching and replacing on plain strings, without an editor: finding occurrences, choosing
 * those to replace, previewing their lines, computing where the replacements end up and stepping
 * through results. Positions and lengths count UTF-16 units throughout. Finding reports
 * overlapping occurrences while replacing does not, so the same text and needle can give two
 * different lists. Each _data slot supplies the rows for the slot of the same name.
 */
#include "text/textsearch.h"

#include <QTest>

using Ranges = QList<QPair<int, int>>;
using Positions = QList<int>;

// The rules of Find and Replace as plain functions of the text.
class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void findAll_data();
    void findAll();
    void replacePositions_data();
    void replacePositions();
    void wholeWordPatternIsLiteral();
    void preview_data();
    void preview();
    void replacedResults_data();
    void replacedResults();
    void stepIndex_data();
    void stepIndex();
};

void TestTextSearch::findAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<Ranges>("expected");
    // A range is a start and a length, not a start and an end. The search moves on by one unit
    // after each hit, which gives the starts 0, 1 and 2.
    QTest::newRow("overlapping occurrences all count") << "aaaa" << "aa" << Ranges{{0, 2}, {1, 2}, {2, 2}};
    QTest::newRow("case-sensitive") << "abc Abc ABC" << "Abc" << Ranges{{4, 3}};
    QTest::newRow("nothing") << "abc" << "abd" << Ranges{};
    QTest::newRow("literal, no pattern") << "a.c abc a*c" << "a.c" << Ranges{{0, 3}};
    QTest::newRow("across a line break") << "ab\ncd" << "b\nc" << Ranges{{1, 3}};
    // 😀 is two UTF-16 units, as a QTextCursor counts it.
    QTest::newRow("emoji before the occurrence") << QString::fromUtf8("😀 key") << "key" << Ranges{{3, 3}};
    // The first emoji fills units 1 and 2 and b is unit 3, so the second emoji starts at 4.
    QTest::newRow("emoji as the needle") << QString::fromUtf8("a😀b😀") << QString::fromUtf8("😀")
                                         << Ranges{{1, 2}, {4, 2}};
    QTest::newRow("whole text") << "same" << "same" << Ranges{{0, 4}};
    QTest::newRow("needle longer than text") << "ab" << "abc" << Ranges{};
}

void TestTextSearch::findAll()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(Ranges, expected);
    QCOMPARE(TextSearch::find_all(text, needle), expected);
}

void TestTextSearch::replacePositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<Positions>("expected");
    // The words start at 0, 4, 11 and 17, and the def inside ifdef at 13.
    const QString defs = QStringLiteral("def define ifdef def");
    // After the hit at 0 the scan goes on behind it at 2, so the occurrence at 1 that find_all()
    // would report is left out. Replacing it would touch text already replaced.
    QTest::newRow("plain never overlaps") << "aaaa" << "aa" << false << Positions{0, 2};
    QTest::newRow("plain, odd run") << "aaaaa" << "aa" << false << Positions{0, 2};
    QTest::newRow("plain finds def in every word") << defs << "def" << false << Positions{0, 4, 13, 17};
    QTest::newRow("whole word finds only the words") << defs << "def" << true << Positions{0, 17};
    QTest::newRow("whole word is case-sensitive") << "Def def" << "def" << true << Positions{4};
    QTest::newRow("underscore is a word character") << "_def def_ def" << "def" << true << Positions{10};
    QTest::newRow("digits are word characters") << "def1 2def def" << "def" << true << Positions{10};
    // If only ASCII letters counted as word characters, é and д would act as boundaries, and the
    // def at 1, 5 and 11 would match too.
    QTest::newRow("letters of any script are word characters")
        << QString::fromUtf8("édef defé дdef def") << "def" << true << Positions{15};
    // A boundary before a dot needs a word character in front of it.
    QTest::newRow("leading non-word char needs a word char before")
        << "a.b x .b .b" << ".b" << true << Positions{1};
    // The mirror case: the dots at 1 and 8 are followed by a space and by the end of the text, so
    // only the one at 4, before b, ends at a boundary.
    QTest::newRow("trailing non-word char needs a word char after")
        << "a. a.b a." << "a." << true << Positions{3};
    // At 0 the text start is on one side and a plus on the other, which makes no boundary. The hit
    // at 4 sits between x and y.
    QTest::newRow("only non-word chars never match at a text end")
        << "++ x++y" << "++" << true << Positions{4};
    // Read as a regular expression, a+b would match the ab at 4 and miss both real occurrences.
    QTest::newRow("pattern characters are literal") << "a+b ab a+b" << "a+b" << true << Positions{0, 7};
    // Boundaries have no width, so a single space can end one word and begin the next.
    QTest::newRow("whole word, adjacent words") << "aa aa aa" << "aa" << true << Positions{0, 3, 6};
    QTest::newRow("whole word, emoji before")
        << QString::fromUtf8("😀 def") << "def" << true << Positions{3};
    QTest::newRow("whole word, line breaks are boundaries") << "def\ndef" << "def" << true << Positions{0, 4};
    // An unpaired surrogate is not valid UTF-16, which a regular expression engine may refuse as
    // input. The def behind it must still be found.
    QTest::newRow("whole word survives a lone surrogate")
        << (QString(QChar(0xD800)) + QStringLiteral(" def")) << "def" << true << Positions{2};
    QTest::newRow("no occurrence") << "abc" << "x" << false << Positions{};
}

void TestTextSearch::replacePositions()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, wholeWord);
    QFETCH(Positions, expected);
    QCOMPARE(TextSearch::replace_positions(text, needle, wholeWord), expected);
}

void TestTextSearch::wholeWordPatternIsLiteral()
{
    // Without the C++ escaping the pattern reads \ba\.b\b, with a boundary at each end and the dot
    // escaped.
    QCOMPARE(TextSearch::whole_word_pattern(QStringLiteral("a.b")), QStringLiteral("\\ba\\.b\\b"));
}

void TestTextSearch::preview_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Positions>("positions");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one line") << "x def y" << Positions{2} << "Line 1: x def y";
    // Entries follow the occurrences, not the lines, so a line with two hits is listed twice.
    QTest::newRow("two on one line give two entries")
        << "def def\nz" << Positions{0, 4} << "Line 1: def def\nLine 1: def def";
    QTest::newRow("line numbers count LFs") << "a\n\nb def\nc" << Positions{4} << "Line 3: b def";
    QTest::newRow("first and last line") << "def\nx\ndef" << Positions{0, 6} << "Line 1: def\nLine 3: def";
    const QString longLine = QString(99, QLatin1Char('x')) + QStringLiteral("def");
    QTest::newRow("match in column 100 is cut off")
        << longLine << Positions{99} << (QStringLiteral("Line 1: ") + QString(80, QLatin1Char('x')));
    // 80 characters, each two units: the cut never splits a pair.
    QString emojis;
    // 81 emojis are 162 units. The expected text keeps 160 units, which is 80 whole characters; a
    // cut after 80 units would show only 40.
    for (int i = 0; i < 81; ++i)
        emojis += QString::fromUtf8("😀");
    QTest::newRow("cut counts characters, not units")
        << emojis << Positions{0} << (QStringLiteral("Line 1: ") + emojis.left(160));
    QTest::newRow("empty line of an occurrence at the end") << "ab\n" << Positions{3} << "Line 2: ";
}

void TestTextSearch::preview()
{
    QFETCH(QString, text);
    QFETCH(Positions, positions);
    QFETCH(QString, expected);
    QCOMPARE(TextSearch::replace_preview(text, positions), expected);
}

void TestTextSearch::replacedResults_data()
{
    QTest::addColumn<Positions>("positions");
    QTest::addColumn<int>("findLength");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<Ranges>("expected");
    // Every replacement before a position shifts it by 5 - 3 = 2, so 10 becomes 12 and 20 becomes
    // 24.
    QTest::newRow("three by five") << Positions{0, 10, 20} << 3 << 5 << Ranges{{0, 5}, {12, 5}, {24, 5}};
    QTest::newRow("aa by b") << Positions{0, 2} << 2 << 1 << Ranges{{0, 1}, {1, 1}};
    // Deleting still leaves a range of length 0 for each hit. Here the shift is -2 each time: 5
    // becomes 3 and 9 becomes 5.
    QTest::newRow("deleted") << Positions{1, 5, 9} << 2 << 0 << Ranges{{1, 0}, {3, 0}, {5, 0}};
    QTest::newRow("same length") << Positions{4, 8} << 3 << 3 << Ranges{{4, 3}, {8, 3}};
}

void TestTextSearch::replacedResults()
{
    QFETCH(Positions, positions);
    QFETCH(int, findLength);
    QFETCH(int, replacementLength);
    QFETCH(Ranges, expected);
    QCOMPARE(TextSearch::replaced_results(positions, findLength, replacementLength), expected);
}

void TestTextSearch::stepIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expected");
    QTest::newRow("forward") << 0 << 3 << true << 1;
    QTest::newRow("forward from the last wraps to the first") << 2 << 3 << true << 0;
    // Going back from 0 gives -1, and the C++ remainder of -1 by 3 is -1, so a plain modulo would
    // not give the expected 2.
    QTest::newRow("backward from the first wraps to the last") << 0 << 3 << false << 2;
    QTest::newRow("backward") << 2 << 3 << false << 1;
    QTest::newRow("one result stays") << 0 << 1 << false << 0;
}

void TestTextSearch::stepIndex()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(bool, forward);
    QFETCH(int, expected);
    QCOMPARE(TextSearch::step_index(index, count, forward), expected);
}

QTEST_APPLESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
