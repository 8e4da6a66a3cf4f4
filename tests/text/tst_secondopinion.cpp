// The second opinion on a guessed codec: which detector names stand for which of the
// twelve codecs, when an answer is worth offering, and what real text gets.
#include "text/encodingdetector.h"
#include "text/readreport.h"
#include "text/secondopinion.h"
#include "text/textfile.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Real Western European prose with the typography Windows-1252 keeps in 80-9F.
const QString frenchProse =
    u"\u201CLe fichier est ouvert en lecture seule\u201D, dit-il. C\u2019est la premi\u00E8re fois "
    u"qu\u2019on voit cette fen\u00EAtre \u2013 elle appara\u00EEt lorsque le syst\u00E8me ne peut "
    u"pas \u00E9crire le fichier. Cliquez sur \u00AB Enregistrer sous \u00BB pour choisir un autre "
    u"dossier ; le document co\u00FBte 5 \u20AC et reste tel qu\u2019il \u00E9tait.\n"_s;
// No character here lies above U+00FF or in 80-9F, so Latin-1 and Windows-1252 encode this text to
// the same bytes.
const QString germanProse =
    u"Die Datei wurde ge\u00F6ffnet, aber nicht gespeichert. W\u00E4hlen Sie \u00BBSpeichern "
    u"unter\u00AB, um einen anderen Ordner zu w\u00E4hlen; die \u00C4nderungen bleiben erhalten, "
    u"bis Sie das Fenster schlie\u00DFen. Gr\u00FC\u00DFe aus M\u00FCnchen und K\u00F6ln.\n"_s;

// Repeats and encodes the text, then drops the final LF if the length has the wrong parity. Parity
// matters because UTF-16 needs an even number of bytes: the French sample is guessed as UTF-16 at
// even length and as LATIN-1 at odd length. Ask for an even length with a UTF-16 codec, or the
// chop would cut its last unit in half.
QByteArray encoded(const QString &text, const char *codec, int repeat, bool even)
{
    QByteArray bytes = TextFile::encode_file(text.repeated(repeat), QString::fromLatin1(codec)).bytes;
    if ((bytes.size() % 2 == 0) != even)
        bytes.chop(1);   // the last byte is the line's LF
    return bytes;
}

} // namespace

// The tests climb from the parts to the whole: the mapping of names, then decide() with a detector
// answer set by hand so that the confidence is exact, then codec_for() on real prose, and last the
// report a reader of the file gets.
class TestSecondOpinion : public QObject
{
    Q_OBJECT

private slots:
    void detectorNames_data();
    void detectorNames();
    void decision_data();
    void decision();
    void realText_data();
    void realText();
    void onlyAGuessGetsASecondOpinion_data();
    void onlyAGuessGetsASecondOpinion();
    void bigFileSampleStaysAligned();
    void noticeNames();
};

void TestSecondOpinion::detectorNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    QTest::newRow("windows-1252") << "windows-1252"_ba << "caf\xE9"_ba << u"cp1252"_s;
    QTest::newRow("ISO-8859-1") << "ISO-8859-1"_ba << "caf\xE9"_ba << u"latin-1"_s;
    // Bytes 93 and 94 are curly quotes in Windows-1252 but control codes in Latin-1, so the bytes
    // overrule the detector's name. The literal is split after \x93 because the escape would
    // otherwise swallow "caf" as hex digits.
    QTest::newRow("ISO-8859-1 with curly quotes") << "ISO-8859-1"_ba << "\x93" "caf\xE9\x94"_ba << u"cp1252"_s;
    // Windows-1252 has no character for byte 81, so the quotes no longer turn the answer into
    // cp1252.
    QTest::newRow("ISO-8859-1 with a byte Windows-1252 lacks") << "ISO-8859-1"_ba << "\x93" "caf\xE9\x81"_ba
                                                               << u"latin-1"_s;
    QTest::newRow("UTF-16LE") << "UTF-16LE"_ba << QByteArray() << u"utf-16-le"_s;
    QTest::newRow("UTF-16BE") << "UTF-16BE"_ba << QByteArray() << u"utf-16-be"_s;
    QTest::newRow("UTF-32LE") << "UTF-32LE"_ba << QByteArray() << u"utf-32-le"_s;
    QTest::newRow("UTF-32BE") << "UTF-32BE"_ba << QByteArray() << u"utf-32-be"_s;
    QTest::newRow("UTF-8") << "UTF-8"_ba << QByteArray() << u"utf-8"_s;
    QTest::newRow("case does not matter") << "WINDOWS-1252"_ba << QByteArray() << u"cp1252"_s;
    // An empty string means that no codec of ours matches the name.
    QTest::newRow("not one of the twelve: ISO-8859-2") << "ISO-8859-2"_ba << QByteArray() << QString();
    QTest::newRow("not one of the twelve: Shift_JIS") << "Shift_JIS"_ba << QByteArray() << QString();
    QTest::newRow("no answer") << QByteArray() << QByteArray() << QString();
}

void TestSecondOpinion::detectorNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QCOMPARE(SecondOpinion::codec_of_detector_name(name, bytes), codec);
}

void TestSecondOpinion::decision_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("confidence");
    QTest::addColumn<QString>("offered");
    const QByteArray quotes = "\x93Quoted\x94 text \x96 costs \x80" "5"_ba;
    // The limit itself is enough: MinConfidence gets an offer, and one less, in the next row, gets
    // none.
    QTest::newRow("sure enough") << quotes << u"latin-1"_s << "windows-1252"_ba << SecondOpinion::MinConfidence
                                 << u"cp1252"_s;
    QTest::newRow("too unsure") << quotes << u"latin-1"_s << "windows-1252"_ba << SecondOpinion::MinConfidence - 1
                                << QString();
    // The name maps to cp1252, but byte 81 cannot be decoded with it, so nothing is offered.
    QTest::newRow("the codec does not decode the bytes strictly")
        << "\x93Quoted\x94 \x81"_ba << u"latin-1"_s << "windows-1252"_ba << 60 << QString();
    QTest::newRow("the reading it already has") << quotes << u"cp1252"_s << "windows-1252"_ba << 60 << QString();
    // The _ba literal takes its length from the compiler, so the zero bytes stay in; a plain C
    // string would end at the first one. Nothing is offered because UTF-16 without a mark is
    // already read as little-endian.
    QTest::newRow("UTF-16-LE reads as UTF-16 without a mark does")
        << "h\x00i\x00!\x00\n\x00"_ba << u"utf-16"_s << "UTF-16LE"_ba << 100 << QString();
    QTest::newRow("UTF-16-BE for text UTF-16 read the other way round")
        << "\x00h\x00i\x00!\x00\n"_ba << u"utf-16"_s << "UTF-16BE"_ba << 100 << u"utf-16-be"_s;
    // The two codecs differ only in 80-9F. Byte E9 is the same letter in both, so a switch would
    // change nothing on screen.
    QTest::newRow("Latin-1 without bytes in 80-9F reads as Windows-1252 does")
        << "caf\xE9"_ba << u"cp1252"_s << "ISO-8859-1"_ba << 60 << QString();
    QTest::newRow("a charset outside the twelve") << quotes << u"latin-1"_s << "ISO-8859-2"_ba << 90 << QString();
}

void TestSecondOpinion::decision()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, current);
    QFETCH(QByteArray, name);
    QFETCH(int, confidence);
    QFETCH(QString, offered);
    QCOMPARE(SecondOpinion::decide(bytes, current, name, confidence), offered);
}

void TestSecondOpinion::realText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detected");   // what detection makes of the bytes
    QTest::addColumn<QString>("offered");
    QTest::newRow("Windows-1252 of even length, guessed UTF-16")
        << encoded(frenchProse, "cp1252", 3, true) << u"utf-16"_s << u"cp1252"_s;
    QTest::newRow("Windows-1252 with curly quotes, guessed LATIN-1")
        << encoded(frenchProse, "cp1252", 3, false) << u"latin-1"_s << u"cp1252"_s;
    // Bytes DC and DF, the two letters removed here, would form a low surrogate as the high byte
    // of a UTF-16 unit, and one without its partner is not valid UTF-16. The prose is doubled
    // first and repeated twice more, which makes four copies.
    QTest::newRow("Latin-1 German of even length, guessed UTF-16")
        << encoded(germanProse.repeated(2).remove(u'\u00DF').remove(u'\u00DC'), "latin-1", 2, true) << u"utf-16"_s
        << u"latin-1"_s;
    QTest::newRow("real UTF-16-LE without a mark") << encoded(germanProse, "utf-16-le", 3, true) << u"utf-16"_s
                                                   << QString();
    // Here the guess has the right width but the wrong byte order, so the offer names the other
    // order.
    QTest::newRow("real UTF-16-BE without a mark, read the wrong way round")
        << encoded(frenchProse, "utf-16-be", 3, true) << u"utf-16"_s << u"utf-16-be"_s;
    QTest::newRow("ASCII") << "plain ASCII text, nothing to guess\n"_ba.repeated(20) << u"utf-8"_s << QString();
}

void TestSecondOpinion::realText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detected);
    QFETCH(QString, offered);
    // Detection is checked first: the offer depends on the codec it starts from, so a changed
    // guess should fail here and not as a puzzling offer below.
    QCOMPARE(EncodingDetector::detect(bytes), detected);
    QCOMPARE(SecondOpinion::codec_for(bytes, detected), offered);
}

void TestSecondOpinion::onlyAGuessGetsASecondOpinion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("secondOpinion");
    QTest::newRow("guessed UTF-16") << encoded(frenchProse, "cp1252", 3, true) << u"cp1252"_s;
    QTest::newRow("guessed LATIN-1") << encoded(frenchProse, "cp1252", 3, false) << u"cp1252"_s;
    // Latin-1 without bytes in 80-9F, of odd length, is read as it was written.
    QTest::newRow("LATIN-1 that is no guess") << encoded(germanProse, "latin-1", 3, false) << QString();
    QTest::newRow("UTF-8") << encoded(frenchProse, "utf-8", 3, true) << QString();
}

// Takes the path of a file being opened: detect, decode for editing, then look at the report. In
// these rows the report calls the codec a guess exactly when it carries a second opinion.
void TestSecondOpinion::onlyAGuessGetsASecondOpinion()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, secondOpinion);
    const TextResult read = TextFile::decode_for_editing(bytes, EncodingDetector::detect(bytes));
    QVERIFY(read.ok);
    QCOMPARE(read.report.second_opinion, secondOpinion);
    QCOMPARE(read.report.is_guess(), !secondOpinion.isEmpty());
}

void TestSecondOpinion::bigFileSampleStaysAligned()
{
    // A file of odd length with a different byte at every offset's parity: each window
    // must start on an even offset and be taken whole.
    QByteArray bytes(SecondOpinion::WholeSampleBytes * 5 + 1, 'e');
    for (qsizetype i = 1; i < bytes.size(); i += 2)
        bytes[i] = 'o';
    const QByteArray sample = SecondOpinion::sample_of(bytes);
    QCOMPARE(sample.size(), SecondOpinion::WholeSampleBytes);
    QVERIFY(sample.startsWith("eoeo"));
    // The windows lie end to end in the sample, so each multiple of SampleWindowBytes is the first
    // byte of one. A window cut short would also move those after it.
    for (qsizetype at = 0; at < sample.size(); at += SecondOpinion::SampleWindowBytes)
        QCOMPARE(sample.mid(at, 4), "eoeo"_ba);
    // Input below the sample size comes back unchanged.
    QCOMPARE(SecondOpinion::sample_of("small"_ba), "small"_ba);
}

void TestSecondOpinion::noticeNames()
{
    // The sentence uses the display name, not the codec's own. That name is not just the codec in
    // capitals: cp1252 becomes Windows-1252 and latin-1 becomes Latin-1, while utf-16-be is put in
    // upper case.
    QCOMPARE(SecondOpinion::sentence(u"cp1252"_s), u"These bytes look like Windows-1252 text."_s);
    QCOMPARE(SecondOpinion::display_name(u"latin-1"_s), u"Latin-1"_s);
    QCOMPARE(SecondOpinion::display_name(u"utf-16-be"_s), u"UTF-16-BE"_s);
}

QTEST_GUILESS_MAIN(TestSecondOpinion)
#include "tst_secondopinion.moc"
