// What reading a file for editing reports about the text it changed, and what a codec
// cannot write: the facts behind the window's notices and save questions.
#include "text/encodingdetector.h"
#include "text/readreport.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Both types travel through addColumn and QFETCH, which store values as QVariant and need the type
// declared as a metatype.
Q_DECLARE_METATYPE(CleanCounts)
Q_DECLARE_METATYPE(Unencodable)

namespace QTest {
// QCOMPARE calls this to print both values when they differ. Qt Test frees the result with
// delete[], so it has to come from qstrdup and not point into a temporary string.
template<>
char *toString(const CleanCounts &c)
{
    return qstrdup(QStringLiteral("controls %1, NULs %2, zero-width %3, no-break spaces %4")
                       .arg(c.controls).arg(c.nuls).arg(c.zero_width).arg(c.no_break_spaces)
                       .toUtf8().constData());
}
// The cast makes arg print a number, in hexadecimal padded to four digits: 0xE9 shows as 00e9,
// while 0x1D11E keeps its five digits.
template<>
char *toString(const Unencodable &u)
{
    return qstrdup(QStringLiteral("count %1, first at %2, U+%3")
                       .arg(u.count).arg(u.first_index).arg(uint(u.first), 4, 16, QLatin1Char('0'))
                       .toUtf8().constData());
}
} // namespace QTest

// The tests climb from the parts to the whole: what the cleaner counts, what a codec replaces, the
// report that joins both for a file's bytes, and the sentences made from it. The last pair looks
// the other way, at characters a codec cannot write on saving.
class TestReadReport : public QObject
{
    Q_OBJECT

private slots:
    void cleanCounts_data();
    void cleanCounts();
    void replacementCounts_data();
    void replacementCounts();
    void reportOfFileBytes_data();
    void reportOfFileBytes();
    void noticeNamesCountsAndNextStep_data();
    void noticeNamesCountsAndNextStep();
    void unencodable_data();
    void unencodable();
};

void TestReadReport::cleanCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    // The four numbers are controls, NULs, zero-width characters and no-break spaces, in that
    // order.
    QTest::addColumn<CleanCounts>("counts");
    // Tab and LF are C0 controls by their code, but they are kept and not counted.
    QTest::newRow("plain text changes nothing") << u"ab\tc\nd"_s << u"ab\tc\nd"_s << CleanCounts{};
    // CR LF and a lone CR both become one LF. This is no loss of text, so the counts stay at zero.
    QTest::newRow("line breaks are not counted") << u"a\r\nb\rc"_s << u"a\nb\nc"_s << CleanCounts{};
    // U+0001, U+001F, U+007F, U+0085 and U+009F make five. U+0085 is a next-line control, but it
    // is removed like the others and does not become a line break.
    QTest::newRow("C0 and C1 controls") << u"a\u0001\u001Fb\u007F\u0085\u009Fc"_s << u"abc"_s
                                        << CleanCounts{5, 0, 0, 0};
    // The length 5 is given because fromUtf16 would otherwise stop at the first NUL; a, NUL, b,
    // NUL, NUL holds three.
    QTest::newRow("NULs apart from controls") << QString::fromUtf16(u"a\0b\0\0", 5) << u"ab"_s
                                              << CleanCounts{0, 3, 0, 0};
    // Without the joiner one combined emoji falls apart into two, so the removal changes what the
    // reader sees and has to be counted.
    QTest::newRow("zero-width joiner in an emoji") << u"\U0001F468\u200D\U0001F469"_s
                                                   << u"\U0001F468\U0001F469"_s << CleanCounts{0, 0, 1, 0};
    QTest::newRow("non-joiner in a Persian word") << u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s
                                                  << u"\u0645\u06CC\u062E\u0648\u0627\u0647\u0645"_s
                                                  << CleanCounts{0, 0, 1, 0};
    // U+FEFF counts as zero-width even at the start of the text: the cleaner works on decoded
    // text, where a byte-order mark is no longer expected.
    QTest::newRow("all four zero-width characters") << u"\uFEFFa\u200Bb\u200Cc\u200D"_s << u"abc"_s
                                                    << CleanCounts{0, 0, 4, 0};
    // These are replaced, not removed, so the text keeps its four units.
    QTest::newRow("no-break spaces become spaces") << u"a\u00A0b\u00A0"_s << u"a b "_s
                                                   << CleanCounts{0, 0, 0, 2};
    // Forty plain units are five full blocks of eight, so the control comes right after a long run
    // that can be skipped quickly, and the run after it must be copied whole.
    QTest::newRow("form feed among long plain runs")
        << QString(40, u'x') + u"\u000C"_s + QString(40, u'y') << QString(40, u'x') + QString(40, u'y')
        << CleanCounts{1, 0, 0, 0};
}

void TestReadReport::cleanCounts()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QFETCH(CleanCounts, counts);
    CleanCounts seen;
    QCOMPARE(TextCleaner::normalize_line_endings(text, &seen), cleaned);
    QCOMPARE(seen, counts);
    // Counting never changes what the rule makes of the text.
    QCOMPARE(TextCleaner::normalize_line_endings(text), cleaned);
}

void TestReadReport::replacementCounts_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("replacements");
    // The file's own U+FFFD is not a replacement, so the count cannot be had by searching the
    // decoded text for that character.
    QTest::newRow("valid utf-8, a real U+FFFD included") << "utf-8" << "a\xEF\xBF\xBD"_ba << qsizetype(0);
    QTest::newRow("stray FF in utf-8") << "utf-8" << "a\xFF"_ba << qsizetype(1);
    // ED may not be followed by A0, so no two of these bytes belong together and each is replaced
    // by itself.
    QTest::newRow("encoded surrogate gives three") << "utf-8" << "\xED\xA0\x80"_ba << qsizetype(3);
    // EF cannot continue E2, so E2 is replaced alone and EF BF BD still decodes as a character of
    // the file. The text holds two U+FFFD, the count is 1.
    QTest::newRow("bad byte before a real U+FFFD") << "utf-8" << "\xE2\xEF\xBF\xBD"_ba << qsizetype(1);
    QTest::newRow("utf-16-le odd last byte") << "utf-16-le" << "a\x00\x62"_ba << qsizetype(1);
    QTest::newRow("utf-16-le lone high surrogate") << "utf-16-le" << "\x00\xD8\x61\x00"_ba << qsizetype(1);
    // The first four bytes are 0x110000, one above the highest code point; the single byte left
    // over is the second replacement.
    QTest::newRow("utf-32-le value above 10FFFF and a short tail")
        << "utf-32-le" << "\x00\x00\x11\x00\x61"_ba << qsizetype(2);
    QTest::newRow("ascii high bytes") << "ascii" << "\x80\xFF"_ba << qsizetype(2);
    // 81 is undefined in Windows-1252, while 80 is the euro sign.
    QTest::newRow("cp1252 undefined byte") << "cp1252" << "\x81\x80"_ba << qsizetype(1);
    QTest::newRow("latin-1 never replaces") << "latin-1" << "\x81\xFF"_ba << qsizetype(0);
}

void TestReadReport::replacementCounts()
{
    QFETCH(QString, codec);
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, replacements);
    // for_name returns an optional that is dereferenced unchecked, so a new row must name a codec
    // it knows.
    const DecodeResult decoded = TextCodec::for_name(codec)->decode(bytes, DecodeMode::Replace);
    QCOMPARE(decoded.replacements, replacements);
    // The report for editing has to carry the decoder's count on unchanged, separate from what the
    // cleaning removes.
    QCOMPARE(TextFile::decode_for_editing(bytes, codec).report.replacements, replacements);
}

void TestReadReport::reportOfFileBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<CleanCounts>("counts");
    // Bytes 80 to 9F in a file read as Latin-1. They turn into C1 controls there, a hint that the
    // file was meant as Windows-1252.
    QTest::addColumn<qsizetype>("c1Bytes");
    QTest::addColumn<bool>("utf16WithoutMark");
    QTest::addColumn<bool>("markDropped");
    QTest::addColumn<bool>("lostFileContent");
    // Curly quotes, a dash and the euro sign in Windows-1252: 39 bytes, odd length.
    const QByteArray cp1252Odd = "\x93Quoted\x94 text \x96 costs \x80" "5, isn\x92t it, Bo?"_ba;
    // The bytes 93, 94, 96, 80 and 92 become five C1 controls and are removed, so the same five
    // appear as cleaned controls, as c1Bytes and as lost content.
    QTest::newRow("windows-1252 of odd length") << cp1252Odd << "latin-1" << CleanCounts{5, 0, 0, 0}
                                                << qsizetype(5) << false << false << true;
    // Four bytes that are not valid UTF-8 are taken for two UTF-16 units. Nothing is removed or
    // replaced, so the missing mark is the one sign of a wrong guess.
    QTest::newRow("windows-1252 of even length") << "caf\xE9"_ba << "utf-16" << CleanCounts{}
                                                 << qsizetype(0) << true << false << false;
    // 7F, 02, 01 and 01 are the four controls. FF lies above 9F, so it does not count among the C1
    // bytes.
    QTest::newRow("binary with NULs and controls") << "\x7F" "ELF\x02\x01\x01\x00\x00\x00\xFF"_ba << "latin-1"
                                                   << CleanCounts{4, 3, 0, 0} << qsizetype(0) << false << false
                                                   << true;
    QTest::newRow("zero-width joiners in utf-8") << "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"_ba << "utf-8"
                                                 << CleanCounts{0, 0, 1, 0} << qsizetype(0) << false << false
                                                 << true;
    QTest::newRow("clean utf-8") << "plain\r\ntext\n"_ba << "utf-8" << CleanCounts{} << qsizetype(0) << false
                                 << false << false;
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
    // A no-break space turned into a space is news, but not lost content.
    QTest::newRow("no-break space only") << "a\xC2\xA0" "b"_ba << "utf-8" << CleanCounts{0, 0, 0, 1}
                                         << qsizetype(0) << false << false << false;
    // The file's mark is set aside in the report so that Save can put it back; for utf-8-sig
    // below, mark_dropped stays false and nothing is set aside.
    QTest::newRow("utf-16-le mark is taken out of the text and written back")
        << "\xFF\xFEh\x00i\x00"_ba << "utf-16-le" << CleanCounts{} << qsizetype(0) << false << true << false;
    QTest::newRow("utf-8-sig mark is written back") << "\xEF\xBB\xBFhi"_ba << "utf-8-sig" << CleanCounts{}
                                                    << qsizetype(0) << false << false << false;
    QTest::newRow("latin-1 without 80-9F is no guess") << "caf\xE9!"_ba << "latin-1" << CleanCounts{}
                                                      << qsizetype(0) << false << false << false;
}

void TestReadReport::reportOfFileBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(CleanCounts, counts);
    QFETCH(qsizetype, c1Bytes);
    QFETCH(bool, utf16WithoutMark);
    QFETCH(bool, markDropped);
    QFETCH(bool, lostFileContent);
    // Rows state the codec detection must choose, so a change in detection fails here before the
    // report is looked at.
    QCOMPARE(EncodingDetector::detect(bytes), codec);
    const TextResult read = TextFile::decode_for_editing(bytes, codec);
    QVERIFY(read.ok);
    const ReadReport &report = read.report;
    QCOMPARE(report.codec, codec);
    QCOMPARE(report.cleaned, counts);
    QCOMPARE(report.c1_bytes, c1Bytes);
    QCOMPARE(report.utf16_without_mark, utf16WithoutMark);
    QCOMPARE(report.mark_dropped, markDropped);
    // The mark Save writes back is the file's own.
    QCOMPARE(report.kept_mark(), markDropped ? bytes.first(codec.startsWith(u"utf-32"_s) ? 4 : 2) : QByteArray());
    QCOMPARE(report.lost_file_content(), lostFileContent);
    // A dropped mark alone is not news, since Save restores it; the utf-16-le row shows this with
    // everything else at zero.
    QCOMPARE(report.has_news(), lostFileContent || utf16WithoutMark || c1Bytes > 0 || counts.no_break_spaces > 0);
    // The text is the one the old two-step read gave.
    const TextResult old = TextFile::decode(bytes, codec, DecodeMode::Replace);
    QCOMPARE(read.text, TextCleaner::normalize_line_endings(old.text));
}

void TestReadReport::noticeNamesCountsAndNextStep_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("phrases");
    // Seven bytes, an odd length, keep this from being taken for UTF-16 as the next row is.
    QTest::newRow("windows-1252 read as latin-1")
        << "\x93hi\x94 \x80!"_ba
        << QStringList{u"Read as LATIN-1, although 3 bytes lie in 80-9F"_s, u"removed 3 control characters"_s,
                       u"Save writes the text as shown"_s, u"close this tab without saving"_s};
    QTest::newRow("utf-16 without a mark")
        << "caf\xE9"_ba
        << QStringList{u"Read as UTF-16 without a byte-order mark"_s, u"choose UTF-16-LE in the Encoding menu"_s};
    // Singular and plural are both checked in one sentence: one control character, two NUL bytes.
    QTest::newRow("NUL bytes") << "a\x00\x00\x01"_ba
                               << QStringList{u"removed 1 control character and 2 NUL bytes"_s};
    QTest::newRow("zero-width joiner")
        << "a\xE2\x80\x8D" "b"_ba << QStringList{u"removed 1 zero-width character"_s, u"Persian"_s};
    QTest::newRow("no-break spaces")
        << "a\xC2\xA0\xC2\xA0"_ba
        << QStringList{u"Opening turned 2 no-break spaces into spaces."_s,
                       u"Save writes spaces in their place."_s};
    QTest::newRow("one no-break space behind a mark Save keeps")
        << "\xFF\xFEh\x00\xA0\x00"_ba << QStringList{u"Opening turned 1 no-break space into a space."_s};
    // After the mark come h and the unit D800, a high surrogate without its partner, which counts
    // as one undecodable sequence.
    QTest::newRow("undecodable bytes behind a mark")
        << "\xFF\xFEh\x00\x00\xD8"_ba << QStringList{u"replaced 1 undecodable byte sequence with U+FFFD"_s};
}

void TestReadReport::noticeNamesCountsAndNextStep()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, phrases);
    // No codec column is needed: the bytes are detected first, as for a file being opened.
    const ReadReport report = TextFile::decode_for_editing(bytes, EncodingDetector::detect(bytes)).report;
    // The phrases are looked for one by one, so their order and any further sentences of the
    // notice are not tested.
    const QString notice = report.notice_text();
    for (const QString &phrase : phrases)
        QVERIFY2(notice.contains(phrase), qPrintable(notice));
}

void TestReadReport::unencodable_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");
    // The fields are the count, the index of the first such character in UTF-16 units, and its
    // code point.
    QTest::addColumn<Unencodable>("expected");
    const QString mixed = u"a\u00E9\u20AC\n\U0001D11E"_s;   // a, e acute, euro, LF, U+1D11E
    // U+00E9, U+20AC and U+1D11E cannot be written. The last takes two units in the string but
    // counts once.
    QTest::newRow("ascii") << "ascii" << mixed << Unencodable{3, 1, 0xE9};
    QTest::newRow("latin-1") << "latin-1" << mixed << Unencodable{2, 2, 0x20AC};
    QTest::newRow("iso-8859-1") << "iso-8859-1" << mixed << Unencodable{2, 2, 0x20AC};
    // The euro sign has a byte here, so the first failure is U+1D11E at index 4, after a, the
    // accent, the euro and the LF.
    QTest::newRow("cp1252 writes the euro") << "cp1252" << mixed << Unencodable{1, 4, 0x1D11E};
    QTest::newRow("utf-8 writes everything") << "utf-8" << mixed << Unencodable{};
    // A low surrogate without a high one is not a character, so even UTF-16 cannot write it; its
    // own value is reported.
    QTest::newRow("utf-16 lone surrogate") << "utf-16" << u"ab"_s + QChar(0xDC00) << Unencodable{1, 2, 0xDC00};
    QTest::newRow("ascii after a long plain run") << "ascii" << QString(100, u'x') + u"\u00FF"_s
                                                  << Unencodable{1, 100, 0xFF};
    QTest::newRow("cp1252 lacks U+0081") << "cp1252" << u"\u0081"_s << Unencodable{1, 0, 0x81};
}

// The question marks are counted as 3F bytes in the encoded result, which also holds for UTF-16 as
// long as no character in a row has 3F as one of its bytes; U+3F00 would upset the sum.
void TestReadReport::unencodable()
{
    QFETCH(QString, codec);
    QFETCH(QString, text);
    QFETCH(Unencodable, expected);
    const TextCodec textCodec = *TextCodec::for_name(codec);
    const Unencodable found = textCodec.unencodable(text);
    QCOMPARE(found, expected);
    // Each one is a "?" that the text did not have.
    QCOMPARE(textCodec.encode(text).count('?'), text.count(u'?') + expected.count);
}

QTEST_MAIN(TestReadReport)
#include "tst_readreport.moc"
