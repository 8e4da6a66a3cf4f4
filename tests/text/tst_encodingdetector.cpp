/*
 * Checks the codec name that EncodingDetector gives for a run of bytes, in memory and read from a
 * file. One table of hex strings and names feeds both tests, so the two entry points must agree. A
 * second table covers paths that cannot be read, where the caller's fallback must come back. The
 * last test compares many short random files with a slow reference that looks for a mark first and
 * then tries strict decoding in a fixed order.
 */
#include "text/encodingdetector.h"
#include "text/textfile.h"

#include <QRandomGenerator>
#include "support/files.h"

#include <QtTest>

#include <unistd.h>

namespace {


// Detection the long way: a four-byte probe, then one fresh read of the file per trial.
QString detectByReopening(const QString &path, const QString &fallback)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return fallback;
    const QByteArray head = probe.read(4);
    // UTF-32-LE must stand before UTF-16-LE, because FF FE is the start of FF FE 00 00 and the
    // first match wins.
    const std::pair<const char *, const char *> marks[] = {
        {"fffe0000", "utf-32-le"}, {"0000feff", "utf-32-be"}, {"fffe", "utf-16-le"},
        {"feff", "utf-16-be"},     {"efbbbf", "utf-8-sig"}};
    for (const auto &[hex, codec] : marks) {
        if (head.startsWith(QByteArray::fromHex(hex)))
            return QString::fromLatin1(codec);
    }
    // The order decides between codecs that all accept the bytes: 48 00 69 00 is valid as UTF-8
    // and as UTF-16, and UTF-8 is tried first.
    for (const char *codec : {"utf-8", "utf-16", "latin-1", "cp1252", "iso-8859-1"}) {
        if (TextFile::read(path, QString::fromLatin1(codec), DecodeMode::Strict).ok)
            return QString::fromLatin1(codec);
    }
    return fallback;
}

} // namespace

class TestEncodingDetector : public QObject
{
    Q_OBJECT

private slots:
    void detect_data();
    void detect();
    void detectFile_data() { detect_data(); }
    void detectFile();
    void unreadableFileGivesFallback_data();
    void unreadableFileGivesFallback();
    void sameAsReopeningTheFileForEachTrial();
};

void TestEncodingDetector::detect_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    // Hex keeps zero bytes, at which a plain C string would end.
    const auto row = [](const char *title, const char *hex, const char *codec) {
        QTest::newRow(title) << QByteArray::fromHex(hex) << QString::fromLatin1(codec);
    };
    row("empty file", "", "utf-8");
    row("mark only, utf-8-sig", "efbbbf", "utf-8-sig");
    // The mark alone settles the codec; the FF after it is never valid in UTF-8.
    row("utf-8-sig with invalid body", "efbbbfff", "utf-8-sig");
    row("one byte FF", "ff", "latin-1");
    // Read little-endian, 41 D8 is the unit D841, which needs a low surrogate after it.
    row("41 D8 ends in a lone high surrogate", "41d8", "latin-1");
    // The units are 6163 and E966, neither a surrogate, so UTF-16 accepts them before Latin-1 has
    // its turn.
    row("cafe in cp1252 is two utf-16 units", "636166e9", "utf-16");
    row("FF FE then utf-16le text", "fffe41004200", "utf-16-le");
    row("FF FE alone", "fffe", "utf-16-le");
    row("FE FF then utf-16be text", "feff0041", "utf-16-be");
    row("FF FE 00 00 is utf-32-le", "fffe0000", "utf-32-le");
    row("utf-16le text starting with U+0000 after its mark", "fffe00004100", "utf-32-le");
    row("00 00 FE FF is utf-32-be", "0000feff00000041", "utf-32-be");
    row("FF FE 00 without the last zero is utf-16-le", "fffe00", "utf-16-le");
    row("plain ascii", "48656c6c6f0a", "utf-8");
    row("valid utf-8", "63616663c3a9", "utf-8");
    row("utf-16le ascii text without mark is utf-8", "480069000a00", "utf-8");
    // Five bytes cannot be split into two-byte units.
    row("odd-length 8-bit text", "636166e921", "latin-1");
    row("even-length 8-bit text with a lone low surrogate byte", "e9dc6161", "latin-1");
    // The units D8E9 and DC00 form a valid pair.
    row("even-length 8-bit text with a surrogate pair", "e9d800dc", "utf-16");
    row("encoded surrogate is not utf-8", "eda080ff", "utf-16");
}

void TestEncodingDetector::detect()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QCOMPARE(EncodingDetector::detect(bytes), codec);
}

void TestEncodingDetector::detectFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QTemporaryDir dir;
    // No row expects cp1252, so a fallback returned by mistake cannot pass.
    QCOMPARE(EncodingDetector::detect_file(writeFile(dir, "f.txt", bytes), "cp1252"), codec);
}

void TestEncodingDetector::unreadableFileGivesFallback_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fallback");
    QTest::newRow("missing file") << "missing" << "cp1252";
    QTest::newRow("directory") << "directory" << "utf-16";
    QTest::newRow("file without read permission") << "unreadable" << "ascii";
    QTest::newRow("fallback is passed through unchecked") << "missing" << "not-a-codec";
}

void TestEncodingDetector::unreadableFileGivesFallback()
{
    QFETCH(QString, kind);
    QFETCH(QString, fallback);
    QTemporaryDir dir;
    QString path = dir.filePath("missing.txt");
    if (kind == "directory") {
        path = dir.path();
    } else if (kind == "unreadable") {
        if (geteuid() == 0)
            QSKIP("root reads files without read permission");
        path = writeFile(dir, "locked.txt", "abc");
        // The temporary folder can still be removed, since deleting a file needs rights on its
        // folder.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    QCOMPARE(EncodingDetector::detect_file(path, fallback), fallback);
}

// Detection reads the file once; its answer must be the one of the order that
// reopens the file for every trial, also for the short files around the marks.
void TestEncodingDetector::sameAsReopeningTheFileForEachTrial()
{
    QTemporaryDir dir;
    // The fixed seed gives the same files on each run, so a failure can be repeated.
    QRandomGenerator random(20240501);
    // The bytes of the marks, halves of surrogates and pieces of UTF-8 sequences make the close
    // cases frequent.
    const QByteArray alphabet = QByteArray::fromHex("0000fffeefbbbfd8dcdfdb41e9c3a98081e2");
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes;
        // Lengths run from 0 to 8, which takes in the empty file and files shorter than the
        // longest mark.
        const int length = random.bounded(9);
        for (int k = 0; k < length; ++k)
            bytes += alphabet.at(random.bounded(alphabet.size()));
        const QString path = writeFile(dir, QString::number(round), bytes);
        // The hex on both sides leaves the result alone but shows the bytes when the comparison
        // fails.
        QCOMPARE(EncodingDetector::detect_file(path, "fallback") + " " + bytes.toHex(),
                 detectByReopening(path, "fallback") + " " + bytes.toHex());
    }
}

QTEST_APPLESS_MAIN(TestEncodingDetector)
#include "tst_encodingdetector.moc"
