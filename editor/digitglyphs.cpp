/*
 * Turns numbers into glyph runs from a per-font table of digit glyphs and advances; set_font must
 * come before run, and width describes the latest run.
 */
#include "editor/digitglyphs.h"

void DigitGlyphs::set_font(const QFont &font)
{
    // Without the validity test, a first font equal to the default-constructed one would never be
    // looked up.
    if (_raw.isValid() && font == _font)
        return;
    _font = font;
    _raw = QRawFont::fromFont(font);
    const QVector<quint32> glyphs = _raw.glyphIndexesForString(QStringLiteral("0123456789"));
    const QVector<QPointF> advances = _raw.advancesForGlyphIndexes(glyphs);
    for (int digit = 0; digit < 10 && digit < glyphs.size(); ++digit) {
        _glyph[digit] = glyphs[digit];
        _advance[digit] = advances.value(digit).x();
    }
    _run = QGlyphRun();
    _run.setRawFont(_raw);
}

const QGlyphRun &DigitGlyphs::run(int number)
{
    char digits[12];
    int count = 0;
    // Lowest digit first: 407 is stored as 7, 0, 4 and read backwards below; zero still yields one
    // digit.
    for (unsigned rest = unsigned(qMax(0, number)); count == 0 || rest > 0; rest /= 10)
        digits[count++] = char(rest % 10);
    _indexes.resize(count);
    _positions.resize(count);
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = digits[count - 1 - i];
        _indexes[i] = _glyph[digit];
        _positions[i] = QPointF(x, 0);
        x += _advance[digit];
    }
    _width = x;
    _run.setGlyphIndexes(_indexes);
    _run.setPositions(_positions);
    // The next call overwrites this same object.
    return _run;
}
