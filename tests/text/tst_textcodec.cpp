/*
 * Checks TextCodec from its list of names through decoding and encoding. Small tables of hex bytes
 * fix what each codec gives for well-formed and malformed input, in strict mode (the offset of the
 * first fault) and in replacing mode (one U+FFFD per fault). Later tests put such pieces at many
 * offsets of longer runs, so that block-wise loops and chunk or slice edges must agree with the
 * short cases. Expected values come from hand-written tables, from Qt's own UTF-8 conversion or
 * from the codec's result on a short piece. Most tests pair a function that fills a table with one
 * that runs once per row and fetches its columns by name.
 */
#include "text/textcodec.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Only for names that for_name knows: the result is dereferenced with no test for emptiness. The
// codec is returned by value, so it does not depend on the temporary it was taken from.
TextCodec codec(const QString &name)
{
    return *TextCodec::for_name(name);
}

QString units(std::initializer_list<char16_t> list)
{
    return QString(reinterpret_cast<const QChar *>(list.begin()), qsizetype(list.size()));
}

// One replacement character. The tables add it up as many times as there are faults, so the number
// of replacements is checked along with their place.
const QString fffd(1, QChar(0xFFFD));

} // namespace

// Qt Test runs the private slots in the order declared and calls the slot with the suffix _data
// first to fill the table for its partner. The suffix must therefore match the test's name
// exactly.
class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
    void namesAreTheTwelveInOrder();
    void knownNamesAreExactLowerCase_data();
    void knownNamesAreExactLowerCase();
    void upperName_data();
    void upperName();
    void byteOrderMark_data();
    void byteOrderMark();
    void decode_data();
    void decode();
    void strictFailureMessage();
    void errorAtEveryOffset_data();
    void errorAtEveryOffset();
    void utf8ValidityAtEveryOffset_data();
    void utf8ValidityAtEveryOffset();
    void validUtf8InBlocks_data();
    void validUtf8InBlocks();
    void utf8FaultNearCheckedChunkEdges_data();
    void utf8FaultNearCheckedChunkEdges();
    void cp1252EveryByteInEveryLane();
    void sequenceAcrossLargeBufferEdges_data();
    void sequenceAcrossLargeBufferEdges();
    void encode_data();
    void encode();
    void encodeLongRunsWithOneBadCharacter_data();
    void encodeLongRunsWithOneBadCharacter();
};

void TestTextCodec::namesAreTheTwelveInOrder()
{
    const QStringList expected{"utf-8",     "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32",
                               "utf-32-le", "utf-32-be", "ascii",  "latin-1",   "cp1252",    "iso-8859-1"};
    // The order counts as well as the content. The loop below then asks each codec for its name,
    // so iso-8859-1 must answer with that and not with latin-1, though both read bytes the same
    // way in the decode rows.
    QCOMPARE(TextCodec::names(), expected);
    for (const QString &name : expected)
        QCOMPARE(TextCodec::for_name(name)->name(), name);
}

void TestTextCodec::knownNamesAreExactLowerCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::newRow("utf-8") << "utf-8" << true;
    QTest::newRow("cp1252") << "cp1252" << true;
    // Near misses that a lenient lookup would accept: other case, a dropped hyphen, stray white
    // space. All of them must be unknown.
    QTest::newRow("upper case") << "UTF-8" << false;
    QTest::newRow("no hyphen") << "utf8" << false;
    QTest::newRow("latin1 without hyphen") << "latin1" << false;
    QTest::newRow("trailing space") << "ascii " << false;
    QTest::newRow("empty") << "" << false;
}

void TestTextCodec::knownNamesAreExactLowerCase()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    // The two lookups must agree: a name that is_known accepts has to yield a codec, and one it
    // refuses must not.
    QCOMPARE(TextCodec::is_known(name), known);
    QCOMPARE(TextCodec::for_name(name).has_value(), known);
}

void TestTextCodec::upperName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("upper");
    QTest::newRow("utf-8-sig") << "utf-8-sig" << "UTF-8-SIG";
    QTest::newRow("latin-1") << "latin-1" << "LATIN-1";
    QTest::newRow("cp1252") << "cp1252" << "CP1252";
    QTest::newRow("iso-8859-1") << "iso-8859-1" << "ISO-8859-1";
    QTest::newRow("utf-32-be") << "utf-32-be" << "UTF-32-BE";
    QTest::newRow("ascii") << "ascii" << "ASCII";
}

void TestTextCodec::upperName()
{
    QFETCH(QString, name);
    QFETCH(QString, upper);
    QCOMPARE(TextCodec::upper_name(name), upper);
}

void TestTextCodec::byteOrderMark_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("mark");
    // Only three names have a mark. For the other nine, value() gives an empty array, so the
    // codecs with a fixed byte order, such as utf-16-le, are expected to report none.
    const QHash<QString, QByteArray> marks{{"utf-8-sig", QByteArray::fromHex("efbbbf")},
                                          {"utf-16", QByteArray::fromHex("fffe")},
                                          {"utf-32", QByteArray::fromHex("fffe0000")}};
    for (const QString &name : TextCodec::names())
        QTest::newRow(qPrintable(name)) << name << marks.value(name);
}

void TestTextCodec::byteOrderMark()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, mark);
    // Compared as hex so that a failure prints readable digits instead of raw bytes.
    QCOMPARE(codec(name).byte_order_mark().toHex(), mark.toHex());
}

void TestTextCodec::decode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("replaced");  // the text decoding with replacement gives
    QTest::addColumn<qsizetype>("badByte"); // the strict error offset, -1 when strict decoding succeeds

    // The qsizetype parameter converts the plain -1 and offsets of the rows to the exact type of
    // the badByte column; streaming an int into that column would be a type mismatch.
    const auto row = [](const char *title, const char *name, const char *hex, const QString &replaced,
                        qsizetype badByte) {
        QTest::newRow(title) << QString::fromLatin1(name) << QByteArray::fromHex(hex) << replaced << badByte;
    };
    const QString feff(1, QChar(0xFEFF));

    // Empty input is valid in every codec, even those that look for a mark: empty text, offset -1.
    for (const QString &name : TextCodec::names())
        QTest::newRow(qPrintable("empty input, " + name)) << name << QByteArray() << QString() << qsizetype(-1);

    row("utf-8 ascii", "utf-8", "41420a", "AB\n", -1);
    row("utf-8 é", "utf-8", "c3a9", u"é"_s, -1);
    row("utf-8 astral", "utf-8", "f09f9880", QString::fromUcs4(U"\U0001F600", 1), -1);
    // Plain utf-8 treats the mark as an ordinary character; only utf-8-sig, below, drops it.
    row("utf-8 keeps a mark as U+FEFF", "utf-8", "efbbbf41", feff + "A", -1);
    row("utf-8 stray FF is one replacement", "utf-8", "ff", fffd, 0);
    row("utf-8 stray continuation byte", "utf-8", "4180", "A" + fffd, 1);
    // After ED only 80-9F may follow, so A0 cannot continue it. ED is one fault, and A0 and 80 are
    // then two stray continuation bytes.
    row("utf-8 encoded surrogate is three", "utf-8", "eda080", fffd + fffd + fffd, 0);
    row("utf-8 overlong two-byte form", "utf-8", "c080", fffd + fffd, 0);
    row("utf-8 overlong three-byte form", "utf-8", "e08080", fffd + fffd + fffd, 0);
    // F0 needs a second byte of at least 90. 8F is too low, so no two bytes here belong together
    // and each gets its own replacement.
    row("utf-8 overlong four-byte form", "utf-8", "f08fbfbf", fffd + fffd + fffd + fffd, 0);
    row("utf-8 above 10FFFF", "utf-8", "f4908080", fffd + fffd + fffd + fffd, 0);
    row("utf-8 F5 start byte", "utf-8", "f5808080", fffd + fffd + fffd + fffd, 0);
    // E2 82 is a proper beginning that just stops, so both bytes share one replacement, unlike the
    // overlong forms above.
    row("utf-8 truncated three-byte sequence", "utf-8", "e282", fffd, 0);
    // The byte that breaks the sequence is not swallowed: 41 is read again as a letter.
    row("utf-8 truncated sequence then ascii", "utf-8", "e28241", fffd + "A", 0);
    row("utf-8 truncated four-byte sequence", "utf-8", "41f09f98", "A" + fffd, 1);
    row("utf-8 two truncated sequences", "utf-8", "e282e282", fffd + fffd, 0);
    row("utf-8 10FFFF is valid", "utf-8", "f48fbfbf", QString::fromUcs4(U"\U0010FFFF", 1), -1);
    // Only the first mark is dropped; the second is text and becomes U+FEFF.
    row("utf-8-sig drops one mark", "utf-8-sig", "efbbbfefbbbf41", feff + "A", -1);
    row("utf-8-sig mark only", "utf-8-sig", "efbbbf", "", -1);
    row("utf-8-sig without a mark", "utf-8-sig", "c3a9", u"é"_s, -1);
    // Offsets are positions in the input as given: three mark bytes and one letter put FF at 4,
    // not at 1.
    row("utf-8-sig error offset counts the mark", "utf-8-sig", "efbbbf41ff", "A" + fffd, 4);
    // EF BB does not count as a mark until BF arrives. It is read as a truncated three-byte
    // sequence, hence one replacement.
    row("utf-8-sig partial mark is an error", "utf-8-sig", "efbb", fffd, 0);

    row("utf-16 without mark is little-endian", "utf-16", "41004200", "AB", -1);
    row("utf-16 FF FE mark dropped", "utf-16", "fffe4100", "A", -1);
    row("utf-16 FE FF selects big-endian", "utf-16", "feff0041", "A", -1);
    row("utf-16 mark only", "utf-16", "fffe", "", -1);
    // Little-endian pairs: 63 61 gives 6163 and 66 E9 gives E966. Text in an 8-bit encoding can
    // thus pass as valid UTF-16.
    row("utf-16 cafe bytes are two units", "utf-16", "636166e9", units({0x6163, 0xE966}), -1);
    // 41 D8 is the unit D841, a high surrogate with nothing after it.
    row("utf-16 41 D8 ends in a high surrogate", "utf-16", "41d8", fffd, 0);
    row("utf-16 odd last byte", "utf-16", "410042", "A" + fffd, 2);
    // The offset is in bytes and includes the mark: mark 0-1, letter 2-3, lone DC00 at 4.
    row("utf-16 error offset counts the mark", "utf-16", "fffe410000dc", "A" + fffd, 4);
    row("utf-16 surrogate pair", "utf-16", "3dd800de", QString::fromUcs4(U"\U0001F600", 1), -1);
    // The unit after an unpaired high surrogate is judged afresh, so the letter survives.
    row("utf-16 high surrogate then letter", "utf-16", "3dd84100", fffd + "A", 0);
    row("utf-16 lone low surrogate", "utf-16", "00dc4100", fffd + "A", 0);
    // The first high surrogate is the fault; the second must still be free to pair with the low
    // one after it.
    row("utf-16 two high surrogates then low", "utf-16", "3dd83dd800de", fffd + QString::fromUcs4(U"\U0001F600", 1), 0);
    // An unpaired high surrogate and the odd byte after it are two faults, so two replacements.
    row("utf-16 high surrogate then odd byte", "utf-16", "3dd841", fffd + fffd, 0);
    row("utf-16-le keeps FF FE as U+FEFF", "utf-16-le", "fffe4100", feff + "A", -1);
    // FE FF read little-endian is the unit FFFE. It is not a surrogate, so it passes as text even
    // in strict mode.
    row("utf-16-le does not read FE FF as a mark", "utf-16-le", "feff", units({0xFFFE}), -1);
    row("utf-16-be keeps FE FF as U+FEFF", "utf-16-be", "feff0041", feff + "A", -1);
    row("utf-16-be low surrogate", "utf-16-be", "dc00", fffd, 0);

    row("utf-32 without mark is little-endian", "utf-32", "41000000", "A", -1);
    // These four bytes begin with the UTF-16 mark FF FE, but here they are one UTF-32 unit and are
    // dropped as a whole.
    row("utf-32 FF FE 00 00 mark dropped", "utf-32", "fffe000041000000", "A", -1);
    row("utf-32 00 00 FE FF selects big-endian", "utf-32", "0000feff00000041", "A", -1);
    row("utf-32 astral", "utf-32", "00f60100", QString::fromUcs4(U"\U0001F600", 1), -1);
    // 00 00 11 00 is 110000, the first value past 10FFFF. The replacement takes all four bytes,
    // and decoding goes on at the next unit.
    row("utf-32 above 10FFFF", "utf-32", "0000110041000000", fffd + "A", 0);
    row("utf-32 surrogate value", "utf-32", "00d80000", fffd, 0);
    // Seven bytes make one full unit and three left over. The remainder gives one replacement at
    // offset 4, not one per byte.
    row("utf-32 incomplete last unit", "utf-32", "41000000420000", "A" + fffd, 4);
    row("utf-32 two bytes only", "utf-32", "fffe", fffd, 0);
    row("utf-32-le keeps its mark as U+FEFF", "utf-32-le", "fffe0000", feff, -1);
    row("utf-32-be keeps its mark as U+FEFF", "utf-32-be", "0000feff", feff, -1);
    row("utf-32-be surrogate value", "utf-32-be", "0000dfff00000041", fffd + "A", 0);

    // ASCII has no sequences, so each of the three mark bytes is a fault of its own.
    row("ascii a mark's bytes are errors", "ascii", "efbbbf41", fffd + fffd + fffd + "A", 0);
    row("ascii 7F is valid", "ascii", "7f", "\x7f", -1);
    row("ascii 80 is an error", "ascii", "4180", "A" + fffd, 1);
    row("latin-1 mark bytes are characters", "latin-1", "efbbbf", u"ï»¿"_s, -1);
    row("latin-1 FF", "latin-1", "ff", u"ÿ"_s, -1);
    row("latin-1 80 is U+0080", "latin-1", "80", units({0x80}), -1);
    row("iso-8859-1 E9", "iso-8859-1", "636166e9", u"café"_s, -1);
    row("cp1252 cafe", "cp1252", "636166e9", u"café"_s, -1);
    row("cp1252 80 is the euro sign", "cp1252", "80", u"€"_s, -1);
    row("cp1252 high table", "cp1252", "8a8c8e9f9399", u"ŠŒŽŸ“™"_s, -1);
    // 81, 8D, 8F, 90 and 9D are the bytes this codec leaves undefined. They are faults here, while
    // latin-1 maps each byte to the character of the same number.
    row("cp1252 undefined 81", "cp1252", "4181", "A" + fffd, 1);
    row("cp1252 undefined 8D", "cp1252", "8d", fffd, 0);
    row("cp1252 undefined 8F", "cp1252", "8f", fffd, 0);
    row("cp1252 undefined 90", "cp1252", "90", fffd, 0);
    row("cp1252 undefined 9D", "cp1252", "9d", fffd, 0);
    row("cp1252 mark bytes are characters", "cp1252", "efbbbf", u"ï»¿"_s, -1);
}

void TestTextCodec::decode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, replaced);
    QFETCH(qsizetype, badByte);
    const TextCodec textCodec = codec(name);

    // Replacing mode must report success for malformed input too; the damage shows only as U+FFFD
    // in the text.
    const DecodeResult lenient = textCodec.decode(bytes, DecodeMode::Replace);
    QVERIFY(lenient.ok);
    QCOMPARE(lenient.text, replaced);

    const DecodeResult strict = textCodec.decode(bytes, DecodeMode::Strict);
    QCOMPARE(strict.ok, badByte < 0);
    // On success the offset must be -1, so one column serves both outcomes. is_valid has to reach
    // the same verdict as the strict decoding.
    QCOMPARE(strict.error_offset, badByte);
    QCOMPARE(textCodec.is_valid(bytes), badByte < 0);
    if (strict.ok) {
        QCOMPARE(strict.text, replaced);
    } else {
        // A strict failure returns no partial text, only the offset checked above and a message.
        QVERIFY(strict.text.isEmpty());
        QVERIFY(!strict.error.isEmpty());
    }
}

void TestTextCodec::strictFailureMessage()
{
    const DecodeResult result = codec("utf-8").decode(QByteArray::fromHex("ff"), DecodeMode::Strict);
    // The whole message is compared: codec name, byte as two hex digits, position from 0 and the
    // reason.
    QCOMPARE(result.error, "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte");
    const DecodeResult cp = codec("cp1252").decode(QByteArray::fromHex("41429d"), DecodeMode::Strict);
    QCOMPARE(cp.error, "'cp1252' codec can't decode byte 0x9d in position 2: character maps to <undefined>");
}

// The bulk loops work in blocks of 8 and 16 (and 64 for validation): a fault placed at
// every offset around the block edges must be found at exactly its place.
void TestTextCodec::errorAtEveryOffset_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("plain"); // one well-formed character
    QTest::addColumn<QByteArray>("bad");   // one fault that gives one replacement
    QTest::newRow("utf-8 stray byte") << "utf-8" << QByteArray("a") << QByteArray::fromHex("ff");
    // The two-byte text after the fault begins with a lead byte, C3, so E2 82 is cut off and not
    // completed by what follows.
    QTest::newRow("utf-8 truncated sequence in two-byte text") << "utf-8" << QByteArray::fromHex("c3a9") << QByteArray::fromHex("e282");
    QTest::newRow("utf-8 truncated four-byte sequence in three-byte text") << "utf-8" << QByteArray::fromHex("e697a5") << QByteArray::fromHex("f09f98");
    QTest::newRow("utf-8 lead byte of an overlong form") << "utf-8" << QByteArray::fromHex("d0b0") << QByteArray::fromHex("c1");
    QTest::newRow("utf-8 lead byte above 10FFFF") << "utf-8" << QByteArray("a") << QByteArray::fromHex("f5");
    QTest::newRow("ascii high byte") << "ascii" << QByteArray("a") << QByteArray::fromHex("80");
    QTest::newRow("cp1252 undefined byte") << "cp1252" << QByteArray::fromHex("e9") << QByteArray::fromHex("81");
    QTest::newRow("utf-16-le lone low surrogate") << "utf-16-le" << QByteArray::fromHex("4100") << QByteArray::fromHex("00dc");
    QTest::newRow("utf-16-be lone high surrogate") << "utf-16-be" << QByteArray::fromHex("00e9") << QByteArray::fromHex("d800");
    QTest::newRow("utf-32-le surrogate") << "utf-32-le" << QByteArray::fromHex("41000000") << QByteArray::fromHex("00d80000");
}

void TestTextCodec::errorAtEveryOffset()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, bad);
    const TextCodec textCodec = codec(name);
    const QString plainText = textCodec.decode(plain, DecodeMode::Strict).text;
    // before runs from 0 to 69, so after is at least 1: the fault is followed by well-formed text
    // each time and is not tried at the very end of the input.
    for (int before = 0; before < 70; ++before) {
        const int after = 70 - before;
        const QByteArray bytes = plain.repeated(before) + bad + plain.repeated(after);
        const DecodeResult strict = textCodec.decode(bytes, DecodeMode::Strict);
        QVERIFY2(!strict.ok, qPrintable(QString::number(before)));
        // The offset is in bytes: ten characters of three bytes put the fault at 30.
        QCOMPARE(strict.error_offset, before * plain.size());
        QVERIFY(!textCodec.is_valid(bytes));
        const DecodeResult lenient = textCodec.decode(bytes, DecodeMode::Replace);
        QCOMPARE(lenient.text, plainText.repeated(before) + fffd + plainText.repeated(after));
        // The counterpart without the fault must pass, so the failure above is due to the bad
        // bytes and not to the filler.
        QVERIFY(textCodec.is_valid(plain.repeated(before + after)));
    }
}

// The UTF-8 check looks at 32 bytes at a time and at the three bytes before each
// block: the edge cases of the ranges must be judged alike wherever they stand.
void TestTextCodec::utf8ValidityAtEveryOffset_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<bool>("valid");
    // The rows come in pairs on either side of a limit: C2 80 is U+0080, the lowest that needs two
    // bytes, while C1 BF would spell U+007F, which fits in one.
    QTest::newRow("lowest two-byte") << QByteArray::fromHex("c280") << true;
    QTest::newRow("overlong two-byte") << QByteArray::fromHex("c1bf") << false;
    QTest::newRow("lowest three-byte") << QByteArray::fromHex("e0a080") << true;
    QTest::newRow("overlong three-byte") << QByteArray::fromHex("e09fbf") << false;
    // ED 9F BF is U+D7FF; the next value, ED A0 80, would be the surrogate D800.
    QTest::newRow("last before the surrogates") << QByteArray::fromHex("ed9fbf") << true;
    QTest::newRow("encoded surrogate") << QByteArray::fromHex("eda080") << false;
    QTest::newRow("U+FFFF") << QByteArray::fromHex("efbfbf") << true;
    QTest::newRow("lowest four-byte") << QByteArray::fromHex("f0908080") << true;
    QTest::newRow("overlong four-byte") << QByteArray::fromHex("f08fbfbf") << false;
    QTest::newRow("U+10FFFF") << QByteArray::fromHex("f48fbfbf") << true;
    QTest::newRow("above U+10FFFF") << QByteArray::fromHex("f4908080") << false;
    QTest::newRow("five-byte lead") << QByteArray::fromHex("f888808080") << false;
    // E1 needs two continuation bytes but gets 80 and then the lead C2. The C2 80 after it is well
    // formed, so the check must notice the missing byte and not just count bytes.
    QTest::newRow("three-byte cut by a lead") << QByteArray::fromHex("e180c280") << false;
    QTest::newRow("continuation after a full sequence") << QByteArray::fromHex("c3a9a9") << false;
    // F0 9F 98 80 is complete, which leaves the last 80 without a lead.
    QTest::newRow("four-byte with one continuation too many") << QByteArray::fromHex("f09f988080") << false;
}

void TestTextCodec::utf8ValidityAtEveryOffset()
{
    QFETCH(QByteArray, sequence);
    QFETCH(bool, valid);
    const TextCodec utf8 = codec(u"utf-8"_s);
    // 0 to 69 letters in front carry the sequence across the edges at 32 and 64 bytes.
    for (int before = 0; before < 70; ++before) {
        // With 0 to 3 bytes after it, the sequence stands at or near the end of the input, where a
        // full block may no longer fit; 40 leaves room for one.
        for (const int after : {0, 1, 2, 3, 40}) {
            const QByteArray bytes = QByteArray(before, 'a') + sequence + QByteArray(after, 'b');
            QVERIFY2(utf8.is_valid(bytes) == valid, qPrintable(QString::number(before) + u'+' + QString::number(after)));
            // Multibyte text on both sides takes the check off its all-ASCII shortcut.
            const QByteArray mixed = QByteArray::fromHex("d0b0").repeated(before / 2) + sequence + QByteArray::fromHex("e697a5").repeated(after);
            // The two-byte filler is repeated before / 2 times, so here the sequence starts at
            // even offsets only. The filler after it begins with a lead byte and cannot supply a
            // missing continuation.
            QVERIFY2(utf8.is_valid(mixed) == valid, qPrintable(u"mixed "_s + QString::number(before)));
        }
    }
}

// Well-formed UTF-8 is decoded twelve bytes at a time, the window's layout chosen by
// where its characters end: every mix of lengths, at every alignment, must come out
// as Qt's own decoder gives it.
void TestTextCodec::validUtf8InBlocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Cyrillic words") << u"Привет мир, как дела? "_s;
    QTest::newRow("CJK without spaces") << u"日本語のテキスト中文文本"_s;
    // 1 + 2 + 3 + 4 + 1 + 2 + 3 + 4 + 1 = 21 bytes. As 21 is no multiple of 12 or 16, each
    // repetition starts at another place in a block.
    QTest::newRow("every length in turn") << u"aé日😀bß語\U0001F600c"_s;
    // Each length is tried at both limits where they differ from the next: 0080 and 07FF take two
    // bytes, 0800 and FFFF three, 10000 and 10FFFF four.
    QTest::newRow("lowest and highest of each length") << u"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF\u007F"_s;
    QTest::newRow("astral run") << u"😀😁😂🤣😃😄😅😆"_s;
    QTest::newRow("two-byte then three-byte runs") << u"ααααααα語語語語語ββ"_s;
    // The text starts with z on purpose or it would fail at shift 0: QString::fromUtf8 drops a
    // leading mark, while this codec keeps it. A genuine U+FFFD in the input must also pass strict
    // decoding.
    QTest::newRow("byte-order mark and private use") << u"z\uFEFFx\uE000\uF8FFy\uFFFD"_s;
}

void TestTextCodec::validUtf8InBlocks()
{
    QFETCH(QString, text);
    const TextCodec utf8 = codec(u"utf-8"_s);
    const QByteArray unit = text.toUtf8();
    for (int shift = 0; shift < 16; ++shift) {
        // The leading letters shift the text through 16 alignments, and 0 to 4 trailing ones vary
        // how much is left for the end of the loop.
        const QByteArray bytes = QByteArray(shift, 'x') + unit.repeated(12) + QByteArray(shift % 5, 'y');
        const DecodeResult strict = utf8.decode(bytes, DecodeMode::Strict);
        QVERIFY2(strict.ok, qPrintable(QString::number(shift)));
        QCOMPARE(strict.text, QString::fromUtf8(bytes));
        // With nothing to replace, both modes must give the same text.
        QCOMPARE(utf8.decode(bytes, DecodeMode::Replace).text, strict.text);
    }
}

// Valid text is checked 16 KB at a time, each chunk ending before a character it would
// cut, and only a chunk that fails the check is decoded byte by byte: a fault on
// either side of a chunk edge, or a character split by one, must still give the exact
// offset and replacements, and the valid text after it must come out whole.
void TestTextCodec::utf8FaultNearCheckedChunkEdges_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("replaced");
    QTest::newRow("stray continuation") << QByteArray::fromHex("80") << u"\uFFFD"_s;
    // The number of replacements follows the same rules as in the decode table: three for the
    // surrogate, one for a sequence that is merely cut short.
    QTest::newRow("encoded surrogate") << QByteArray::fromHex("eda080") << u"\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("cut three-byte") << QByteArray::fromHex("e697") << u"\uFFFD"_s;
    QTest::newRow("overlong two-byte") << QByteArray::fromHex("c0af") << u"\uFFFD\uFFFD"_s;
    QTest::newRow("four-byte cut by ASCII") << QByteArray::fromHex("f09f98") << u"\uFFFD"_s;
}

void TestTextCodec::utf8FaultNearCheckedChunkEdges()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, replaced);
    const TextCodec utf8 = codec(u"utf-8"_s);
    const QString filler = u"Ωж日😀a"_s;
    const QByteArray unit = filler.toUtf8(); // 2 + 2 + 3 + 4 + 1 bytes
    for (const int edge : {16384, 32768}) {
        // The fault starts from six bytes before the edge to six after it, so even the three-byte
        // ones lie wholly before, across and wholly after it.
        for (int shift = -6; shift <= 6; ++shift) {
            const int before = edge + shift;
            // The division rounds down, so one more unit is added before cutting to length: 16384
            // / 12 is 1365, and 1366 units give 16392 bytes, enough for 16384.
            QByteArray head = unit.repeated(before / unit.size() + 1).left(before);
            // The head may end inside a character: pad with ASCII from its last start on.
            qsizetype cut = head.size();
            // Steps back over continuation bytes, so that cut ends just behind the last byte that
            // starts a character.
            while (cut > 0 && (uchar(head.at(cut - 1)) & 0xC0) == 0x80)
                --cut;
            // The last multibyte character is overwritten with x, whether it is whole or cut, and
            // the length stays the same. For 16386 bytes its lead is at 16384, so cut is 16385:
            // 16384 bytes are kept and two x added. Without this a cut character would be an
            // earlier fault than the one under test.
            if (cut > 0 && uchar(head.at(cut - 1)) >= 0xC0)
                head = head.left(cut - 1) + QByteArray(head.size() - cut + 1, 'x');
            // 24000 bytes, more than one 16 KB chunk, so checking has to resume and cross a
            // further edge after the fault. The tail starts with a lead byte and cannot complete a
            // cut sequence.
            const QByteArray tail = unit.repeated(2000);
            const QByteArray bytes = head + bad + tail;
            const DecodeResult strict = utf8.decode(bytes, DecodeMode::Strict);
            QVERIFY2(!strict.ok, qPrintable(QString::number(before)));
            // The padding kept the head at exactly before bytes, so that is where the fault
            // starts.
            QCOMPARE(strict.error_offset, qsizetype(before));
            const QString expected = QString::fromUtf8(head) + replaced + filler.repeated(2000);
            QCOMPARE(utf8.decode(bytes, DecodeMode::Replace).text, expected);
            // The same head and tail without the fault must be valid, which also proves the
            // padding right.
            QVERIFY(utf8.decode(head + tail, DecodeMode::Strict).ok);
        }
    }
}

// Windows-1252 looks bytes 80-9F up sixteen at a time, from two halves of its table:
// each byte must decode in a block, at every lane, as it does alone at the scalar end,
// and an undefined byte must stop the block exactly where it stands.
void TestTextCodec::cp1252EveryByteInEveryLane()
{
    const TextCodec cp1252 = codec(u"cp1252"_s);
    for (int b = 0; b < 256; ++b) {
        // A single byte cannot fill a block of sixteen, so this result comes from the scalar path
        // and serves as the reference.
        const QByteArray one(1, char(b));
        const DecodeResult alone = cp1252.decode(one, DecodeMode::Replace);
        const bool defined = cp1252.decode(one, DecodeMode::Strict).ok;
        for (int lane = 0; lane < 16; ++lane) {
            // Other bytes of the block come from both halves of the table and from above it.
            QByteArray bytes = QByteArray::fromHex("809f8a99e941ff00").repeated(6);
            // The array has 48 bytes, all defined. Index 16 + lane runs from 16 to 31, the second
            // of three blocks, so there is a full block on either side.
            bytes[16 + lane] = char(b);
            const DecodeResult lenient = cp1252.decode(bytes, DecodeMode::Replace);
            // One byte gives one unit in this codec, replacement included, so byte positions serve
            // as text positions.
            QCOMPARE(lenient.text.mid(16 + lane, 1), alone.text);
            // The parts before and after the byte hold defined bytes only and are decoded strictly
            // on their own. A wrong neighbour in the block would show up here.
            QCOMPARE(lenient.text.left(16 + lane), cp1252.decode(bytes.left(16 + lane), DecodeMode::Strict).text);
            QCOMPARE(lenient.text.mid(17 + lane), cp1252.decode(bytes.mid(17 + lane), DecodeMode::Strict).text);
            const DecodeResult strict = cp1252.decode(bytes, DecodeMode::Strict);
            QCOMPARE(strict.ok, defined);
            if (!defined)
                QCOMPARE(strict.error_offset, qsizetype(16 + lane));
        }
    }
}

// Large inputs are decoded in slices of 256 Ki units, with the output pages made
// ready slice by slice: a character or a fault that straddles a slice edge must decode
// exactly as it does in a short input.
void TestTextCodec::sequenceAcrossLargeBufferEdges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("plain"); // the filler, one well-formed character
    QTest::addColumn<QByteArray>("piece"); // put at every offset around the edges
    QTest::newRow("utf-8 four-byte sequence") << "utf-8" << QByteArray("a") << QByteArray::fromHex("f09f9880");
    QTest::newRow("utf-8 three-byte sequence") << "utf-8" << QByteArray("a") << QByteArray::fromHex("e697a5");
    QTest::newRow("utf-8 truncated sequence") << "utf-8" << QByteArray("a") << QByteArray::fromHex("f09f98");
    QTest::newRow("utf-8 stray continuation") << "utf-8" << QByteArray::fromHex("d0b0") << QByteArray::fromHex("80");
    QTest::newRow("utf-16-le surrogate pair") << "utf-16-le" << QByteArray::fromHex("4100") << QByteArray::fromHex("3dd800de");
    QTest::newRow("utf-16-be lone high surrogate") << "utf-16-be" << QByteArray::fromHex("0041") << QByteArray::fromHex("d83d");
    QTest::newRow("utf-32-le astral character") << "utf-32-le" << QByteArray::fromHex("41000000") << QByteArray::fromHex("00f60100");
    QTest::newRow("cp1252 undefined byte") << "cp1252" << QByteArray::fromHex("e9") << QByteArray::fromHex("8d");
    QTest::newRow("cp1252 euro sign") << "cp1252" << QByteArray("a") << QByteArray::fromHex("80");
    QTest::newRow("ascii high byte") << "ascii" << QByteArray("a") << QByteArray::fromHex("c0");
    QTest::newRow("latin-1 high byte") << "latin-1" << QByteArray("a") << QByteArray::fromHex("ff");
}

void TestTextCodec::sequenceAcrossLargeBufferEdges()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, piece);
    const TextCodec textCodec = codec(name);
    const QString plainText = textCodec.decode(plain, DecodeMode::Strict).text;
    // The piece decoded alone sets the expectation for both modes, so the rows need no column for
    // the result. This holds only for pieces that mean the same at the end of the input as before
    // more filler.
    const DecodeResult pieceStrict = textCodec.decode(piece, DecodeMode::Strict);
    const QString pieceText = textCodec.decode(piece, DecodeMode::Replace).text;
    // 614400 bytes of filler in whichever codec, enough to reach past both edges below.
    const int total = 600 * 1024 / int(plain.size());
    // The edges are in bytes, whereas slices are counted in units: 524288 bytes of UTF-16 are
    // 262144 units.
    for (const qsizetype edge : {qsizetype(256 * 1024), qsizetype(512 * 1024)}) {
        // The step is one filler character. edge - 8 is a multiple of 1, 2 and 4, so the division
        // below is exact and the piece starts at byte at.
        for (qsizetype at = edge - 8; at <= edge + 8; at += plain.size()) {
            const int before = int(at / plain.size());
            const int after = total - before;
            const QByteArray bytes = plain.repeated(before) + piece + plain.repeated(after);
            const QString expected = plainText.repeated(before) + pieceText + plainText.repeated(after);
            const QByteArray where = QByteArray::number(at);
            // Compared with == because the message should be the position; printing texts of this
            // size would help nobody.
            QVERIFY2(textCodec.decode(bytes, DecodeMode::Replace).text == expected, where);
            const DecodeResult strict = textCodec.decode(bytes, DecodeMode::Strict);
            QVERIFY2(strict.ok == pieceStrict.ok, where);
            QVERIFY2(textCodec.is_valid(bytes) == pieceStrict.ok, where);
            if (strict.ok)
                QVERIFY2(strict.text == expected, where);
            else
                QCOMPARE(strict.error_offset, before * plain.size() + pieceStrict.error_offset);
        }
    }
}

void TestTextCodec::encode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *title, const char *name, const QString &text, const char *hex) {
        QTest::newRow(title) << QString::fromLatin1(name) << text << QByteArray::fromHex(hex);
    };
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    const QString highSurrogate(1, QChar(0xD83D));
    const QString lowSurrogate(1, QChar(0xDE00));

    row("é in ascii is ?", "ascii", u"é"_s, "3f");
    // The emoji is two UTF-16 units but one character, so one ? stands for the pair.
    row("emoji in ascii is one ?", "ascii", "a" + emoji + "b", "613f62");
    row("€ in latin-1 is ?", "latin-1", u"€"_s, "3f");
    row("€ in cp1252 is 80", "cp1252", u"€"_s, "80");
    row("é in latin-1", "latin-1", u"é"_s, "e9");
    row("é in iso-8859-1", "iso-8859-1", u"é"_s, "e9");
    row("ÿ in cp1252", "cp1252", u"ÿ"_s, "ff");
    row("U+0081 in cp1252 is ?", "cp1252", units({0x81}), "3f");
    // Byte 80 belongs to the euro sign, so the control U+0080 has no byte here and must not be
    // passed through unchanged.
    row("U+0080 in cp1252 is ?", "cp1252", units({0x80}), "3f");
    row("cp1252 high table", "cp1252", u"ŠŒŽŸ“™ƒ"_s, "8a8c8e9f939983");
    row("emoji in cp1252 is one ?", "cp1252", emoji, "3f");
    row("lone surrogate in latin-1 is one ?", "latin-1", highSurrogate, "3f");
    row("LF stays LF", "utf-8", "a\nb", "610a62");
    row("é in utf-8", "utf-8", u"é"_s, "c3a9");
    row("€ in utf-8", "utf-8", u"€"_s, "e282ac");
    row("emoji in utf-8", "utf-8", emoji, "f09f9880");
    row("lone high surrogate in utf-8", "utf-8", "a" + highSurrogate + "b", "613f62");
    row("lone low surrogate in utf-8", "utf-8", lowSurrogate, "3f");
    row("high surrogate at the end in utf-8", "utf-8", "a" + highSurrogate, "613f");
    // A low surrogate before a high one forms no pair, so each is replaced by itself.
    row("reversed pair in utf-8 is two ?", "utf-8", lowSurrogate + highSurrogate, "3f3f");
    // encode leaves the mark out even for the codecs that have one; encode_with_mark adds it.
    row("utf-8-sig writes no mark itself", "utf-8-sig", "A", "41");
    row("utf-16 is little-endian", "utf-16", u"Aé"_s, "4100e900");
    row("utf-16-be", "utf-16-be", u"Aé"_s, "004100e9");
    row("utf-16-le emoji", "utf-16-le", emoji, "3dd800de");
    // The ? is written in the codec's own unit width and byte order: 3F 00 here, 00 3F in
    // big-endian.
    row("utf-16-le lone surrogate", "utf-16-le", "a" + highSurrogate, "61003f00");
    row("utf-16-be lone surrogate", "utf-16-be", lowSurrogate, "003f");
    row("utf-32 is little-endian", "utf-32", "A", "41000000");
    // The pair D83D DE00 is joined into 1F600 before writing, so it takes four bytes and not
    // eight.
    row("utf-32-be emoji is one unit", "utf-32-be", emoji, "0001f600");
    row("utf-32-le lone surrogate", "utf-32-le", highSurrogate + "a", "3f00000061000000");
    row("empty text", "utf-16", "", "");
}

void TestTextCodec::encode()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(codec(name).encode(text).toHex(), bytes.toHex());
    // The marked form must be the mark followed by the same bytes. For codecs without a mark both
    // calls agree, and empty text in utf-16 gives the mark alone, FF FE.
    QCOMPARE(codec(name).encode_with_mark(text).toHex(), (codec(name).byte_order_mark() + bytes).toHex());
}

// One character the codec cannot take, at every offset of a long run of ones it can:
// the bulk loops must hand exactly that character to the slow path.
void TestTextCodec::encodeLongRunsWithOneBadCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QByteArray>("replacement");
    // A lone surrogate is the one thing UTF-8 and UTF-16 cannot take, while ascii and latin-1 fail
    // on characters outside their range.
    QTest::newRow("utf-8") << "utf-8" << QString(1, QChar(0xDC00)) << QByteArray("?");
    QTest::newRow("ascii") << "ascii" << u"é"_s << QByteArray("?");
    QTest::newRow("latin-1") << "latin-1" << u"€"_s << QByteArray("?");
    QTest::newRow("utf-16-le") << "utf-16-le" << QString(1, QChar(0xD800)) << QByteArray::fromHex("3f00");
    QTest::newRow("utf-16-be") << "utf-16-be" << QString(1, QChar(0xDC00)) << QByteArray::fromHex("003f");
}

void TestTextCodec::encodeLongRunsWithOneBadCharacter()
{
    QFETCH(QString, name);
    QFETCH(QString, bad);
    QFETCH(QByteArray, replacement);
    const TextCodec textCodec = codec(name);
    // Encoded by the codec itself, so the expected run has the right width: one byte for ascii,
    // two for utf-16-le.
    const QByteArray x = textCodec.encode(u"x");
    // The bad character moves through positions 0 to 39 of a text that stays 41 units long, and at
    // least one x follows it. D800 therefore meets a letter and stays unpaired.
    for (int before = 0; before < 40; ++before) {
        const int after = 40 - before;
        const QString text = QString(before, u'x') + bad + QString(after, u'x');
        QCOMPARE(textCodec.encode(text), x.repeated(before) + replacement + x.repeated(after));
    }
}

// Runs without an application object. The moc output is included after it because the class with
// Q_OBJECT is declared in a source file, not a header.
QTEST_APPLESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
