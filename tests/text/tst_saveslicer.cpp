// Saving in slices: at any slice size the slices, taken in order, are the whole text
// cleaned and encoded at once, with the same losses counted; a slice that finds no
// memory on a thread of its own is prepared on the caller's thread instead.
#include "text/saveslicer.h"

#include "text/textfile.h"

#include <QTest>

#include <new>
#include <thread>

// The line_end column carries LineEnd through Qt's meta-type system, in addColumn as well as in
// QFETCH.
Q_DECLARE_METATYPE(LineEnd)

class TestSaveSlicer : public QObject {
    Q_OBJECT
private slots:
    void slicesAreTheWholeSave_data();
    void slicesAreTheWholeSave();
    void aSliceOutOfMemoryGoesOneByOne_data();
    void aSliceOutOfMemoryGoesOneByOne();
    void outOfMemoryOneByOneFailsTheSave();
    void takeCanStopTheSave();
    void whatReadsBackAsTheText_data();
    void whatReadsBackAsTheText();
};

namespace {

// Characters of every width, CR LF, the document's block separator, a zero-width space
// the clean leaves out and characters ASCII lacks.
QString mixed_text()
{
    // This is 25 UTF-16 units, as each of the three emoji takes two. The tests below count slices
    // from that length, so a change here also changes their expected numbers.
    return QString::fromUtf8("ab\r\ncd\u2029\U0001F600\U0001F600e\r\u2029\u200bf\u00e9\r\n\U0001F389g\u00a0h\u2029");
}

struct Sliced {
    QByteArray bytes;
    SaveCheck check;
    SlicingResult result;
    int slices = 0;
};

// Runs the slicer and gathers what it hands over. The callback appends to one shared result
// without a lock, so it relies on slices being handed over one at a time and in text order; a
// swapped pair would show as wrong bytes.
Sliced slice_all(QStringView text, const TextCodec &codec, const SaveSlicing &how)
{
    Sliced sliced;
    sliced.result = for_each_save_slice(text, codec, how, [&](SaveSlice &&slice) {
        sliced.bytes += slice.bytes;
        sliced.check.add(slice);
        ++sliced.slices;
        return true;
    });
    return sliced;
}

// A failing QCOMPARE returns only from this helper. The calling test is marked as failed but runs
// on.
void compare_checks(const SaveCheck &got, const SaveCheck &want)
{
    QCOMPARE(got.dropped, want.dropped);
    QCOMPARE(got.unencodable, want.unencodable);
    QCOMPARE(got.first_unencodable, want.first_unencodable);
    QCOMPARE(got.first_unencodable_line, want.first_unencodable_line);
    QCOMPARE(got.lines_before, want.lines_before);
    QCOMPARE(got.carriage_returns, want.carriage_returns);
}

} // namespace

void TestSaveSlicer::slicesAreTheWholeSave_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("slice_chars");
    QTest::addColumn<int>("threads");
    QTest::addColumn<LineEnd>("line_end");
    // Four codecs, four sizes and two thread counts make 32 rows. Size 2 is the smallest that can
    // hold a surrogate pair or a CR LF whole, and 1000 is more than the 25 units of the text, so
    // it fits in one slice.
    for (const char *codec : {"utf-8", "ascii", "utf-16-le", "cp1252"})
        for (int size : {2, 3, 5, 1000})
            for (int threads : {1, 4})
                QTest::addRow("%s, slices of %d, %d threads", codec, size, threads)
                    << QString::fromLatin1(codec) << size << threads << LineEnd::Lf;
    for (LineEnd end : {LineEnd::CrLf, LineEnd::Cr})
        for (int size : {2, 3})
            QTest::addRow("%s line ends, slices of %d", qPrintable(line_end_name(end)), size)
                << QStringLiteral("utf-8") << size << 4 << end;
}

void TestSaveSlicer::slicesAreTheWholeSave()
{
    QFETCH(QString, codec);
    QFETCH(int, slice_chars);
    QFETCH(int, threads);
    QFETCH(LineEnd, line_end);
    const std::optional<TextCodec> c = TextCodec::for_name(codec);
    QVERIFY(c);
    const QString text = mixed_text();
    // The whole text prepared in one go is the reference; its check passes through add() too, so
    // both sides are tallied the same way.
    const SaveSlice whole = prepare_slice(text, *c, true, line_end);
    SaveCheck wholeCheck;
    wholeCheck.add(whole);

    SaveSlicing how;
    how.slice_chars = slice_chars;
    how.threads = threads;
    how.line_end = line_end;
    const Sliced sliced = slice_all(text, *c, how);
    QVERIFY(sliced.result.complete);
    QCOMPARE(sliced.bytes, whole.bytes);
    compare_checks(sliced.check, wholeCheck);
    // No slice is cut between a surrogate pair's halves or between CR and LF.
    for (QStringView slice : save_slices(text, slice_chars)) {
        QVERIFY(!slice.last().isHighSurrogate());
        QVERIFY(!slice.first().isLowSurrogate());
        QVERIFY(!(slice.last() == QLatin1Char('\r') && text.mid(text.indexOf(slice) + slice.size(), 1) == "\n"));
    }
    // check_save() must reach the same tally as the slices that were really prepared.
    compare_checks(check_save(text, *c, slice_chars), wholeCheck);
    // Even at size 5, where 25 units would fit five slices exactly, the second cut would split an
    // emoji. Backing off by one unit leaves the last separator over as a sixth slice.
    if (slice_chars < 1000)
        QVERIFY(sliced.slices > 5);
    if (line_end != LineEnd::Lf)
        QVERIFY(whole.bytes.contains(line_end == LineEnd::CrLf ? "\r\n" : "\r"));
}

void TestSaveSlicer::aSliceOutOfMemoryGoesOneByOne_data()
{
    QTest::addColumn<int>("failing");   // the first slice whose thread finds no memory
    QTest::newRow("the first") << 0;
    QTest::newRow("one in the middle") << 4;
    QTest::newRow("the last") << 9;
}

void TestSaveSlicer::aSliceOutOfMemoryGoesOneByOne()
{
    QFETCH(int, failing);
    const std::optional<TextCodec> c = TextCodec::for_name(QStringLiteral("utf-8"));
    const QString text = mixed_text();
    SaveSlicing how;
    how.slice_chars = 3;
    how.threads = 4;
    // Each slice from the failing one on throws on its own thread but not on the caller's. No
    // later slice can then succeed on a thread, which fixes the number of slices prepared one by
    // one.
    how.before_slice = [failing](qsizetype slice, bool own_thread) {
        if (own_thread && slice >= failing)
            throw std::bad_alloc();
    };
    const qsizetype count = save_slices(text, 3).size();
    // 25 units in threes would need nine slices. Backing off from cuts inside an emoji or a CR LF
    // gives "ab", then CR LF "c", then "d" with its separator, and so on to ten.
    QCOMPARE(count, 10);
    const Sliced sliced = slice_all(text, *c, how);
    QVERIFY(sliced.result.complete);
    // For the middle row, slices 4 to 9 fall back to the caller's thread: 10 - 4 = 6. The first
    // row gives 10 and the last gives 1.
    QCOMPARE(sliced.result.one_by_one, count - failing);
    QCOMPARE(sliced.bytes, prepare_slice(text, *c, true).bytes);
}

void TestSaveSlicer::outOfMemoryOneByOneFailsTheSave()
{
    // Without memory on the caller's thread either, the save fails with the allocation
    // error, for its owner to report; no slice after the failing one is taken.
    const std::optional<TextCodec> c = TextCodec::for_name(QStringLiteral("utf-8"));
    SaveSlicing how;
    how.slice_chars = 3;
    how.threads = 4;
    // The second argument is ignored, so slice 2 fails on its own thread and again on the
    // caller's.
    how.before_slice = [](qsizetype slice, bool) {
        if (slice >= 2)
            throw std::bad_alloc();
    };
    int taken = 0;
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, for_each_save_slice(mixed_text(), *c, how, [&](SaveSlice &&) {
        ++taken;
        return true;
    }));
    // Slices 0 and 1 were handed over before the exception came out.
    QCOMPARE(taken, 2);
}

void TestSaveSlicer::takeCanStopTheSave()
{
    const std::optional<TextCodec> c = TextCodec::for_name(QStringLiteral("utf-8"));
    SaveSlicing how;
    how.slice_chars = 2;
    how.threads = 4;
    int taken = 0;
    const SlicingResult result = for_each_save_slice(mixed_text(), *c, how, [&](SaveSlice &&) {
        // Returns true for the first two slices and false for the third, which is still counted;
        // so taken is 3 and not 2.
        return ++taken < 3;
    });
    QVERIFY(!result.complete);
    QCOMPARE(taken, 3);
}

void TestSaveSlicer::whatReadsBackAsTheText_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");   // a document's raw text
    QTest::addColumn<bool>("reads_back");
    const auto row = [](const char *name, const char *codec, const QString &text, bool back) {
        QTest::newRow(name) << QString::fromLatin1(codec) << text << back;
    };
    row("lines", "utf-8", QStringLiteral(u"ab\u2029cd\u2029"), true);
    row("every width in UTF-16", "utf-16-le", QStringLiteral(u"\u00e9\U0001F600\u2029x"), true);
    row("every width in UTF-32", "utf-32-be", QStringLiteral(u"\u00e9\U0001F600\u2029x"), true);
    row("Latin-1 letters", "latin-1", QStringLiteral(u"caf\u00e9\u2029\u00ff"), true);
    // The euro sign is the single byte 80 in Windows-1252, inside the range where that codec
    // differs from Latin-1.
    row("the euro sign in cp1252", "cp1252", QStringLiteral(u"5 \u20ac"), true);
    row("a letter ASCII lacks", "ascii", QStringLiteral(u"caf\u00e9"), false);
    row("a lone surrogate", "utf-8", QString(QChar(0xd800)) + QStringLiteral(u"x"), false);
    row("CR LF inside the text", "utf-8", QStringLiteral(u"a\r\nb"), false);
    row("a lone CR", "utf-8", QStringLiteral(u"a\rb"), false);
    row("a no-break space", "utf-8", QStringLiteral(u"a\u00a0b"), false);
    row("a zero-width space", "utf-8", QStringLiteral(u"a\u200bb"), false);
    row("a NUL", "utf-8", QStringLiteral(u"a") + QChar(0) + QStringLiteral(u"b"), false);
    row("a control", "utf-8", QStringLiteral(u"a\u0001b"), false);
}

void TestSaveSlicer::whatReadsBackAsTheText()
{
    // What the check says against what reading the written bytes again gives.
    QFETCH(QString, codec);
    QFETCH(QString, text);
    QFETCH(bool, reads_back);
    const std::optional<TextCodec> c = TextCodec::for_name(codec);
    QVERIFY(c);
    // The answer must be the same for both line ends, since reading the file turns either of them
    // back into a line feed.
    for (LineEnd end : {LineEnd::Lf, LineEnd::CrLf}) {
        SaveSlicing how;
        // Slices of two units split most of these texts, so the verdict has to survive the merging
        // in add().
        how.slice_chars = 2;
        how.line_end = end;
        const Sliced sliced = slice_all(text, *c, how);
        QCOMPARE(sliced.check.reads_back_as_text(), reads_back);
        const QString read = TextFile::decode_for_editing(sliced.bytes, codec).text;
        // The separator counts as a line feed here, as that is how a line break is read back.
        // Comparing the outcome with the same expected value as the check catches both a false
        // alarm and a missed loss.
        QCOMPARE(read == QString(text).replace(QChar::ParagraphSeparator, QLatin1Char('\n')), reads_back);
    }
}

QTEST_GUILESS_MAIN(TestSaveSlicer)
#include "tst_saveslicer.moc"
