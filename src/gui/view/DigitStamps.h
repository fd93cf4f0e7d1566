#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <array>

class QPainter;

namespace vantrel {

// The plot view draws thousands of running numbers per redraw. Laying out each as text costs
// several times more than copying a small image, so every digit is drawn once with the font's
// own anti-aliasing, cut to the pixels it covers, and the numbers are stamped from those images
// digit by digit.
class DigitStamps {
public:
    // Draws the ten digits for this font, colour and device pixel ratio, unless they are ready.
    void Prepare(const QFont& font, QColor colour, qreal ratio);
    // Stamps `number` with at least `minDigits` digits (leading zeros), its top left at `at`.
    void Stamp(QPainter& painter, QPoint at, int number, int minDigits) const;
    // The room the stamp of `number` takes: its advances by the font's line height.
    QSize Extent(int number, int minDigits) const;

private:
    struct Glyph {
        QImage image;
        QPoint offset; // of the covered pixels from the digit's top left, in logical pixels
        int advance = 0;
    };

    std::array<Glyph, 10> m_glyphs;
    int m_lineHeight = 0;
    QFont m_font;
    QColor m_colour;
    qreal m_ratio = 0;
};

} // namespace vantrel
