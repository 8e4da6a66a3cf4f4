/*
 * Checks how damaged text is diagnosed, repaired and described to the user. The issues from
 * diagnose go on to row_text and report, which grade them by their count. The repair works on the
 * text itself, and its records become the bullet points of repair_summary. What a repair could not
 * put right is found by left_after_repair from the text before and after. Many rows compare whole
 * lists or whole messages, so a change in wording, order or count shows up here.
 */
#include "text/encodingdiagnosis.h"

#include <QTest>

using Issues = QList<EncodingIssue>;
// Test columns hold their values as meta types. A QList qualifies once its element type does, so
// this one declaration also covers the Issues columns.
Q_DECLARE_METATYPE(EncodingIssue)

namespace QTest {
// QCOMPARE calls this to print an issue when a comparison fails. The caller frees the result with
// delete[], hence the copy made by qstrdup.
template<>
char *toString(const EncodingIssue &issue)
{
    return qstrdup(QStringLiteral("{%1 | %2 | %3}").arg(issue.type, issue.description).arg(issue.count).toUtf8());
}
} // namespace QTest

// QString::fromUtf16 would take a leading U+FEFF for a byte-order mark and drop it.
inline QString u16(const char16_t *text) { return QStringView(text).toString(); }
// The size is needed for text with U+0000 inside, because the form above stops at the first null.
inline QString u16(const char16_t *text, qsizetype size) { return QStringView(text, size).toString(); }

class TestEncodingDiagnosis : public QObject {
    Q_OBJECT
private slots:
    void eachIssueAlone_data();
    void eachIssueAlone();
    void issuesComeInTheirOrder();
    void suspiciousLimit_data();
    void suspiciousLimit();
    void positionsCountCodePoints();
    void severity_data();
    void severity();
    void repair_data();
    void repair();
    void apostropheGivesTwoIssuesButOneRepair();
    void onlyTheLeadingMarkIsRemoved();
    void reportOfALoneMark();
    void reportOfSeveralIssues();
    void repairSummary();
    void leftAfterRepair_data();
    void leftAfterRepair();
    void summaryTellsWhatIsLeft();
};

namespace {

// One QChar is one UTF-16 unit, so this serves only characters up to U+FFFF, such as the Hangul
// syllables used below.
QString repeat(QChar c, int n)
{
    return QString(n, c);
}

} // namespace

// Each expected list is complete: a row also fails when some other check reports an issue for the
// same text.
void TestEncodingDiagnosis::eachIssueAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Issues>("expected");
    // The two characters count as one marker. They lie in the Gurmukhi and Malayalam blocks, whose
    // letters are otherwise reported as suspicious, so the marker must be exempt from that check.
    const QString marker = u16(u"\u0A0D\u0D00");
    QTest::newRow("UTF-16 marker twice")
        << (QStringLiteral("a") + marker + QStringLiteral("b") + marker)
        << Issues{{"UTF-16 CRLF Artifact", "Found 2 instances of " + marker + " (UTF-16 line endings read as UTF-8)", 2}};
    // The length 6 takes in the nulls at the end: a, null, b and three more nulls, four nulls in
    // all.
    QTest::newRow("null characters") << u16(u"a\0b\0\0\0", 6)
                                     << Issues{{"Null Bytes", "Found 4 null bytes (possible binary data)", 4}};
    // The count is not the number of line ends. This text has three, yet the count is 2, which
    // matches the two kinds present in each of the mixed rows.
    QTest::newRow("CRLF and LF") << QStringLiteral("a\r\nb\nc\r\n")
                                 << Issues{{"Mixed Line Endings", "CRLF: 2, LF: 1, CR: 0", 2}};
    QTest::newRow("LF and lone CR") << QStringLiteral("a\rb\nc\rd")
                                    << Issues{{"Mixed Line Endings", "CRLF: 0, LF: 1, CR: 2", 2}};
    // The second CR belongs to the LF and makes one CRLF, which leaves the first CR on its own.
    QTest::newRow("CRLF and CR, two CRs before LF") << QStringLiteral("a\r\r\nb")
                                                    << Issues{{"Mixed Line Endings", "CRLF: 1, LF: 0, CR: 1", 2}};
    QTest::newRow("only CRLF is not mixed") << QStringLiteral("a\r\nb\r\n") << Issues{};
    QTest::newRow("only LF is not mixed") << QStringLiteral("a\nb\n") << Issues{};
    // U+AC00 and U+D7AF are the two ends of the Hangul Syllables block. The position is that of
    // the first find, counted from zero: a is 0, b is 1 and the syllable is 2.
    QTest::newRow("Hangul syllables") << u16(u"ab\uAC00c\uD7AF")
                                      << Issues{{"Suspicious Characters",
                                                 "Found 2 characters that may be encoding artifacts at positions like 2", 2}};
    QTest::newRow("Malayalam and Gurmukhi") << u16(u"\u0D05x\u0A05")
                                            << Issues{{"Suspicious Characters",
                                                       "Found 2 characters that may be encoding artifacts at positions like 0", 2}};
    QTest::newRow("marker characters alone are not suspicious") << u16(u"\u0D00 \u0A0D") << Issues{};
    QTest::newRow("Hangul Jamo are not syllables") << u16(u"\u1100\u3131") << Issues{};
    QTest::newRow("leading byte-order mark")
        << u16(u"\uFEFFtext") << Issues{{"UTF-8 BOM", "File starts with byte order mark", 1}};
    QTest::newRow("mark further on is no issue") << u16(u"te\uFEFFxt") << Issues{};
    // The opening quote is E2 80 9C in UTF-8, which Windows-1252 shows as three characters. The
    // pattern for the closing quote is the first two of them, so diagnose counts the same place
    // under both patterns.
    QTest::newRow("opening quote gives open and close")
        << u16(u"\u00E2\u20AC\u0153hi")
        << Issues{{"Mojibake", u16(u"Smart quote (open) misencoded: 1 instances of \"\u00E2\u20AC\u0153\""), 1},
                  {"Mojibake", u16(u"Smart quote (close) misencoded: 1 instances of \"\u00E2\u20AC\""), 1}};
    // The pattern for à is Ã with a plain space after it. The Ã before © or ¨ does not match it,
    // so only the one before "la" counts.
    QTest::newRow("accents") << u16(u"caf\u00C3\u00A9 p\u00C3\u00A8re \u00C3 la \u00C3\u00A9")
                             << Issues{{"Mojibake", u16(u"Accented \u00E9 misencoded: 2 instances of \"\u00C3\u00A9\""), 2},
                                       {"Mojibake", u16(u"Accented \u00E8 misencoded: 1 instances of \"\u00C3\u00A8\""), 1},
                                       {"Mojibake", u16(u"Accented \u00E0 misencoded: 1 instances of \"\u00C3 \""), 1}};
    // Correct accents, quotes and euro signs must pass: the patterns are whole sequences, not
    // single characters.
    QTest::newRow("clean text") << u16(u"caf\u00E9 \u2019 \u00E0 \u20AC") << Issues{};
    QTest::newRow("empty text") << QString() << Issues{};
}

void TestEncodingDiagnosis::eachIssueAlone()
{
    QFETCH(QString, text);
    QFETCH(Issues, expected);
    QCOMPARE(EncodingDiagnosis::diagnose(text), expected);
}

void TestEncodingDiagnosis::issuesComeInTheirOrder()
{
    // The null is added on its own, because u16 would end the text at a null inside the literal.
    const QString text = u16(u"\uFEFF\u00C3\u00A9 \u00E2\u20AC\u2122 \uAC00 a\r\nb\n\u0A0D\u0D00")
                         + QChar(0);
    QStringList types;
    // Cutting at the first colon drops the counts and samples of the mojibake lines and keeps the
    // name of the pattern.
    for (const EncodingIssue &issue : EncodingDiagnosis::diagnose(text))
        types << issue.type + QLatin1Char('/') + issue.description.section(QLatin1Char(':'), 0, 0);
    // The list follows the order of the checks, not of the text: the mark stands first in the text
    // but comes fifth here. It still takes up position 0, so the syllable is at 8. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(types, (QStringList{"UTF-16 CRLF Artifact/Found 1 instances of \u0A0D\u0D00 (UTF-16 line endings read as UTF-8)",
                                 "Null Bytes/Found 1 null bytes (possible binary data)", "Mixed Line Endings/CRLF",
                                 "Suspicious Characters/Found 1 characters that may be encoding artifacts at positions like 8",
                                 "UTF-8 BOM/File starts with byte order mark", "Mojibake/Smart apostrophe misencoded",
                                 "Mojibake/Smart quote (close) misencoded", "Mojibake/Accented é misencoded"}));
}

// Up to 199 suspicious characters are reported; from 200 on the issue is dropped altogether. The
// icon follows the count, so 199 already has the one for more than 50.
void TestEncodingDiagnosis::suspiciousLimit_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("icon");
    QTest::newRow("one") << 1 << true << QStringLiteral("\u26A0\uFE0F");
    QTest::newRow("199") << 199 << true << QStringLiteral("\U0001F534");
    QTest::newRow("200") << 200 << false << QString();
    QTest::newRow("5000") << 5000 << false << QString();
}

void TestEncodingDiagnosis::suspiciousLimit()
{
    QFETCH(int, count);
    QFETCH(bool, listed);
    QFETCH(QString, icon);
    // The leading x moves the first syllable to position 1, the number the message must show.
    const Issues issues = EncodingDiagnosis::diagnose(QStringLiteral("x") + repeat(QChar(0xB000), count));
    // A failed QCOMPARE leaves the function, so issues[0] below is not reached with an empty list.
    QCOMPARE(issues.size(), listed ? 1 : 0);
    if (listed) {
        QCOMPARE(issues[0].count, count);
        QCOMPARE(EncodingDiagnosis::row_text(issues[0]),
                 QStringLiteral("%1 Suspicious Characters: Found %2 characters that may be encoding artifacts at "
                                "positions like 1")
                     .arg(icon)
                     .arg(count));
    }
}

void TestEncodingDiagnosis::positionsCountCodePoints()
{
    // Two emoji (four UTF-16 units) before the syllable: its position is 2, not 4.
    const Issues issues = EncodingDiagnosis::diagnose(u16(u"\U0001F600\U0001F600\uAC01"));
    QCOMPARE(issues.size(), 1);
    QVERIFY(issues[0].description.endsWith(QLatin1String("positions like 2")));
    // The emoji takes two UTF-16 units, so the text has four units but three code points.
    QCOMPARE(EncodingDiagnosis::code_points(u16(u"a\U0001F600b")), 3);
}

// The rows sit on both sides of each border: INFO up to 10, WARNING from 11 to 50 and CRITICAL
// from 51.
void TestEncodingDiagnosis::severity_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << QStringLiteral("\u26A0\uFE0F") << QStringLiteral("INFO");
    QTest::newRow("10") << 10 << QStringLiteral("\u26A0\uFE0F") << QStringLiteral("INFO");
    QTest::newRow("11") << 11 << QStringLiteral("\U0001F7E1") << QStringLiteral("WARNING");
    QTest::newRow("50") << 50 << QStringLiteral("\U0001F7E1") << QStringLiteral("WARNING");
    QTest::newRow("51") << 51 << QStringLiteral("\U0001F534") << QStringLiteral("CRITICAL");
}

void TestEncodingDiagnosis::severity()
{
    QFETCH(int, count);
    QFETCH(QString, icon);
    QFETCH(QString, name);
    // Null characters give an issue of exactly that count.
    const Issues issues = EncodingDiagnosis::diagnose(QString(count, QChar(0)));
    QCOMPARE(issues.size(), 1);
    // The same count is graded in three places that must agree: row_text shows an icon,
    // severity_name gives the word and report puts that word in brackets.
    QCOMPARE(EncodingDiagnosis::row_text(issues[0]),
             QStringLiteral("%1 Null Bytes: Found %2 null bytes (possible binary data)").arg(icon).arg(count));
    QCOMPARE(EncodingDiagnosis::severity_name(count), name);
    QVERIFY(EncodingDiagnosis::report(QStringLiteral("f"), issues).contains(QStringLiteral("[%1] Null Bytes").arg(name)));
}

// The records list the steps that changed something, in the order they ran. An empty list means
// that the text must come back as it was.
void TestEncodingDiagnosis::repair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("repaired");
    QTest::addColumn<QStringList>("records");
    const QString marker = u16(u"\u0A0D\u0D00");
    QTest::newRow("markers") << "a" + marker + "b" + marker << QStringLiteral("ab")
                             << QStringList{"Removed 2 UTF-16 CRLF artifacts (" + marker + ")"};
    QTest::newRow("nulls") << u16(u"a\0b\0", 4) << QStringLiteral("ab") << QStringList{"Removed 2 null bytes"};
    QTest::newRow("mixed line ends") << QStringLiteral("a\r\nb\rc\nd") << QStringLiteral("a\nb\nc\nd")
                                     << QStringList{"Normalized line endings to LF (Unix style)"};
    // The repair does not wait for an issue: diagnose is silent about text with CRLF only, yet its
    // line ends are still changed.
    QTest::newRow("CRLF only, not reported, still normalised") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb")
                                                               << QStringList{"Normalized line endings to LF (Unix style)"};
    // CRLF has to be replaced before lone CR. The other way round, the two CRs and the LF would
    // become three line feeds instead of two.
    QTest::newRow("two CRs before LF") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\n\nb")
                                       << QStringList{"Normalized line endings to LF (Unix style)"};
    QTest::newRow("few Hangul removed") << u16(u"a\uAC00b\uAC01") << QStringLiteral("ab")
                                        << QStringList{"Removed 2 suspicious characters (likely encoding artifacts)"};
    // Removal stops at a lower limit than the report. With 49 syllables they are removed, with 50
    // they stay, while diagnose goes on reporting them up to 199.
    QTest::newRow("49 Hangul removed") << "x" + repeat(QChar(0xAC00), 49) << QStringLiteral("x")
                                       << QStringList{"Removed 49 suspicious characters (likely encoding artifacts)"};
    QTest::newRow("50 Hangul stay") << "x" + repeat(QChar(0xAC00), 50) << "x" + repeat(QChar(0xAC00), 50) << QStringList{};
    QTest::newRow("60 Hangul stay") << repeat(QChar(0xC548), 60) << repeat(QChar(0xC548), 60) << QStringList{};
    // Only Hangul is ever removed. Diagnose reports these two letters as suspicious, but the
    // repair must leave them.
    QTest::newRow("Malayalam and Gurmukhi stay") << u16(u"\u0D05\u0A05") << u16(u"\u0D05\u0A05")
                                                 << QStringList{};
    QTest::newRow("Hangul go, Malayalam stays") << u16(u"\u0D05\uAC00") << u16(u"\u0D05")
                                                << QStringList{"Removed 1 suspicious characters (likely encoding artifacts)"};
    // Longer patterns go first. If the bare closing quote were replaced before the apostrophe, its
    // third character ™ would be left behind. The last record has two spaces before the arrow, one
    // of which belongs to the pattern.
    QTest::newRow("every mojibake pattern")
        << u16(u"\u00E2\u20AC\u2122 \u00E2\u20AC\u0153 \u00E2\u20AC \u00C3\u00A9\u00C3\u00A9 \u00C3\u00A8 \u00C3 ")
        << u16(u"' \" \" \u00E9\u00E9 \u00E8 \u00E0")
        << QStringList{u16(u"Fixed 1 mojibake: \u00E2\u20AC\u2122 \u2192 '"),
                       u16(u"Fixed 1 mojibake: \u00E2\u20AC\u0153 \u2192 \""),
                       u16(u"Fixed 1 mojibake: \u00E2\u20AC \u2192 \""),
                       u16(u"Fixed 2 mojibake: \u00C3\u00A9 \u2192 \u00E9"),
                       u16(u"Fixed 1 mojibake: \u00C3\u00A8 \u2192 \u00E8"),
                       u16(u"Fixed 1 mojibake: \u00C3  \u2192 \u00E0")};
    // Removing the nulls joins a marker's halves, and the marker step ran before: the
    // steps work in order on the result of the one before.
    QTest::newRow("steps in order") << u16(u"\uFEFF\u0A0D") + QChar(0) + u16(u"\u0D00x")
                                    << u16(u"\u0A0D\u0D00x")
                                    << QStringList{"Removed UTF-8 BOM", "Removed 1 null bytes"};
    QTest::newRow("nothing to do") << QStringLiteral("plain\ttext\n") << QStringLiteral("plain\ttext\n") << QStringList{};
}

void TestEncodingDiagnosis::repair()
{
    QFETCH(QString, text);
    QFETCH(QString, repaired);
    QFETCH(QStringList, records);
    const EncodingRepair result = EncodingDiagnosis::repair(text);
    QCOMPARE(result.text, repaired);
    QCOMPARE(result.records, records);
    // The changed flag must be true exactly when the text differs, so callers can rely on it
    // without comparing.
    QCOMPARE(result.changed, repaired != text);
}

void TestEncodingDiagnosis::apostropheGivesTwoIssuesButOneRepair()
{
    const QString text = u16(u"it\u00E2\u20AC\u2122s");
    const Issues issues = EncodingDiagnosis::diagnose(text);
    // Diagnose searches the untouched text for each pattern, so the apostrophe also counts as a
    // closing quote. In repair the apostrophe is replaced first and nothing is left for the
    // shorter pattern, hence one record.
    QCOMPARE(issues.size(), 2);
    QCOMPARE(issues[0].description, u16(u"Smart apostrophe misencoded: 1 instances of \"\u00E2\u20AC\u2122\""));
    QCOMPARE(issues[1].description, u16(u"Smart quote (close) misencoded: 1 instances of \"\u00E2\u20AC\""));
    const EncodingRepair result = EncodingDiagnosis::repair(text);
    QCOMPARE(result.text, QStringLiteral("it's"));
    QCOMPARE(result.records, QStringList{u16(u"Fixed 1 mojibake: \u00E2\u20AC\u2122 \u2192 '")});
}

void TestEncodingDiagnosis::onlyTheLeadingMarkIsRemoved()
{
    const QString text = u16(u"\uFEFFab\uFEFFc");
    const Issues issues = EncodingDiagnosis::diagnose(text);
    // The count stays 1 although the text holds two U+FEFF, since only the one at the very start
    // is a byte-order mark.
    QCOMPARE(issues, (Issues{{"UTF-8 BOM", "File starts with byte order mark", 1}}));
    const EncodingRepair result = EncodingDiagnosis::repair(text);
    QCOMPARE(result.text, u16(u"ab\uFEFFc"));
    QCOMPARE(result.records, QStringList{"Removed UTF-8 BOM"});
}

void TestEncodingDiagnosis::reportOfALoneMark()
{
    const QString report = EncodingDiagnosis::report(QStringLiteral("notes.txt"),
                                                     EncodingDiagnosis::diagnose(u16(u"\uFEFFhello")));
    const QString rule(60, QLatin1Char('='));
    // Splitting into lines also checks the end: a newline after the total would add an empty last
    // item.
    QCOMPARE(report.split(QLatin1Char('\n')),
             (QStringList{"ENCODING DIAGNOSTICS REPORT", "File: notes.txt", rule, "", "[INFO] UTF-8 BOM",
                          "  File starts with byte order mark", "", rule, "Total issues: 1"}));
    QVERIFY(!report.endsWith(QLatin1Char('\n')));
}

void TestEncodingDiagnosis::reportOfSeveralIssues()
{
    // The issues are made up by hand, which shows that report prints type and description as given
    // and takes the grade from the count alone: 51 is CRITICAL and 11 is WARNING.
    const Issues issues{{"A", "first", 51}, {"B", "second", 11}};
    QCOMPARE(EncodingDiagnosis::report(QStringLiteral("Untitled"), issues),
             QStringLiteral("ENCODING DIAGNOSTICS REPORT\nFile: Untitled\n%1\n\n[CRITICAL] A\n  first\n\n"
                            "[WARNING] B\n  second\n\n%1\nTotal issues: 2")
                 .arg(QString(60, QLatin1Char('='))));
}

void TestEncodingDiagnosis::repairSummary()
{
    const EncodingRepair result = EncodingDiagnosis::repair(u16(u"\uFEFFa\r\nb"));
    // The caller passes both lengths. Here they fit the text: mark, a, CR, LF and b make 5, and a,
    // LF and b make 3. The bullets keep the order of the records.
    QCOMPARE(EncodingDiagnosis::repair_summary(result, 5, 3),
             u16(u"\u2713 Repairs Applied Successfully\n\n  \u2022 Removed UTF-8 BOM\n"
                                u"  \u2022 Normalized line endings to LF (Unix style)\n\nOriginal: 5 chars\nRepaired: 3 chars"));
}

// The slots defined below still run, because the test functions are taken from the class
// declaration, not from where their bodies stand.
QTEST_APPLESS_MAIN(TestEncodingDiagnosis)
#include "tst_encodingdiagnosis.moc"

void TestEncodingDiagnosis::leftAfterRepair_data()
{
    QTest::addColumn<QString>("before");
    // Each entry is a full sentence, with the first such place in the text as its example. In the
    // em dash row the count of 2 takes in the dash and the misread opening single quote; the
    // apostrophe has its own pattern and is not counted.
    QTest::addColumn<QStringList>("left");
    // The closing quote is E2 80 9D, and Windows-1252 has no character for 9D, so it stands here
    // as U+009D. This is a real closing quote and must not be listed as a wrong guess.
    QTest::newRow("all put right") << u16(u"caf\u00C3\u00A9 \u00E2\u20AC\u0153hi\u00E2\u20AC\u009D") << QStringList{};
    // "—" is E2 80 94; read as Windows-1252 it is "â€”", which the closing-quote pattern
    // takes for its own. "ß" (C3 9F) reads "ÃŸ", which no pattern knows.
    QTest::newRow("em dash and sharp s")
        << u16(u"a \u00E2\u20AC\u201D b \u00E2\u20AC\u02DCq\u00E2\u20AC\u2122 Stra\u00C3\u0178e")
        << QStringList{u16(u"2 \"\u00E2\u20AC\" sequences were taken for a closing quote, though they stand for "
                           u"other punctuation, such as \"\u2014\" for \"\u00E2\u20AC\u201D\""),
                       u16(u"1 sequence still looks like UTF-8 read as Windows-1252, such as \"\u00C3\u0178\" for "
                           u"\"\u00DF\"")};
    // The euro sign is E2 82 AC and û is C3 BB. No repair pattern covers either, so both stay and
    // are counted together.
    QTest::newRow("euro sign and e circumflex")
        << u16(u"5 \u00E2\u201A\u00AC co\u00C3\u00BBt")
        << QStringList{u16(u"2 sequences still look like UTF-8 read as Windows-1252, such as \"\u00E2\u201A\u00AC\" "
                           u"for \"\u20AC\"")};
    // Issues that diagnose still finds after the repair are listed as type, colon and description.
    QTest::newRow("an issue the repair leaves")
        << u16(u"\u0D15x") << QStringList{u16(u"Suspicious Characters: Found 1 characters that may be encoding "
                                               u"artifacts at positions like 0")};
    // An accented letter alone is no sign of damage: none of these is followed by a character that
    // would complete a misread UTF-8 sequence.
    QTest::newRow("genuine accents are no leftover") << u16(u"na\u00EFve caf\u00E9 \u00DCber") << QStringList{};
}

void TestEncodingDiagnosis::leftAfterRepair()
{
    QFETCH(QString, before);
    QFETCH(QStringList, left);
    const EncodingRepair repair = EncodingDiagnosis::repair(before);
    // Both texts are needed: the earlier one still holds the sequences that the repair has turned
    // into quotes.
    QCOMPARE(EncodingDiagnosis::left_after_repair(before, repair.text), left);
}

void TestEncodingDiagnosis::summaryTellsWhatIsLeft()
{
    EncodingRepair result;
    result.records << QStringLiteral("Removed UTF-8 BOM");
    // A list of leftovers changes the headline and adds a section between the records and the
    // lengths. The lengths come from the arguments, as result.text is not set here.
    QCOMPARE(EncodingDiagnosis::repair_summary(result, 5, 3, {QStringLiteral("1 sequence still looks wrong")}),
             u16(u"\u2713 Repairs Applied; Some Issues Remain\n\n  \u2022 Removed UTF-8 BOM\n\nStill left:\n"
                 u"  \u2022 1 sequence still looks wrong\n\nOriginal: 5 chars\nRepaired: 3 chars"));
}
