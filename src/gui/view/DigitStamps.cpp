/*
 * Draws the ten digits once as trimmed images and builds numbers from them. Prepare fills the
 * glyph table and line height that Extent and Stamp read, so it has to run before either. Both
 * split the number through DigitsOf, so the measured width matches the stamped one.
 */
#include "view/DigitStamps.h"

#include <QFontMetrics>
#include <QPainter>

namespace vantrel {

namespace {

// Room for glyphs that reach beyond their advance.
constexpr int kOverhang = 2;
// Ten places hold the largest 32-bit number, 4294967295. The same constant counts the glyphs 0 to
// 9 in Prepare, so it must not exceed the size of m_glyphs.
constexpr int kMaxDigits = 10;

// The smallest rectangle holding every pixel that is not fully transparent.
QRect CoveredPixels(const QImage& image)
{
    QRect covered;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0)
                covered |= QRect(x, y, 1, 1);
    }
    return covered;
}

} // namespace

void DigitStamps::Prepare(const QFont& font, QColor colour, qreal ratio)
{
    // m_ratio starts at 0, which no real ratio equals, so the first call draws.
    if (ratio == m_ratio && colour == m_colour && font == m_font)
        return;
    m_font = font;
    m_colour = colour;
    m_ratio = ratio;
    const QFontMetrics metrics(font);
    m_lineHeight = metrics.height();
    for (int d = 0; d < kMaxDigits; ++d) {
        const QChar digit(u'0' + d);
        Glyph& glyph = m_glyphs[static_cast<size_t>(d)];
        glyph.advance = metrics.horizontalAdvance(digit);
        // The image is sized in device pixels, while the painter below works in logical ones
        // because of the ratio set on it.
        QImage image(QSize(glyph.advance + 2 * kOverhang, metrics.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(kOverhang, metrics.ascent(), QString(digit));
        }
        const QRect covered = CoveredPixels(image);
        glyph.image = image.copy(covered);
        glyph.image.setDevicePixelRatio(ratio);
        // Back to logical pixels and without the overhang margin: at ratio 2, covered pixels
        // starting at x = 6 give 3 - 2 = 1.
        glyph.offset = QPoint(qRound(covered.x() / ratio) - kOverhang, qRound(covered.y() / ratio));
    }
}

namespace {

// The digits of `number` from the last, at least `minDigits` of them; their count.
int DigitsOf(int number, int minDigits, std::array<int, kMaxDigits>& digits)
{
    int count = 0;
    // Zeros fill up to minDigits: 7 with minDigits 3 gives 7, 0, 0. The number 0 yields no digit
    // unless minDigits is at least 1.
    for (unsigned rest = static_cast<unsigned>(number); count < kMaxDigits && (rest > 0 || count < minDigits); rest /= 10)
        digits[static_cast<size_t>(count++)] = static_cast<int>(rest % 10);
    return count;
}

} // namespace

QSize DigitStamps::Extent(int number, int minDigits) const
{
    std::array<int, kMaxDigits> digits{};
    const int count = DigitsOf(number, minDigits, digits);
    int width = 0;
    for (int i = 0; i < count; ++i)
        width += m_glyphs[static_cast<size_t>(digits[static_cast<size_t>(i)])].advance;
    return {width, m_lineHeight};
}

void DigitStamps::Stamp(QPainter& painter, QPoint at, int number, int minDigits) const
{
    std::array<int, kMaxDigits> digits{};
    const int count = DigitsOf(number, minDigits, digits);
    int x = at.x();
    // DigitsOf stores the last digit first, so the loop runs backwards to stamp from left to
    // right.
    for (int i = count - 1; i >= 0; --i) {
        const Glyph& glyph = m_glyphs[static_cast<size_t>(digits[static_cast<size_t>(i)])];
        painter.drawImage(QPoint(x, at.y()) + glyph.offset, glyph.image);
        x += glyph.advance;
    }
}

} // namespace vantrel
