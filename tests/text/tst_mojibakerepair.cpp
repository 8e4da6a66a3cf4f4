/*
 * Tests the detection and undoing of mojibake, text whose UTF-8 bytes were read through an 8-bit
 * code page and stored as UTF-8 again. Short byte strings written out by hand check the repair
 * plan, while longer samples come from garbled(), which takes one of the four constants and a list
 * of codecs, so that a plan has to give the constant back. Three looks at the same bytes are held
 * against each other: a cheap one at the start, a sample for opening, and the plan over the whole
 * input. The first may say yes where the plan says no.
 */
#include "text/mojibakerepair.h"

#include "support/garbled.h"
#include "text/textcodec.h"

#include <QTest>

namespace {

// U+0153, U+2014, U+2019 and U+20AC exist in Windows-1252 but not in Latin-1, so this text can
// also serve as a Windows-1252 file that was read correctly.
const QString French = QStringLiteral("Le c\u0153ur a ses raisons \u2014 \u00AB d\u00E9j\u00E0 \u00BB l\u2019\u00E9t\u00E9 "
                                      "co\u00FBte 5\u00A0\u20AC.\n");
// The CR LF at the end has to survive the repair as it is, since the repaired text is compared
// with this constant unit by unit.
const QString German = QStringLiteral("Stra\u00DFe, Gr\u00F6\u00DFe, \u00DCberm\u00E4\u00DFig \u201Egut\u201C\r\n");
const QString Russian = QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!\n");
// Each character takes three bytes in UTF-8. U+306E is E3 81 AE, and 81 has no character in
// Windows-1252; the garbled row below reads these bytes as Latin-1 first, which has a character
// for each byte.
const QString Japanese = QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002\n");

} // namespace

// Real mojibake: UTF-8 text read as an 8-bit code page and saved again, once or more.
// The expected plans were worked out with python3's own codecs.
class TestMojibakeRepair : public QObject {
    Q_OBJECT
private slots:
    // Qt Test takes a slot ending in _data as the table of the slot named before the suffix and
    // runs that slot once per row.
    void plan_data();
    void plan();
    void startTestAgreesOnABigFile();
    void sampleOnOpening_data();
    void sampleOnOpening();
    void sampleOfABigFileIsCheckedWhole();
    void planOfAText();
    void misreadSentence_data();
    void misreadSentence();
};

void TestMojibakeRepair::plan_data()
{
    // The bytes are the file as stored and the codec is the one it is read with. Rows that offer
    // nothing expect an empty text and explanation, which plan() compares too.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("explanation");
    const QString once = QStringLiteral("read as Windows-1252, re-decoded as UTF-8");
    // C3 83 C2 A9 reads as U+00C3 U+00A9; in Windows-1252 these are the bytes C3 A9, which are
    // U+00E9 in UTF-8.
    QTest::newRow("accent, one layer") << QByteArray::fromHex("636166c383c2a9") << "utf-8" << true
                                       << QStringLiteral("caf\u00E9") << once;
    // The first pass turns U+00C3 U+0192 U+00C2 U+00AF into C3 83 C2 AF, still mojibake; the
    // second turns that into C3 AF, U+00EF. The explanation names one step for each pass.
    QTest::newRow("accent, two layers") << QByteArray::fromHex("6e61c383c692c382c2af7665") << "utf-8" << true
                                        << QStringLiteral("na\u00EFve") << once + "; then " + once;
    QTest::newRow("no-break space after the lead byte") << QByteArray::fromHex("766f696cc383c2a0") << "utf-8" << true
                                                        << QStringLiteral("voil\u00E0") << once;
    QTest::newRow("smart apostrophe") << QByteArray::fromHex("6974c3a2e282ace284a273") << "utf-8" << true
                                      << QStringLiteral("it\u2019s") << once;
    QTest::newRow("Cyrillic") << QByteArray::fromHex("c390c5b8c391e282acc390c2b8c390c2b2c390c2b5c391e2809a") << "utf-8"
                              << true << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442") << once;
    // Byte 9D has no character in Windows-1252, yet it is stored here as U+009D. The repair has to
    // map that back to 9D to complete E2 80 9D, and still call the layer Windows-1252.
    QTest::newRow("closing quote through an undefined byte") << QByteArray::fromHex("c3a2e282acc5935169c3a2e282acc29d")
                                                             << "utf-8" << true << QStringLiteral("\u201CQi\u201D") << once;
    // U+0082 is not what Windows-1252 gives for byte 82, that is U+201A, so just Latin-1 leads
    // back to E2 82 AC.
    QTest::newRow("C1 byte needs Latin-1") << QByteArray::fromHex("c3a2c282c2ac") << "utf-8" << true
                                           << QStringLiteral("\u20AC")
                                           << QStringLiteral("read as Latin-1, re-decoded as UTF-8");
    // The stored bytes are sound UTF-8 and the wrong codec is the one in use now, so the single
    // layer is the present reading and not an earlier save.
    QTest::newRow("UTF-8 file shown as Windows-1252") << QByteArray::fromHex("636166c3a90d0a") << "cp1252" << true
                                                      << QStringLiteral("caf\u00E9\r\n") << once;
    // U+00EB is byte EB in Windows-1252, which opens a three-byte sequence; the apostrophe 27
    // cannot continue it.
    QTest::newRow("apostrophe next to e diaeresis stays") << QByteArray("Zo\xc3\xab's") << "utf-8" << false << QString()
                                                          << QString();
    // This comes closer: U+2019 is byte 92, a valid continuation of EB, but the s after it is not
    // the third byte needed.
    QTest::newRow("smart apostrophe next to e diaeresis stays") << QByteArray("Zo\xc3\xab\xe2\x80\x99s") << "utf-8" << false
                                                                << QString() << QString();
    // The plan covers the whole text or nothing. The first accent becomes E9 followed by a space,
    // which is not UTF-8, and that rules out the second word's repair as well.
    QTest::newRow("genuine accent beside mojibake stays") << QByteArray("caf\xc3\xa9 caf\xc3\x83\xc2\xa9") << "utf-8"
                                                          << false << QString() << QString();
    QTest::newRow("ASCII stays") << QByteArray("plain text\r\n") << "utf-8" << false << QString() << QString();
    // FF never occurs in UTF-8, so reading this file already loses a byte, and a repair could not
    // account for the whole file.
    QTest::newRow("lossy reading is no plan") << QByteArray("caf\xc3\x83\xc2\xa9\xff") << "utf-8" << false << QString()
                                              << QString();
    QTest::newRow("unknown codec") << QByteArray("x") << "koi8-r" << false << QString() << QString();
}

void TestMojibakeRepair::plan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(bool, offered);
    QFETCH(QString, text);
    QFETCH(QString, explanation);
    const MojibakePlan plan = MojibakeRepair::plan(bytes, codec);
    QCOMPARE(plan.offered, offered);
    QCOMPARE(plan.text, text);
    QCOMPARE(plan.explanation, explanation);
    // On these short rows the quick look has to agree with the plan; the next test shows where
    // they may differ.
    QCOMPARE(MojibakeRepair::start_looks_repairable(bytes, codec), offered);
}

void TestMojibakeRepair::startTestAgreesOnABigFile()
{
    // The cheap look at the start cuts the text after an ASCII character, never inside
    // a sequence, so a long file of mojibake is still seen as one.
    QByteArray bytes;
    // Ten bytes a turn, the last one a space, make 20480 copies, so an ASCII character is never
    // far from a cut.
    while (bytes.size() < 200 * 1024)
        bytes += QByteArray::fromHex("c390c5b8c391e282ac20");
    QVERIFY(MojibakeRepair::start_looks_repairable(bytes, QStringLiteral("utf-8")));
    QVERIFY(MojibakeRepair::plan(bytes, QStringLiteral("utf-8")).offered);
    // A genuine character near the end spoils the plan without spoiling the start.
    bytes += "\xc3\xa9";
    // The added accent becomes a lone E9 at the very end, a sequence with nothing after it.
    QVERIFY(MojibakeRepair::start_looks_repairable(bytes, QStringLiteral("utf-8")));
    QVERIFY(!MojibakeRepair::plan(bytes, QStringLiteral("utf-8")).offered);
}

// The main function and the moc output need just the class definition above, so the test bodies
// below may follow them.
QTEST_APPLESS_MAIN(TestMojibakeRepair)
#include "tst_mojibakerepair.moc"

void TestMojibakeRepair::sampleOnOpening_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    // The number of misreadings, 0 for text that must be left alone.
    QTest::addColumn<int>("layers");
    QTest::addColumn<QString>("text");   // what the plan gives back, for a garbled file

    // Kept as lists so that + chains them: cp + cp is two misreadings, cp + l1 + cp three.
    const QStringList cp{"cp1252"};
    const QStringList l1{"latin-1"};
    QTest::newRow("French, once through Windows-1252") << garbled(French, cp) << "utf-8" << 1 << French;
    QTest::newRow("German, once through Latin-1") << garbled(German, l1) << "utf-8" << 1 << German;
    QTest::newRow("Russian, twice through Windows-1252") << garbled(Russian, cp + cp) << "utf-8" << 2 << Russian;
    QTest::newRow("Japanese, Latin-1 then Windows-1252") << garbled(Japanese, l1 + cp) << "utf-8" << 2 << Japanese;
    QTest::newRow("French, three times mixed") << garbled(French, cp + l1 + cp) << "utf-8" << 3 << French;
    QTest::newRow("German, three times through Latin-1") << garbled(German, l1 + l1 + l1) << "utf-8" << 3 << German;
    // The first 200 KB show no sign of garbling, so a sample confined to the start would miss this
    // one.
    QTest::newRow("garbled after a long ASCII start")
        << QByteArray(200 * 1024, 'a') + garbled(French, cp) << "utf-8" << 1 << QString(200 * 1024, u'a') + French;

    // Clean text in many languages and scripts, and 8-bit files read right.
    const auto clean = [](const char *name, const QString &text) {
        QTest::newRow(name) << TextCodec::for_name(u"utf-8")->encode(text) << "utf-8" << 0 << QString();
    };
    clean("French", French);
    clean("German", German);
    clean("Russian", Russian);
    clean("Japanese", Japanese);
    clean("Greek", QStringLiteral("\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5"));
    clean("Arabic", QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"));
    clean("Chinese", QStringLiteral("\u4E2D\u6587\u6587\u672C\uFF0C\u6D4B\u8BD5\u3002"));
    clean("Korean", QStringLiteral("\uD55C\uAD6D\uC5B4 \uBB38\uC7A5"));
    clean("emoji", QStringLiteral("ok \U0001F600 \U0001F44D\U0001F3FD"));
    clean("Nordic", QStringLiteral("Bl\u00E5b\u00E6rsyltet\u00F8y p\u00E5 \u00D8ya, \u00C6r\u00F8"));
    // The first two characters would repair to U+00E9, but the accent before a space becomes E9
    // 20, which is not UTF-8, so no layer may be reported.
    clean("one word of mojibake among clean text",
          QStringLiteral("\u00C3\u00A9 is how caf\u00E9 looks when misread"));
    clean("ASCII only", QStringLiteral("plain text\n"));
    QTest::newRow("French in Windows-1252") << TextCodec::for_name(u"cp1252")->encode(French) << "cp1252" << 0
                                          << QString();
    // Latin-1 lacks the two curly quotes, so they are encoded as question marks; the row expects
    // no layers and compares no text.
    QTest::newRow("German in Latin-1") << TextCodec::for_name(u"latin-1")->encode(German) << "latin-1" << 0
                                     << QString();
    // The same garbled French counts one layer as UTF-8, so here the codec alone makes the answer
    // 0.
    QTest::newRow("UTF-16 is not sampled") << TextCodec::for_name(u"utf-16-le")->encode(QString::fromUtf8(garbled(French, cp)))
                                         << "utf-16-le" << 0 << QString();
}

void TestMojibakeRepair::sampleOnOpening()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(int, layers);
    QFETCH(QString, text);
    // A row gives just how many layers there are; their names and order are compared with the
    // plan's further down.
    const QStringList found = MojibakeRepair::layers_in_sample(bytes, codec);
    QCOMPARE(found.size(), layers);
    if (layers == 0)
        return;
    // What the sample found, the whole file bears out, and its repair is the original.
    const MojibakePlan plan = MojibakeRepair::plan(bytes, codec);
    QVERIFY(plan.offered);
    QCOMPARE(plan.layers, found);
    QCOMPARE(plan.text, text);
}

void TestMojibakeRepair::sampleOfABigFileIsCheckedWhole()
{
    // 4 MB: the sample's windows lie 256 KB apart and see 64 KB each.
    QByteArray bytes;
    const QByteArray line = garbled(French, {"cp1252"});
    while (bytes.size() < 4 * 1024 * 1024)
        bytes += line;
    QCOMPARE(MojibakeRepair::layers_in_sample(bytes, QStringLiteral("utf-8")), QStringList{"cp1252"});
    // A genuine accent between two windows: the sample does not see it, the check of
    // the whole file does.
    bytes.insert(200 * 1024 + 7, "\xc3\xa9");
    // Offset 204807 is past the first 64 KB and short of 256 KB. One spot that does not fit
    // withdraws the whole finding, leaving an empty list.
    QVERIFY(MojibakeRepair::layers_in_sample(bytes, QStringLiteral("utf-8")).isEmpty());
}

void TestMojibakeRepair::planOfAText()
{
    // Decoding the garbled bytes as UTF-8 gives the text as an editor shows it; plan_of_text
    // starts from that and takes no codec.
    const QString misread = QString::fromUtf8(garbled(German, {"cp1252"}));
    const MojibakePlan plan = MojibakeRepair::plan_of_text(misread);
    QVERIFY(plan.offered);
    QCOMPARE(plan.text, German);
    QCOMPARE(plan.explanation, QStringLiteral("read as Windows-1252, re-decoded as UTF-8"));
    QVERIFY(!MojibakeRepair::plan_of_text(German).offered);
    // Opening turns the no-break space of "Ã\u00A0" into a space: that text holds no plan.
    QString cleaned = QString::fromUtf8(garbled(QStringLiteral("voil\u00E0"), {"cp1252"}));
    // With the space in place the bytes would be C3 20 instead of C3 A0, which is no UTF-8
    // sequence, so the trace of the misreading is gone.
    cleaned.replace(QChar(0xA0), QLatin1Char(' '));
    QVERIFY(!MojibakeRepair::plan_of_text(cleaned).offered);
}

void TestMojibakeRepair::misreadSentence_data()
{
    QTest::addColumn<QStringList>("layers");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("once") << QStringList{"cp1252"}
                          << "This text looks like UTF-8 that was read as Windows-1252 before it was saved.";
    // Equal layers are told once with a count instead of being listed three times.
    QTest::newRow("three times alike") << QStringList{"latin-1", "latin-1", "latin-1"}
                                       << "This text looks like UTF-8 that was read as Latin-1 before it was saved, 3 "
                                          "times over.";
    // Outermost first in the plan, first misreading first in the sentence.
    QTest::newRow("two codecs") << QStringList{"cp1252", "latin-1"}
                                << "This text looks like UTF-8 that was read as Latin-1 before it was saved, then "
                                   "read as Windows-1252 and saved again.";
    // No layers give an empty sentence, not one with a gap in it.
    QTest::newRow("none") << QStringList{} << QString();
}

void TestMojibakeRepair::misreadSentence()
{
    QFETCH(QStringList, layers);
    QFETCH(QString, sentence);
    QCOMPARE(MojibakeRepair::misread_sentence(layers), sentence);
}
