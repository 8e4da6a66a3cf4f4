#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>
#include <QVector>

// The glyphs of the ten decimal digits in one font, looked up once, so the ruler can
// draw a number without shaping its text again on every row of every repaint.
class DigitGlyphs {
public:
    // Looks the digits up again when the font changed since the last call.
    void set_font(const QFont &font);

    // The glyphs of the decimal form of number, starting at x = 0 on the baseline.
    const QGlyphRun &run(int number);
    // Width of the decimal form of number (sum of the digits' advances).
    qreal width() const { return _width; }

private:
    QFont _font;
    QRawFont _raw;
    quint32 _glyph[10] = {};
    qreal _advance[10] = {};
    QGlyphRun _run;
    QVector<quint32> _indexes;
    QVector<QPointF> _positions;
    qreal _width = 0;
};
