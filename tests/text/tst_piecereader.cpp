// Reading a file in pieces: at any piece size, the pieces together are the text a
// decode of the whole gives, with the same counts; a stopped read stops.
#include "text/piecereader.h"

#include "text/encodingdetector.h"
#include "text/textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

class TestPieceReader : public QObject {
    Q_OBJECT
private slots:
    void piecesAreTheWholeDecode_data();
    void piecesAreTheWholeDecode();
    void aStoppedReadStops();
    void aFileThatCannotBeReadFails();
    void aStopIsSeenBetweenReadsOfTheFile();
    void aGrowingFileIsReadToItsSizeAtTheOpen_data();
    void aGrowingFileIsReadToItsSizeAtTheOpen();
    void headEndsAfterItsLastWholeLine();
};

namespace {

struct Read {
    OpenedText opened;
    QStringList pieces;
};

Read read_bytes(const QByteArray &bytes, qsizetype piece_bytes, const QString &codec)
{
    Read read;
    PieceRead how;
    how.piece_bytes = piece_bytes;
    how.codec = codec;
    how.sink = [&](QString piece) { read.pieces << piece; };
    read.opened = read_in_pieces(bytes, how);
    return read;
}

} // namespace

void TestPieceReader::piecesAreTheWholeDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");   // what detection must choose, or what is forced
    QTest::addColumn<bool>("forced");
    QTest::addColumn<int>("piece_bytes");
    QTest::addColumn<bool>("cut");        // comes in more than one piece
    const QByteArray emoji("\xf0\x9f\x98\x80");
    // A cut after 1 to 3 bytes of a line lands inside the four bytes of the emoji.
    for (int size : {1, 2, 3, 5})
        QTest::addRow("surrogate pair on a cut, pieces of %d", size)
            << QByteArray("a\n" + emoji + emoji + "\nb" + emoji + "\n" + emoji) << QStringLiteral("utf-8") << false
            << size << true;
    for (int size : {1, 2, 4})
        QTest::addRow("CR | LF on a cut, pieces of %d", size)
            << QByteArray("ab\r\ncd\r\n\r\ne\rf\r\n") << QStringLiteral("utf-8") << false << size << true;
    QTest::newRow("a byte-order mark in the first piece only")
        << QByteArray("\xef\xbb\xbfone\ntwo\nthree\n") << QStringLiteral("utf-8-sig") << false << 2 << true;
    QTest::newRow("U+FEFF starting a later piece")
        << QByteArray("one\n\xef\xbb\xbftwo\n\xef\xbb\xbf\n") << QStringLiteral("utf-8") << false << 1 << true;
    QTest::newRow("U+FEFF starting a later piece of a marked file")
        << QByteArray("\xef\xbb\xbfone\n\xef\xbb\xbftwo\n") << QStringLiteral("utf-8-sig") << false << 1 << true;
    QTest::newRow("ill-formed sequences before line breaks")
        << QByteArray("ab\xe2\x82\ncd\xff\r\n\xf0\x9f\ne\xc3") << QStringLiteral("utf-8") << true << 1 << true;
    QTest::newRow("controls and NULs cleaned in every piece")
        << QByteArray("a\x01\nb\x00\nc\x7f\n", 9) << QStringLiteral("utf-8") << false << 1 << true;
    QTest::newRow("Latin-1 with CR LF")
        << QByteArray("gr\xfc\xdf\r\nZeile\r\n\xe9t\xe9") << QStringLiteral("latin-1") << true << 3 << true;
    QTest::newRow("no line break: one piece") << QByteArray("no break at all") << QStringLiteral("utf-8")
                                              << false << 1 << false;
    QTest::newRow("UTF-16 is decoded whole")
        << QByteArray("\xff\xfe" "a\0\n\0b\0\n\0", 10) << QStringLiteral("utf-16-le") << false << 1 << false;
    QTest::newRow("empty") << QByteArray() << QStringLiteral("utf-8") << false << 1 << false;
}

void TestPieceReader::piecesAreTheWholeDecode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(bool, forced);
    QFETCH(int, piece_bytes);
    QFETCH(bool, cut);
    if (!forced)
        QCOMPARE(EncodingDetector::detect(bytes), codec);
    const TextResult whole = TextFile::decode_for_editing(bytes, codec);
    QVERIFY(whole.ok);

    const Read read = read_bytes(bytes, piece_bytes, forced ? codec : QString());
    QVERIFY(read.opened.ok);
    QVERIFY(!read.opened.stopped);
    QCOMPARE(read.opened.codec, codec);
    QCOMPARE(read.pieces.join(QString()), whole.text);
    QCOMPARE(read.opened.report, whole.report);
    QCOMPARE(read.opened.lines, whole.text.count(QLatin1Char('\n')) + 1);
    QVERIFY(read.opened.text.isEmpty());
    QCOMPARE(read.pieces.size() > 1, cut);
    // Every piece but the last ends after a line break; none starts with the mark.
    for (qsizetype i = 0; i + 1 < read.pieces.size(); ++i)
        QVERIFY2(read.pieces.at(i).endsWith(QLatin1Char('\n')), qPrintable(read.pieces.at(i)));
}

void TestPieceReader::aStoppedReadStops()
{
    // The stop is seen before the next piece: what came before it stays the only piece.
    std::atomic<bool> stop = false;
    QStringList pieces;
    PieceRead how;
    how.piece_bytes = 1;
    how.stop = &stop;
    how.sink = [&](QString piece) {
        pieces << piece;
        stop = true;
    };
    const OpenedText opened = read_in_pieces(QByteArray("one\ntwo\nthree\n"), how);
    QVERIFY(opened.stopped);
    QCOMPARE(pieces, QStringList{QStringLiteral("one\n")});

    // Stopped before it began: no piece at all, whole decode or not.
    pieces.clear();
    for (const QByteArray &bytes : {QByteArray("a\nb\n"), QByteArray("\xff\xfe" "a\0\n\0", 6)}) {
        stop = true;
        QVERIFY(read_in_pieces(bytes, how).stopped);
        QVERIFY(pieces.isEmpty());
    }
}

void TestPieceReader::aFileThatCannotBeReadFails()
{
    QTemporaryDir dir;
    PieceRead how;
    bool called = false;
    how.sink = [&](QString) { called = true; };
    const OpenedText opened = read_in_pieces(dir.filePath(QStringLiteral("missing.txt")), how);
    QVERIFY(!opened.ok);
    QVERIFY(!opened.error.isEmpty());
    QVERIFY(!called);
}

namespace {

QString put_file(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

void TestPieceReader::aStopIsSeenBetweenReadsOfTheFile()
{
    // Closing the window during a slow read waits for one read of the file at most: the
    // stop is looked at between reads, before the file is read to its end.
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 20; ++i)
        bytes += "line " + QByteArray::number(i) + '\n';
    const QString path = put_file(dir, bytes);
    std::atomic<bool> stop = false;
    QList<qint64> reads;
    bool piece = false;
    PieceRead how;
    how.read_bytes = 10;
    how.stop = &stop;
    how.on_read = [&](qint64 done) {
        reads << done;
        if (done >= 30)
            stop = true;
    };
    how.sink = [&](QString) { piece = true; };
    const OpenedText opened = read_in_pieces(path, how);
    QVERIFY(opened.stopped);
    QCOMPARE(reads, (QList<qint64>{10, 20, 30}));
    QVERIFY(!piece);
}

void TestPieceReader::aGrowingFileIsReadToItsSizeAtTheOpen_data()
{
    QTest::addColumn<int>("size_at_open");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("grew");
    QTest::newRow("grew after a line") << 14 << QStringLiteral("one\ntwo\nthree\n") << true;
    QTest::newRow("grew inside a line: the half line is not in") << 11 << QStringLiteral("one\ntwo\n") << true;
    QTest::newRow("the size it has") << 19 << QStringLiteral("one\ntwo\nthree\nfour") << false;
    QTest::newRow("shrank") << 40 << QStringLiteral("one\ntwo\nthree\nfour") << false;
}

void TestPieceReader::aGrowingFileIsReadToItsSizeAtTheOpen()
{
    // A file being written (a log) is longer than when the open began: no more than that
    // is read, and the result says it grew.
    QFETCH(int, size_at_open);
    QFETCH(QString, text);
    QFETCH(bool, grew);
    QTemporaryDir dir;
    const QString path = put_file(dir, "one\ntwo\nthree\nfour");
    QString read;
    PieceRead how;
    how.piece_bytes = 2;
    how.read_bytes = 3;
    how.size_limit = size_at_open;
    how.sink = [&](QString piece) { read += piece; };
    const OpenedText opened = read_in_pieces(path, how);
    QVERIFY(opened.ok);
    QCOMPARE(read, text);
    QCOMPARE(opened.grew, grew);
    QCOMPARE(opened.lines, text.count(QLatin1Char('\n')) + 1);
}

void TestPieceReader::headEndsAfterItsLastWholeLine()
{
    // The head is cut after its last line break, never inside a character or a CR LF.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("head.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("first\r\nsecond \xf0\x9f\x98\x80\nthird line that goes on");
    file.close();
    const HeadText head = read_head_for_editing(path, 22);
    QCOMPARE(head.text, QString::fromUtf8("first\nsecond \xf0\x9f\x98\x80\n"));
    QCOMPARE(head.bytes, 19);
    // Cut inside the emoji: the line it is on is not in.
    QCOMPARE(read_head_for_editing(path, 16).text, QStringLiteral("first\n"));
    QVERIFY(read_head_for_editing(path, 6).text.isEmpty());   // no line break in "first\r"
    const HeadText whole = read_head_for_editing(path);
    QCOMPARE(whole.text, QString::fromUtf8("first\nsecond \xf0\x9f\x98\x80\n"));
}

QTEST_GUILESS_MAIN(TestPieceReader)
#include "tst_piecereader.moc"
