/*
 * Checks the two cleaning routines of TextCleaner against tables of small texts and against a
 * scalar model, then checks that they reuse memory. The model, normalizedUnit and aggressiveUnit,
 * restates the rules one unit at a time, and everyUnitAtEveryBlockOffset compares it with the real
 * routines wherever the unit stands in a block. CR is left to the tables there, since its result
 * depends on what follows it. The last two tests compare buffer addresses: a moved-in text must be
 * cleaned in place, and a shared text that needs no change must not be copied.
 */
#include "text/textcleaner.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString units(std::initializer_list<char16_t> list)
{
    // The length is passed explicitly, so a zero unit is kept as text, and the constructor copies
    // the units, so the result outlives the list.
    return QString(reinterpret_cast<const QChar *>(list.begin()), qsizetype(list.size()));
}

// What the normalising clean makes of one unit that stands between two letters.
QString normalizedUnit(char16_t c)
{
    if (c == 0x0D || c == 0x0A)
        return u"\n"_s;
    if (c == 0xA0)
        return u" "_s;
    // Tab (09) falls in the gap after c < 0x09 and stays. U+00A0, just above the range that ends
    // at 9F, has already been turned into a space.
    const bool removed = c < 0x09 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F)
                         || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200D) || c == 0xFEFF;
    return removed ? QString() : QString(QChar(c));
}

// Unlike the normalising clean, this one lets CR fall in 0B-1F and vanish instead of becoming LF,
// and it touches nothing from U+0080 up.
QString aggressiveUnit(char16_t c)
{
    const bool removed = c <= 0x08 || (c >= 0x0B && c <= 0x1F) || c == 0x7F;
    return removed ? QString() : QString(QChar(c));
}

} // namespace

class TestTextCleaner : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data();
    void normalize();
    void aggressive_data();
    void aggressive();
    void everyUnitAtEveryBlockOffset();
    void cleansInPlace();
    void unchangedTextKeepsItsBuffer();
};

void TestTextCleaner::normalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("tab and LF stay") << "a\tb\nc" << "a\tb\nc";
    QTest::newRow("CR LF becomes LF") << "a\r\nb" << "a\nb";
    QTest::newRow("lone CR becomes LF") << "a\rb" << "a\nb";
    // The first CR has no LF after it and becomes a break of its own; the second forms one break
    // with the LF.
    QTest::newRow("two CRs then LF give two LFs") << "a\r\r\nb" << "a\n\nb";
    QTest::newRow("CR at the end") << "a\r" << "a\n";
    QTest::newRow("CR, zero width space, LF: the break is decided first") << u"a\r\u200b\nb"_s << "a\n\nb";
    // The literal is split because b is a hex digit and would be read as part of the \x escape.
    QTest::newRow("form feed removed") << "a\x0c" "b" << "ab";
    QTest::newRow("NEL U+0085 removed") << u"a\u0085b"_s << "ab";
    QTest::newRow("DEL and C1 removed") << u"\x7f\u0080\u009fa"_s << "a";
    QTest::newRow("U+0000 removed") << units({'a', 0, 'b'}) << "ab";
    QTest::newRow("no-break space becomes space") << u"a\u00a0b"_s << "a b";
    QTest::newRow("U+00A1 stays") << u"\u00a1"_s << u"\u00a1"_s;
    QTest::newRow("zero-width characters removed in the middle") << u"a\u200bb\u200cc\u200dd\ufeffe"_s << "abcde";
    QTest::newRow("mark removed at the start") << u"\ufeffabc"_s << "abc";
    QTest::newRow("U+200A and U+200E stay") << u"\u200a\u200e"_s << u"\u200a\u200e"_s;
    QTest::newRow("astral and lone surrogates stay") << units({0xD83D, 0xDE00, 'x', 0xDC00}) << units({0xD83D, 0xDE00, 'x', 0xDC00});
    QTest::newRow("empty") << "" << "";
}

void TestTextCleaner::normalize()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(TextCleaner::normalize_line_endings(text), cleaned);
    // A second pass over cleaned text must change nothing.
    QCOMPARE(TextCleaner::normalize_line_endings(cleaned), cleaned);
}

void TestTextCleaner::aggressive_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("printable ascii, tabs and LFs unchanged") << "def f():\n\treturn 1 ~ {}\n" << "def f():\n\treturn 1 ~ {}\n";
    QTest::newRow("DEL removed") << "a\x7f" "b" << "ab";
    QTest::newRow("lone CR removed, joining the letters") << "a\rb" << "ab";
    QTest::newRow("CR LF leaves LF") << "a\r\nb" << "a\nb";
    QTest::newRow("controls removed") << units({0, 1, 8, 0x0B, 0x0C, 0x1F, 'a'}) << "a";
    QTest::newRow("U+0080 and up survive") << u"\u0085\u00a0\u200b\ufeff"_s << u"\u0085\u00a0\u200b\ufeff"_s;
    QTest::newRow("empty") << "" << "";
}

void TestTextCleaner::aggressive()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(TextCleaner::clean_aggressive(text), cleaned);
    QCOMPARE(TextCleaner::clean_aggressive(cleaned), cleaned);
}

// The bulk scan decides eight units at once: each unit value, at each position of a
// block, must get the treatment its class calls for.
void TestTextCleaner::everyUnitAtEveryBlockOffset()
{
    // The unit stands at index offset + 8, so 8 to 16: each position of an eight-unit block once,
    // then the start of the next block.
    for (int offset = 0; offset < 9; ++offset) {
        const QString before(offset + 8, u'x');
        const QString after(13, u'y');
        // The counter is wider than a unit: a char16_t would wrap from FFFF to 0 and the loop
        // would not end.
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (c == 0x0D)
                continue; // CR depends on its neighbour: see the tables
            const QString text = before + QChar(char16_t(c)) + after;
            const QString normalized = TextCleaner::normalize_line_endings(text);
            if (normalized != before + normalizedUnit(char16_t(c)) + after)
                QFAIL(qPrintable(QString("normalize U+%1 at %2").arg(uint(c), 4, 16).arg(offset)));
            const QString aggressive = TextCleaner::clean_aggressive(text);
            if (aggressive != before + aggressiveUnit(char16_t(c)) + after)
                QFAIL(qPrintable(QString("aggressive U+%1 at %2").arg(uint(c), 4, 16).arg(offset)));
        }
    }
}

void TestTextCleaner::cleansInPlace()
{
    QString text = QString("line\r\n").repeated(10000) + u"\u200b"_s;
    const QChar *buffer = text.constData();
    // The 60001 units are owned by text alone, so moving it in lets the clean shrink it where it
    // lies, to 50000 units.
    QString cleaned = TextCleaner::normalize_line_endings(std::move(text));
    QCOMPARE(cleaned.constData(), buffer);
    QCOMPARE(cleaned, QString("line\n").repeated(10000));

    QString raw = QString("a\r").repeated(1000);
    const QChar *rawBuffer = raw.constData();
    const QString aggressive = TextCleaner::clean_aggressive(std::move(raw));
    QCOMPARE(aggressive.constData(), rawBuffer);
    QCOMPARE(aggressive, QString(1000, u'a'));
}

void TestTextCleaner::unchangedTextKeepsItsBuffer()
{
    const QString text = QString("clean text\n").repeated(100);
    QString copy = text; // shared: cleaning must not detach when nothing changes
    // The result is compared by address: a detached copy would hold equal text at another place.
    QCOMPARE(TextCleaner::normalize_line_endings(copy).constData(), text.constData());
    QCOMPARE(TextCleaner::convert_line_breaks(copy).constData(), text.constData());
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestTextCleaner)
#include "tst_textcleaner.moc"
