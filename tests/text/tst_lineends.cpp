// How the lines of a text ended before cleaning (counted in the clean's own pass), what
// the notice says about it, and the conversion Save applies to write CR LF or CR.
#include "text/lineends.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LineEnd)

namespace {

LineEndCounts counted_ends(const QString &text, QString *cleaned = nullptr)
{
    CleanCounts counts;
    LineEndCounts ends;
    const QString out = TextCleaner::normalize_line_endings(text, &counts, &ends);
    if (cleaned)
        *cleaned = out;
    return ends;
}

LineEndCounts ends(qsizetype lf, qsizetype crlf, qsizetype cr)
{
    LineEndCounts counts;
    counts.lf = lf;
    counts.crlf = crlf;
    counts.cr = cr;
    return counts;
}

// Every LF as end, one character at a time: the oracle of the conversion.
QString naive(const QString &text, LineEnd end)
{
    QString copy = text;
    return copy.replace(u'\n', end == LineEnd::CrLf ? u"\r\n"_s : end == LineEnd::Cr ? u"\r"_s : u"\n"_s);
}

} // namespace

class TestLineEnds : public QObject
{
    Q_OBJECT

private slots:
    void counting_data();
    void counting();
    void countingAtEveryBlockOffset();
    void piecesCutAfterLineBreaksAddUp();
    void readForEditingReportsTheFilesEndings_data();
    void readForEditingReportsTheFilesEndings();
    void noticeSentenceAndOffer_data();
    void noticeSentenceAndOffer();
    void conversionAtEveryBlockOffset_data();
    void conversionAtEveryBlockOffset();
    void conversionInEveryCodec_data();
    void conversionInEveryCodec();
};

void TestLineEnds::counting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LineEndCounts>("expected");
    QTest::addColumn<QString>("label");
    QTest::newRow("no line break") << u"abc"_s << ends(0, 0, 0) << u"LF"_s;
    QTest::newRow("LF") << u"a\nb\n"_s << ends(2, 0, 0) << u"LF"_s;
    QTest::newRow("CR LF") << u"a\r\nb\r\n"_s << ends(0, 2, 0) << u"CRLF"_s;
    QTest::newRow("lone CR") << u"a\rb\r"_s << ends(0, 0, 2) << u"CR"_s;
    QTest::newRow("CR CR LF: a lone CR, then a pair") << u"a\r\r\nb"_s << ends(0, 1, 1) << u"Mixed"_s;
    QTest::newRow("LF CR: an LF, then a lone CR") << u"a\n\rb"_s << ends(1, 0, 1) << u"Mixed"_s;
    QTest::newRow("CR, zero width space, LF: the CR stands alone")
        << u"a\r\u200b\nb"_s << ends(1, 0, 1) << u"Mixed"_s;
    QTest::newRow("mixed with controls between")
        << u"a\x01\r\n\u00a0\n\x7f\r"_s << ends(1, 1, 1) << u"Mixed"_s;
    QTest::newRow("CR at the very end") << u"\r"_s << ends(0, 0, 1) << u"CR"_s;
    QTest::newRow("only LFs, many") << QString(100, u'\n') << ends(100, 0, 0) << u"LF"_s;
}

void TestLineEnds::counting()
{
    QFETCH(QString, text);
    QFETCH(LineEndCounts, expected);
    QFETCH(QString, label);
    QString cleaned;
    const LineEndCounts found = counted_ends(text, &cleaned);
    QCOMPARE(found, expected);
    QCOMPARE(line_end_label(found), label);
    // Every break of the cleaned text is one of those counted.
    QCOMPARE(cleaned.count(u'\n'), found.lf + found.crlf + found.cr);
    // The counts do not change what the clean makes of the text.
    QCOMPARE(cleaned, TextCleaner::normalize_line_endings(text));
}

void TestLineEnds::countingAtEveryBlockOffset()
{
    // The clean scans eight units at a time: a break before, inside and after a block,
    // and a cleaned unit in the same block as an LF.
    const QString tail = u"x\ny\r\nz\rw\u00a0\n\u0001\r\n"_s;
    for (int lead = 0; lead < 20; ++lead) {
        for (int gap = 0; gap < 10; ++gap) {
            const QString text = QString(lead, u'a') + tail + QString(gap, u'b') + u"\n"_s + QString(gap, u'c');
            QCOMPARE(counted_ends(text), ends(3, 2, 1));
        }
    }
}

void TestLineEnds::piecesCutAfterLineBreaksAddUp()
{
    // A big file is cleaned in pieces that end after an LF: never inside a CR LF.
    const QString text = u"one\r\ntwo\nthree\rfour\r\n\r\nfive\n\rsix\r"_s;
    const LineEndCounts whole = counted_ends(text);
    for (qsizetype cut = 0; cut < text.size(); ++cut) {
        if (text.at(cut) != u'\n')
            continue;
        LineEndCounts parts = counted_ends(text.first(cut + 1));
        parts += counted_ends(text.sliced(cut + 1));
        QCOMPARE(parts, whole);
    }
    QCOMPARE(whole, ends(2, 3, 3));
}

void TestLineEnds::readForEditingReportsTheFilesEndings_data()
{
    QTest::addColumn<QString>("codec");
    for (const char *codec : {"utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32", "utf-32-le",
                              "utf-32-be", "latin-1", "cp1252", "ascii", "iso-8859-1"})
        QTest::newRow(codec) << QString::fromLatin1(codec);
}

void TestLineEnds::readForEditingReportsTheFilesEndings()
{
    QFETCH(QString, codec);
    const QString text = u"a\r\nb\r\nc\nd\re"_s;
    const BytesResult bytes = TextFile::encode_file(text, codec);
    QVERIFY(bytes.ok);
    const TextResult read = TextFile::decode_for_editing(bytes.bytes, codec);
    QVERIFY(read.ok);
    QCOMPARE(read.text, u"a\nb\nc\nd\ne"_s);
    QCOMPARE(read.report.line_ends, ends(1, 2, 1));
}

void TestLineEnds::noticeSentenceAndOffer_data()
{
    QTest::addColumn<LineEndCounts>("file");
    QTest::addColumn<LineEnd>("saved");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("offer");   // the kept line end's name, empty for none
    QTest::newRow("LF file, LF save") << ends(4, 0, 0) << LineEnd::Lf << QString() << QString();
    QTest::newRow("no break, LF save") << ends(0, 0, 0) << LineEnd::Lf << QString() << QString();
    QTest::newRow("CR LF file, LF save")
        << ends(0, 3, 0) << LineEnd::Lf << u"Lines end in CR LF in the file; Save writes LF."_s << u"CR LF"_s;
    QTest::newRow("CR file, LF save")
        << ends(0, 0, 3) << LineEnd::Lf << u"Lines end in CR in the file; Save writes LF."_s << u"CR"_s;
    QTest::newRow("CR LF file kept") << ends(0, 3, 0) << LineEnd::CrLf << QString() << QString();
    QTest::newRow("LF file, CR save")
        << ends(2, 0, 0) << LineEnd::Cr << u"Lines end in LF in the file; Save writes CR."_s << QString();
    QTest::newRow("mixed, LF save")
        << ends(3, 120, 1) << LineEnd::Lf
        << u"Lines end in CR LF (120), LF (3) and CR (1) in the file; Save writes LF."_s << u"CR LF"_s;
    QTest::newRow("mixed, mostly CR")
        << ends(1, 0, 5) << LineEnd::Lf << u"Lines end in CR (5) and LF (1) in the file; Save writes LF."_s
        << u"CR"_s;
    QTest::newRow("mixed, CR LF written: still told, nothing more to keep")
        << ends(3, 120, 0) << LineEnd::CrLf
        << u"Lines end in CR LF (120) and LF (3) in the file; Save writes CR LF."_s << QString();
}

void TestLineEnds::noticeSentenceAndOffer()
{
    QFETCH(LineEndCounts, file);
    QFETCH(LineEnd, saved);
    QFETCH(QString, sentence);
    QFETCH(QString, offer);
    QCOMPARE(line_end_notice(file, saved), sentence);
    LineEnd keep = LineEnd::Lf;
    QCOMPARE(line_end_to_keep(file, saved, &keep), !offer.isEmpty());
    if (!offer.isEmpty())
        QCOMPARE(line_end_name(keep), offer);
}

void TestLineEnds::conversionAtEveryBlockOffset_data()
{
    QTest::addColumn<LineEnd>("end");
    QTest::newRow("CR LF") << LineEnd::CrLf;
    QTest::newRow("CR") << LineEnd::Cr;
    QTest::newRow("LF") << LineEnd::Lf;
}

void TestLineEnds::conversionAtEveryBlockOffset()
{
    QFETCH(LineEnd, end);
    // Breaks at every position of the eight-unit blocks, runs of them, a break first and
    // last, and surrogate pairs beside them.
    for (int lead = 0; lead < 18; ++lead) {
        for (const QString &body : {u"\n"_s, u"\n\n\n"_s, u"ab\ncd\n\n\u00e9\U0001F600\nx"_s,
                                    u"0123456789abcdef\n"_s, QString(40, u'\n')}) {
            const QString text = QString(lead, u'a') + body + QString(lead % 5, u'z');
            QCOMPARE(with_line_ends(text, end), naive(text, end));
            QCOMPARE(with_line_ends(text, end, text.count(u'\n')), naive(text, end));
        }
    }
    QCOMPARE(with_line_ends(QString(), end), QString());
    QCOMPARE(with_line_ends(u"no break at all"_s, end), u"no break at all"_s);
}

void TestLineEnds::conversionInEveryCodec_data()
{
    QTest::addColumn<QString>("codec");
    for (const char *codec : {"utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32", "utf-32-le",
                              "utf-32-be", "latin-1", "cp1252", "ascii", "iso-8859-1"})
        QTest::newRow(codec) << QString::fromLatin1(codec);
}

void TestLineEnds::conversionInEveryCodec()
{
    // Characters of one to four bytes in UTF-8 around each break: the codec sees CR and LF
    // as the characters they are, whatever their neighbours' width.
    QFETCH(QString, codec);
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    QVERIFY(textCodec);
    const QString text = u"a\n\u00e9\n\u20ac\n\U0001F600\n\n"_s;
    for (LineEnd end : {LineEnd::CrLf, LineEnd::Cr}) {
        const QByteArray bytes = textCodec->encode(with_line_ends(text, end));
        QCOMPARE(bytes, textCodec->encode(naive(text, end)));
        // Read back for editing, the file's endings are what was written.
        const TextResult read = TextFile::decode_for_editing(textCodec->byte_order_mark() + bytes, codec);
        QCOMPARE(read.report.line_ends, LineEndCounts::all(end, 5));
    }
}

QTEST_APPLESS_MAIN(TestLineEnds)
#include "tst_lineends.moc"
