/*
 * Checks the conversion of file bytes to text and back. Decoding turns all line breaks into LF,
 * encoding puts a mark in front where the codec calls for one, and failures are reported through
 * the ok and error members of the result. A slot ending in _data fills a table, and QtTest runs
 * the slot of the same name once per row. The later tests work on files in a temporary folder, and
 * the last one chains detection, reading, cleaning and encoding.
 */
#include "text/encodingdetector.h"
#include "text/textcleaner.h"
#include "text/textfile.h"

#include "support/files.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void decodeTurnsCrLfAndLoneCrIntoLf_data();
    void decodeTurnsCrLfAndLoneCrIntoLf();
    void unknownCodecFails_data();
    void unknownCodecFails();
    void strictFailureCarriesTheDecoderMessage();
    void encodeFileWritesTheMarkThenTheText_data();
    void encodeFileWritesTheMarkThenTheText();
    void readMissingFileGivesTheOsReason();
    void readDecodesTheWholeFile();
    void utf16LeFileWithMarkRoundTrip();
};

void TestTextFile::decodeTurnsCrLfAndLoneCrIntoLf_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << "utf-8" << QByteArray("a\r\nb\r\n") << "a\nb\n";
    QTest::newRow("lone CR") << "utf-8" << QByteArray("a\rb\r") << "a\nb\n";
    // The first CR has no LF behind it and is a break of its own, while the second pairs with the
    // LF: two breaks, not three.
    QTest::newRow("two CRs then LF") << "utf-8" << QByteArray("a\r\r\nb") << "a\n\nb";
    QTest::newRow("LF CR is two breaks") << "utf-8" << QByteArray("a\n\rb") << "a\n\nb";
    QTest::newRow("only line breaks are touched") << "utf-8" << QByteArray("\t\x01\xc2\xa0") << u"\t\x01\u00a0"_s;
    // In big-endian UTF-16 a zero byte lies between 0d and 0a, so the pair can only be recognised
    // after decoding, not in the raw bytes.
    QTest::newRow("CR LF in utf-16-be") << "utf-16-be" << QByteArray::fromHex("0061000d000a") << "a\n";
    // A codec name with a byte order leaves ff fe in the text as U+FEFF.
    QTest::newRow("mark kept by utf-16-le") << "utf-16-le" << QByteArray::fromHex("fffe41000d00") << u"\ufeffA\n"_s;
    QTest::newRow("empty") << "ascii" << QByteArray() << "";
}

void TestTextFile::decodeTurnsCrLfAndLoneCrIntoLf()
{
    QFETCH(QString, codec);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const TextResult result = TextFile::decode(bytes, codec, DecodeMode::Strict);
    QVERIFY(result.ok);
    QCOMPARE(result.text, text);
}

void TestTextFile::unknownCodecFails_data()
{
    QTest::addColumn<QString>("codec");
    QTest::newRow("no hyphen") << "utf8";
    QTest::newRow("upper case") << "UTF-8";
    QTest::newRow("made up") << "klingon";
    QTest::newRow("empty") << "";
}

void TestTextFile::unknownCodecFails()
{
    QFETCH(QString, codec);
    // The name is quoted unchanged, so in the empty row the message ends right after the colon and
    // space.
    const QString message = "unknown encoding: " + codec;
    const TextResult decoded = TextFile::decode("abc", codec, DecodeMode::Replace);
    QVERIFY(!decoded.ok);
    QCOMPARE(decoded.error, message);
    const BytesResult encoded = TextFile::encode_file(u"abc", codec);
    QVERIFY(!encoded.ok);
    QCOMPARE(encoded.error, message);

    QTemporaryDir dir;
    // The file exists and is readable, so the failure comes from the codec name alone.
    const TextResult read = TextFile::read(writeFile(dir, "a.txt", "abc"), codec, DecodeMode::Replace);
    QVERIFY(!read.ok);
    QCOMPARE(read.error, message);
}

void TestTextFile::strictFailureCarriesTheDecoderMessage()
{
    // Positions count from zero: a and b are 0 and 1, the bad byte is 2.
    const TextResult strict = TextFile::decode("ab\xff", "utf-8", DecodeMode::Strict);
    QVERIFY(!strict.ok);
    // The two good characters before the bad byte are not handed out as a partial result.
    QVERIFY(strict.text.isEmpty());
    QCOMPARE(strict.error, "'utf-8' codec can't decode byte 0xff in position 2: invalid start byte");
    // In Replace mode decoding goes on behind the bad byte, so the CR LF after it still becomes
    // LF.
    const TextResult lenient = TextFile::decode("ab\xff\r\n", "utf-8", DecodeMode::Replace);
    QVERIFY(lenient.ok);
    QCOMPARE(lenient.text, u"ab\ufffd\n"_s);
}

void TestTextFile::encodeFileWritesTheMarkThenTheText_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const QHash<QString, QByteArray> marks{{"utf-8-sig", "efbbbf"}, {"utf-16", "fffe"}, {"utf-32", "fffe0000"}};
    for (const QString &codec : TextCodec::names()) {
        // A codec missing from the table gets an empty value, so it is expected to write nothing
        // at all for an empty text.
        const QByteArray mark = QByteArray::fromHex(marks.value(codec));
        QTest::addRow("empty text, %s", qPrintable(codec)) << codec << QString() << mark;
    }
    QTest::newRow("LF stays LF in utf-8") << "utf-8" << "a\nb\n" << QByteArray("a\nb\n");
    QTest::newRow("utf-8-sig text") << "utf-8-sig" << u"é\n"_s << QByteArray::fromHex("efbbbfc3a90a");
    QTest::newRow("utf-16 text") << "utf-16" << "A\n" << QByteArray::fromHex("fffe41000a00");
    QTest::newRow("utf-32 text") << "utf-32" << "A" << QByteArray::fromHex("fffe000041000000");
    // The ff fe here is the text's own U+FEFF being encoded. If the codec added a mark as well,
    // the result would start with fffefffe.
    QTest::newRow("utf-16-le writes no mark") << "utf-16-le" << u"\ufeffA"_s << QByteArray::fromHex("fffe4100");
    // A character the codec cannot express becomes a question mark, and the result still counts as
    // ok.
    QTest::newRow("é in ascii") << "ascii" << u"é"_s << QByteArray("?");
    QTest::newRow("€ in latin-1") << "latin-1" << u"€"_s << QByteArray("?");
    QTest::newRow("€ in cp1252") << "cp1252" << u"€"_s << QByteArray("\x80");
}

void TestTextFile::encodeFileWritesTheMarkThenTheText()
{
    QFETCH(QString, codec);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const BytesResult result = TextFile::encode_file(text, codec);
    QVERIFY(result.ok);
    QCOMPARE(result.bytes.toHex(), bytes.toHex());
}

void TestTextFile::readMissingFileGivesTheOsReason()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.txt");
    const BytesResult bytes = TextFile::read_bytes(path);
    QVERIFY(!bytes.ok);
    QVERIFY2(bytes.error.contains(path), qPrintable(bytes.error));
    QVERIFY2(bytes.error.contains("No such file"), qPrintable(bytes.error));
    const TextResult text = TextFile::read(path, "utf-8", DecodeMode::Replace);
    QVERIFY(!text.ok);
    // read() has to pass on the error of read_bytes() unchanged, path included.
    QCOMPARE(text.error, bytes.error);
}

void TestTextFile::readDecodesTheWholeFile()
{
    QTemporaryDir dir;
    // Larger than any read buffer, with a CR LF pair straddling every power-of-two boundary.
    QByteArray bytes;
    // Each line takes 9 bytes, so the loop stops after 116509 lines at 1048581 bytes, and the data
    // ends with a complete CR LF.
    while (bytes.size() < (1 << 20))
        bytes += "line \xc3\xa9\r\n";
    const QString path = writeFile(dir, "big.txt", bytes);
    // Reading raw bytes must leave CR LF alone; only read() converts it.
    QCOMPARE(TextFile::read_bytes(path).bytes, bytes);
    const TextResult text = TextFile::read(path, "utf-8", DecodeMode::Strict);
    QVERIFY(text.ok);
    QCOMPARE(text.text, QString::fromUtf8(bytes).replace("\r\n", "\n"));
}

void TestTextFile::utf16LeFileWithMarkRoundTrip()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "marked.txt", QByteArray::fromHex("fffe" "41000d000a004200"));
    const QString codec = EncodingDetector::detect_file(path, "utf-8");
    QCOMPARE(codec, "utf-16-le");
    const TextResult read = TextFile::read(path, codec, DecodeMode::Strict);
    QVERIFY(read.ok);
    QCOMPARE(read.text, u"\ufeffA\nB"_s);
    // The line breaks are already LF at this point; what this call removes is the leading U+FEFF.
    const QString cleaned = TextCleaner::normalize_line_endings(read.text);
    QCOMPARE(cleaned, "A\nB");
    // Neither the mark nor the CR returns, because utf-16-le writes no mark and LF stays LF. The
    // round trip preserves the text, not the original bytes.
    QCOMPARE(TextFile::encode_file(cleaned, codec).bytes.toHex(), QByteArray("41000a004200"));
}

QTEST_APPLESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
