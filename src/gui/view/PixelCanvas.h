#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

#include <cstddef>

namespace vantrel {

// Draws one-pixel polylines straight into the pixels of an opaque 32-bit image. A page of half a
// million points is mostly segments a few pixels long, where the painter's per-segment set-up
// costs more than the pixels; here a segment costs its pixels.
//
// Each segment covers its first point and stops short of its last, as the window system's line
// drawing does, so a polyline sets every pixel once. Coordinates are in the image's logical
// pixels and may lie anywhere: what falls outside the image is clipped.
class PixelCanvas {
public:
    // The image must be Format_RGB32 or Format_ARGB32_Premultiplied and stay alive and unshared.
    explicit PixelCanvas(QImage& image);

    void Polyline(const QPoint* points, size_t count, QRgb colour);
    void Dot(QPoint p, QRgb colour);
    // A segment drawn in dashes of kDashPixels with gaps of kGapPixels between them.
    void Dashed(QPoint a, QPoint b, QRgb colour);

    static constexpr int kDashPixels = 3;
    static constexpr int kGapPixels = 5;

private:
    QPoint Device(QPoint p) const;
    void Segment(QPoint a, QPoint b, QRgb colour);
    void Run(QPoint a, QPoint b, bool withEnd, QRgb colour);
    void Bresenham(QPoint a, QPoint b, bool withEnd, QRgb colour);
    void DashedRun(QPoint a, QPoint b, bool withEnd, QRgb colour);
    void Set(int x, int y, QRgb colour) { reinterpret_cast<QRgb*>(m_bits + y * m_stride)[x] = colour; }
    bool Inside(QPoint p) const { return p.x() >= 0 && p.x() < m_width && p.y() >= 0 && p.y() < m_height; }

    bool m_dashed = false;
    uchar* m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
    qreal m_ratio;
};

} // namespace vantrel
