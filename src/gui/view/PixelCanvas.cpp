#include "view/PixelCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vantrel {

PixelCanvas::PixelCanvas(QImage& image)
    : m_bits(image.bits()), m_stride(image.bytesPerLine()), m_width(image.width()), m_height(image.height()),
      m_ratio(image.devicePixelRatio())
{
}

QPoint PixelCanvas::Device(QPoint p) const
{
    if (m_ratio == 1.0)
        return p;
    const auto scale = [this](int v) {
        return static_cast<int>(std::clamp(std::round(v * m_ratio), -2147483648.0, 2147483647.0));
    };
    return {scale(p.x()), scale(p.y())};
}

void PixelCanvas::Polyline(const QPoint* points, size_t count, QRgb colour)
{
    if (m_ratio == 1.0) {
        for (size_t i = 1; i < count; ++i)
            Segment(points[i - 1], points[i], colour);
        return;
    }
    for (size_t i = 1; i < count; ++i)
        Segment(Device(points[i - 1]), Device(points[i]), colour);
}

void PixelCanvas::Dot(QPoint p, QRgb colour)
{
    const QPoint d = Device(p);
    if (Inside(d))
        Set(d.x(), d.y(), colour);
}

void PixelCanvas::Dashed(QPoint a, QPoint b, QRgb colour)
{
    m_dashed = true;
    Segment(Device(a), Device(b), colour);
    m_dashed = false;
}

// The pixels left out between dashes are stepped over, not walked: a page's travel moves cross
// the whole picture, and walking each one cost more than the rest of the picture together.
void PixelCanvas::DashedRun(QPoint a, QPoint b, bool withEnd, QRgb colour)
{
    const int64_t dx = int64_t{b.x()} - a.x();
    const int64_t dy = int64_t{b.y()} - a.y();
    const int64_t length = std::max(std::abs(dx), std::abs(dy));
    const int64_t steps = length + (withEnd ? 1 : 0);
    if (length == 0) {
        if (withEnd)
            Set(a.x(), a.y(), colour);
        return;
    }
    // 32.32 fixed point, rounded to the nearest pixel: the ends are inside, so is every step.
    const int64_t stepX = (dx << 32) / length;
    const int64_t stepY = (dy << 32) / length;
    const int64_t x0 = (int64_t{a.x()} << 32) + (int64_t{1} << 31);
    const int64_t y0 = (int64_t{a.y()} << 32) + (int64_t{1} << 31);
    for (int64_t dash = 0; dash < steps; dash += kDashPixels + kGapPixels)
        for (int64_t k = dash; k < std::min(dash + kDashPixels, steps); ++k)
            Set(static_cast<int>((x0 + stepX * k) >> 32), static_cast<int>((y0 + stepY * k) >> 32), colour);
}

// A segment with an end outside the image is first cut to the image (Liang-Barsky, in double
// so that no coordinate difference overflows); a cut end is drawn, a kept end is not.
void PixelCanvas::Segment(QPoint a, QPoint b, QRgb colour)
{
    if (Inside(a) && Inside(b)) {
        Run(a, b, false, colour);
        return;
    }
    const double x0 = a.x();
    const double y0 = a.y();
    const double dx = static_cast<double>(b.x()) - x0;
    const double dy = static_cast<double>(b.y()) - y0;
    double t0 = 0.0;
    double t1 = 1.0;
    const auto clip = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!clip(-dx, x0) || !clip(dx, m_width - 1 - x0) || !clip(-dy, y0) || !clip(dy, m_height - 1 - y0))
        return;
    const QPoint from(static_cast<int>(std::lround(x0 + t0 * dx)), static_cast<int>(std::lround(y0 + t0 * dy)));
    const QPoint to(static_cast<int>(std::lround(x0 + t1 * dx)), static_cast<int>(std::lround(y0 + t1 * dy)));
    if (!Inside(from) || !Inside(to))
        return;
    Run(from, to, t1 < 1.0, colour);
}

void PixelCanvas::Run(QPoint a, QPoint b, bool withEnd, QRgb colour)
{
    if (m_dashed)
        DashedRun(a, b, withEnd, colour);
    else
        Bresenham(a, b, withEnd, colour);
}

void PixelCanvas::Bresenham(QPoint a, QPoint b, bool withEnd, QRgb colour)
{
    const int dx = std::abs(b.x() - a.x());
    const int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    int steps = std::max(dx, -dy) + (withEnd ? 1 : 0);
    int error = dx + dy;
    int x = a.x();
    int y = a.y();
    for (; steps > 0; --steps) {
        Set(x, y, colour);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

} // namespace vantrel
