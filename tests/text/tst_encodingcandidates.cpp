/*
 * Checks the way from raw bytes to a chosen text: each codec gives a reading, a preview gives the
 * start of that reading, a score counts what looks wrong in a text, and best_reading picks an
 * index from a list of scores. The preview is held against the full reading cut by a plain counter
 * written here, so the two must agree codec by codec. The scores for the choice are made by hand,
 * which keeps that test apart from the scoring one. The artifact remover is also tested by itself,
 * on text instead of bytes.
 */
#include "text/artifactremover.h"
#include "text/encodingcandidates.h"
#include "text/textcodec.h"

#include <QRandomGenerator>
#include <QTest>

// QString::fromUtf16 would take a leading U+FEFF for a byte-order mark and drop it.
inline QString u16(const char16_t *text) { return QStringView(text).toString(); }
// For literals with a null inside: without a size the view ends at the first null, and the rest of
// the literal would be lost.
inline QString u16(const char16_t *text, qsizetype size) { return QStringView(text, size).toString(); }

class TestEncodingCandidates : public QObject {
    Q_OBJECT
private slots:
    void elevenRowsInOrder();
    void readingIsNormalised();
    void cleanedReadingIsAggressivelyCleaned();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void previewIsTheStartOfTheReading_data();
    void previewIsTheStartOfTheReading();
    void previewBoundary_data();
    void previewBoundary();
    void previewCountsCodePoints();
    void scoreCountsWrongCharacters_data();
    void scoreCountsWrongCharacters();
    void bestReadingWeighsReplacementsAndThePlan_data();
    void bestReadingWeighsReplacementsAndThePlan();
    void removeArtifacts_data();
    void removeArtifacts();
};

namespace {

// The first count code points of text.
QString first_code_points(const QString &text, qsizetype count)
{
    qsizetype units = 0;
    // A proper surrogate pair takes two units, while an unpaired half counts as one character of
    // its own. For "x", an emoji and "y" with a count of 2, units goes 0, 1, 3. The size check
    // comes before the look at the next unit, so a high surrogate at the very end is not read
    // past.
    for (qsizetype seen = 0; seen < count && units < text.size(); ++seen)
        units += text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate() ? 2 : 1;
    return text.left(units);
}

// Fills up with whole pieces and then cuts to exactly size bytes, so the last piece may end in the
// middle of a sequence. The piece must not be empty, or the loop would never end.
QByteArray repeated(const QByteArray &piece, qsizetype size)
{
    QByteArray out;
    while (out.size() < size)
        out += piece;
    out.truncate(size);
    return out;
}

} // namespace

void TestEncodingCandidates::elevenRowsInOrder()
{
    QStringList rows, codecs;
    for (const EncodingCandidate &candidate : EncodingCandidates::all()) {
        rows << candidate.row_text;
        codecs << candidate.codec;
        QVERIFY(TextCodec::is_known(candidate.codec));
    }
    // Whole lists are compared, so a row that is added, lost or moved fails too. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(rows, (QStringList{"UTF-8", "UTF-8 with BOM", "UTF-16", "UTF-16 LE", "UTF-16 BE", "UTF-32", "UTF-32 LE",
                                "UTF-32 BE", "Windows-1252 (CP1252)", "Latin-1 (ISO-8859-1)", "ASCII"}));
    QCOMPARE(codecs, (QStringList{"utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32", "utf-32-le",
                                  "utf-32-be", "cp1252", "latin-1", "ascii"}));
}

void TestEncodingCandidates::readingIsNormalised()
{
    // In UTF-8 this is a mark, "a", CR LF, "b", a lone CR, "c", a no-break space, "d", a
    // zero-width space, a null and "e". The mark, the zero-width space and the null must vanish,
    // and both kinds of line end must become one LF.
    const QByteArray bytes = QByteArray::fromHex("efbbbf610d0a620d63c2a064e2808b0065");
    const TextResult utf8 = EncodingCandidates::reading(bytes, QStringLiteral("utf-8"), false);
    QVERIFY(utf8.ok);
    QCOMPARE(utf8.text, QStringLiteral("a\nb\nc de"));
    const TextResult latin = EncodingCandidates::reading(QByteArray::fromHex("41ff0d0a"), QStringLiteral("latin-1"), false);
    QCOMPARE(latin.text, u16(u"A\u00FF\n"));
    // A codec name that is not known must come back as a failed reading.
    QVERIFY(!EncodingCandidates::reading(bytes, QStringLiteral("koi8-r"), false).ok);
}

void TestEncodingCandidates::cleanedReadingIsAggressivelyCleaned()
{
    // The normalising clean already took the C0 and C1 controls; the aggressive clean on
    // top changes nothing else of an opened text but is what Clean Artifacts promises.
    const QByteArray bytes = QByteArray::fromHex("61010962c2850a7f63");
    // U+0001, U+0085 and the delete character 7F go, while tab and LF stay although they are
    // control characters as well.
    QCOMPARE(EncodingCandidates::reading(bytes, QStringLiteral("utf-8"), true).text, QStringLiteral("a\tb\nc"));
    QCOMPARE(EncodingCandidates::preview(bytes, QStringLiteral("utf-8"), true, 2000).text, QStringLiteral("a\tb\nc"));
}

void TestEncodingCandidates::previewIsTheStartOfTheReading_data()
{
    // QFETCH finds a column by its name and type, so these must change together with the test
    // function.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("limit");
    // Each input is read with every codec; the cuts of the growing prefix fall into
    // multibyte sequences, surrogate pairs, UTF-32 units and CR LF pairs.
    QTest::newRow("empty") << QByteArray() << 2000;
    QTest::newRow("short ASCII") << QByteArray("hello\r\nworld") << 2000;
    QTest::newRow("CR LF everywhere") << repeated("ab\r\n\r", 300000) << 2000;
    // Ten bytes give four characters, so the limit of 2000 is reached after 5000 bytes.
    QTest::newRow("UTF-8 multibyte") << repeated("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80x", 300000) << 2000;
    QTest::newRow("UTF-16 ASCII read as UTF-8 loses half") << repeated(QByteArray("a\0", 2), 300000) << 2000;
    // Read as UTF-8, the first 200000 bytes leave no text at all, so the preview has to go on past
    // them before it finds a character.
    QTest::newRow("nulls then text") << QByteArray(200000, '\0') + repeated("text ", 20000) << 2000;
    // Read as UTF-8 nothing is left, so the preview is empty and more must be false, however many
    // bytes were read.
    QTest::newRow("only nulls") << QByteArray(150000, '\0') << 2000;
    // The odd size leaves a single byte after the last whole UTF-16 unit.
    QTest::newRow("UTF-16 pairs") << repeated(QByteArray::fromHex("3dd800de0d000a00"), 300001) << 2000;
    QTest::newRow("UTF-32 with mark") << QByteArray::fromHex("fffe0000") + repeated(QByteArray::fromHex("00f601000d000000"), 300000)
                                      << 2000;
    // A piece gives two characters, the accented letter and one LF, so the seventh character is
    // the letter of the fourth piece.
    QTest::newRow("a small limit") << repeated("\xc3\xa9\r\n", 100000) << 7;
    // The fixed seed gives the same bytes in each run, so a failing row can be repeated.
    QRandomGenerator random(12);
    for (int round = 0; round < 6; ++round) {
        // The odd step changes the length's remainder by 4 from row to row, so some inputs end
        // inside a UTF-16 or UTF-32 unit. The loop below writes every byte of the uninitialised
        // array.
        QByteArray bytes(100000 + round * 7919, Qt::Uninitialized);
        for (char &byte : bytes) {
            // Four equally likely groups come out: 0 to 15 stay as they are, 16 to 31 give 0x90 to
            // 0x9F, 32 to 47 give 0xE0 to 0xEF, and 48 to 63 give 0x50 to 0x5F. A value of 20, for
            // example, becomes 0x94.
            const quint32 value = random.bounded(64);
            // Mostly the bytes that matter: controls, CR, LF, lead and continuation bytes.
            byte = char(value < 16 ? value : value < 32 ? 0x80 + value : value < 48 ? 0xC0 + value : 0x20 + value);
        }
        QTest::addRow("random %d", round) << bytes << int(1000 + round * 500);
    }
}

void TestEncodingCandidates::previewIsTheStartOfTheReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, limit);
    for (const EncodingCandidate &candidate : EncodingCandidates::all()) {
        for (bool cleaned : {false, true}) {
            const QString whole = EncodingCandidates::reading(bytes, candidate.codec, cleaned).text;
            const ReadingPreview preview = EncodingCandidates::preview(bytes, candidate.codec, cleaned, limit);
            const QString expected = first_code_points(whole, limit);
            if (preview.text != expected)
                QFAIL(qPrintable(QStringLiteral("%1%2: preview differs").arg(candidate.codec, cleaned ? " cleaned" : "")));
            // Both sizes are in UTF-16 units, and expected is a prefix of whole, so it is shorter
            // exactly when characters were left out.
            QCOMPARE(preview.more, expected.size() < whole.size());
        }
    }
}

void TestEncodingCandidates::previewBoundary_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("more");
    QTest::newRow("1999") << 1999 << false;
    QTest::newRow("2000") << 2000 << false;
    QTest::newRow("2001") << 2001 << true;
}

void TestEncodingCandidates::previewBoundary()
{
    QFETCH(int, length);
    QFETCH(bool, more);
    const QByteArray bytes = repeated("abcdefghij", length);
    const ReadingPreview preview = EncodingCandidates::preview(bytes, QStringLiteral("utf-8"), false, 2000);
    QCOMPARE(preview.more, more);
    QCOMPARE(preview.text, QString::fromLatin1(bytes.left(2000)));
}

void TestEncodingCandidates::previewCountsCodePoints()
{
    // 2000 emoji are 4000 UTF-16 units, and still exactly the preview's 2000 characters.
    const QByteArray emoji = repeated("\xf0\x9f\x98\x80", 8000);
    const ReadingPreview whole = EncodingCandidates::preview(emoji, QStringLiteral("utf-8"), false, 2000);
    QCOMPARE(whole.text.size(), 4000);
    QVERIFY(!whole.more);
    // The added letter is character 2001: the text must stay at 4000 units and only more may
    // change.
    const ReadingPreview longer = EncodingCandidates::preview(emoji + "x", QStringLiteral("utf-8"), false, 2000);
    QCOMPARE(longer.text.size(), 4000);
    QVERIFY(longer.more);
}

void TestEncodingCandidates::scoreCountsWrongCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("replacements");
    QTest::addColumn<int>("suspicious");
    QTest::newRow("clean Latin") << u16(u"caf\u00E9 na\u00EFve\n\t") << 0 << 0;
    QTest::newRow("replacement characters") << u16(u"a\uFFFDb\uFFFD") << 2 << 0;
    QTest::newRow("Hangul, Malayalam, Gurmukhi") << u16(u"\uAC00\u0D05\u0A05") << 0 << 3;
    // The size of 4 carries the text past its null; the null and U+0085 are the two suspicious
    // characters.
    QTest::newRow("null and C1 controls") << u16(u"a\u0000b\u0085", 4) << 0 << 2;
    QTest::newRow("private use and unassigned") << u16(u"\uE966\u0378") << 0 << 2;
    QTest::newRow("CJK and emoji are plausible") << u16(u"\u4E2D\u6587\U0001F600") << 0 << 0;
}

void TestEncodingCandidates::scoreCountsWrongCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, replacements);
    QFETCH(int, suspicious);
    const ReadingScore score = EncodingCandidates::score(text);
    QCOMPARE(score.replacements, replacements);
    QCOMPARE(score.suspicious, suspicious);
}

void TestEncodingCandidates::removeArtifacts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("form feeds") << QStringLiteral("a\fb\fc\f") << QStringLiteral("abc");
    // The remover drops each CR and turns none into LF: the pair leaves its own LF, and "c" and
    // "d" close up. A reading differs here, since it makes a lone CR a line end.
    QTest::newRow("nulls and CR") << u16(u"a\0b\r\nc\rd", 8) << QStringLiteral("ab\ncd");
    QTest::newRow("C1 controls") << u16(u"a\u0080b\u0085c\u009F") << QStringLiteral("abc");
    QTest::newRow("zero-width space and stray mark") << u16(u"\uFEFFa\u200Bb\uFEFF") << QStringLiteral("ab");
    // U+200D holds an emoji sequence together and U+200C shapes Persian words, so taking them out
    // would change the visible text.
    QTest::newRow("joiners stay") << u16(u"\U0001F468\u200D\U0001F469 \u0645\u200C\u06CC")
                                  << u16(u"\U0001F468\u200D\U0001F469 \u0645\u200C\u06CC");
    QTest::newRow("no-break space and accents stay") << u16(u"\u00A0\u00E9\u00A0")
                                                     << u16(u"\u00A0\u00E9\u00A0");
    QTest::newRow("clean text") << QStringLiteral("plain\ttext\n") << QStringLiteral("plain\ttext\n");
}

void TestEncodingCandidates::removeArtifacts()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(ArtifactRemover::remove_artifacts(text), cleaned);
}

// No application object is created, so nothing tested here may depend on one.
QTEST_APPLESS_MAIN(TestEncodingCandidates)
#include "tst_encodingcandidates.moc"

void TestEncodingCandidates::bestReadingWeighsReplacementsAndThePlan_data()
{
    // Each score: replacements, suspicious, ascii, layers the repair plan undoes.
    QTest::addColumn<QList<QList<int>>>("scores");
    QTest::addColumn<int>("best");
    QTest::newRow("a replacement weighs more than any number of suspicious characters")
        << QList<QList<int>>{{0, 40, 900, 0}, {34, 0, 1000, 0}} << 0;
    QTest::newRow("fewer suspicious characters between equal replacements")
        << QList<QList<int>>{{2, 9, 10, 0}, {2, 3, 10, 0}} << 1;
    QTest::newRow("the reading the plan explains wins over a cleaner one")
        << QList<QList<int>>{{0, 0, 50, 0}, {0, 3, 40, 1}} << 1;
    QTest::newRow("between explained readings, fewer wrong characters")
        << QList<QList<int>>{{0, 12, 40, 2}, {0, 1, 40, 1}} << 1;
    // A plan that undoes some layers beats one that undoes none, yet among such readings the
    // smaller number wins, so the layer count cannot simply be ranked upwards.
    QTest::newRow("between explained readings alike, fewer layers")
        << QList<QList<int>>{{0, 0, 40, 2}, {0, 0, 40, 1}} << 1;
    QTest::newRow("more plain ASCII between readings without wrong characters")
        << QList<QList<int>>{{0, 0, 3, 0}, {0, 0, 30, 0}} << 1;
    // On a tie the first index is kept, so a later reading must be strictly better to win.
    QTest::newRow("the earlier row between equal readings") << QList<QList<int>>{{1, 1, 5, 0}, {1, 1, 5, 0}} << 0;
    QTest::newRow("no readings") << QList<QList<int>>{} << -1;
}

void TestEncodingCandidates::bestReadingWeighsReplacementsAndThePlan()
{
    QFETCH(QList<QList<int>>, scores);
    QFETCH(int, best);
    QList<ReadingScore> readings;
    for (const QList<int> &s : scores) {
        // Each list needs all four numbers: three fill the score in the order of its members, and
        // the fourth is set by name.
        ReadingScore score{s[0], s[1], s[2]};
        score.misread_layers = s[3];
        readings << score;
    }
    QCOMPARE(EncodingCandidates::best_reading(readings), best);
}
