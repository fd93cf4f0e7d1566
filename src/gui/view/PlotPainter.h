#pragma once

#include "model/Page.h"
#include "settings/SetDisp.h"
#include "view/DigitStamps.h"
#include "view/NumberPlaces.h"
#include "view/PlotScene.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QPainter;

namespace vantrel {

class PixelCanvas;

// The grid step in millimetres at a view scale in pixels per plotter unit.
int GridStepMm(double scale);
// The running numbers' font size in pixels at a view scale: they grow and shrink with the zoom.
int NumberPixelSize(double scale);

// A colour as the settings keep it (red in the lowest byte) as Qt takes it.
QColor ToQColor(int32_t colour);

// Draws the plot view into its off-screen image: black background, the display area's frame,
// the millimetre grid with its axis labels, then the page's curves in their tool colours with
// their running numbers and selection. The mapping is the display record's, so drawing and hit
// tests agree to the pixel.
//
// Speed: each curve is mapped once into a buffer kept from one drawing to the next (nothing is
// allocated per point), points that land on the pixel before are dropped, a curve whose mapped
// box lies outside the picture is skipped, and the segments are set straight into the image
// (PixelCanvas); the running numbers are stamped from images of their digits (DigitStamps).
class PlotPainter {
public:
    PlotPainter();

    // `page` null means the list has no pages: the background alone. The image must be
    // Format_RGB32 or Format_ARGB32_Premultiplied.
    void DrawAll(QImage& image, const CSetDisp& display, const COnePage* page, bool showSequence);
    // The same with what the scene adds.
    void DrawAll(QImage& image, const CSetDisp& display, const COnePage* page, bool showSequence,
                 const PlotScene& scene);

private:
    void DrawFrame(QPainter& painter, const CSetDisp& display, const PlotScene& scene);
    void DrawAxisLabels(QPainter& painter, QSize size, const CSetDisp& display, const PlotScene& scene, int step);
    void DrawGridLines(QPainter& painter, const CSetDisp& display, const PlotScene& scene, int step);
    void DrawPage(QPainter& painter, PixelCanvas& canvas, QSize size, const CSetDisp& display, const COnePage& page,
                  bool showSequence, const ToolMaps& maps);
    void DrawCurve(QPainter& painter, PixelCanvas& canvas, const QRect& visible, const CSetDisp& display,
                   const ViewMap& map, const CCurve& curve);
    void DrawSelection(QPainter& painter, size_t count);
    void DrawStartArrow(QPainter& painter, const ViewMap& map, const CCurve& curve);
    void DrawRunningNumber(QPainter& painter, QSize size, const ViewMap& map, const CCurve& curve, int number);
    void DrawOutOfTable(QPainter& painter, const COnePage& page, const ToolMaps& maps);
    // The knife path from its first point to its last in the colour of its order, travel dashed.
    void DrawKnifePath(PixelCanvas& canvas, const KnifePath& path, const ViewMap& map);
    // The part already cut, up to the head's place on the path.
    void DrawCutPart(PixelCanvas& canvas, const KnifePath& path, const ViewMap& map, size_t reached, Point position);
    void DrawMarker(QPainter& painter, QPoint at, QColor fill);
    void DrawHeadCross(QPainter& painter, QPoint at);
    // Maps points [first, last) of the path into m_points, the path's start (0, 0) before its first
    // point when first is 0, dropping points on the pixel before; the count kept.
    size_t MapPath(const KnifePath& path, const ViewMap& map, size_t first, size_t last);

    std::vector<QPoint> m_points;
    std::vector<QRect> m_squares;
    QFont m_labelFont;
    QFont m_numberFont;
    DigitStamps m_numbers;
    NumberPlaces m_places;
};

} // namespace vantrel
