#include "view/PlotPainter.h"

#include "model/Geometry.h"
#include "view/PixelCanvas.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

constexpr int32_t kLabelColour = RgbColor(0, 255, 0);
constexpr int32_t kGridColour = RgbColor(20, 60, 60);
constexpr int32_t kNumberColour = RgbColor(160, 222, 150);
constexpr int32_t kArrowFillColour = RgbColor(255, 255, 255);

// Left and bottom: x = 0 and y = 0 of the mapping; the frame stands this far outside the area.
constexpr int kFrameMargin = 4;

// Grid steps (mm), chosen by the first scale bound the view scale stays below.
struct GridStep {
    double scaleBelow;
    int stepMm;
};
constexpr std::array<GridStep, 5> kGridSteps = {{{0.005, 200}, {0.01, 100}, {0.02, 50}, {0.05, 20}, {0.1, 10}}};
constexpr int kFinestGridStepMm = 5;
// The display settings accept up to 10000 mm: at the finest step that is 2000 grid lines. A
// larger size from a hand-edited setting.ini gets no more lines than that.
constexpr int kMaxGridLines = 10000 / kFinestGridStepMm;

// Axis labels: the value's text with its top left this far from the grid point.
constexpr QPoint kYLabelOffset{-36, -8};
constexpr QPoint kXLabelOffset{-12, 6};
constexpr int kLabelPixelSize = 12;
// Labels further than this outside the picture cannot reach into it.
constexpr int kTextReach = 64;

constexpr const char* kNumberFontFamily = "Arial";
// The running numbers are as tall as this many millimetres of the page, within bounds that keep
// them readable zoomed out and modest zoomed in.
constexpr double kNumberHeightMm = 12.0;
constexpr int kMinNumberPixels = 10;
constexpr int kMaxNumberPixels = 48;
constexpr int kNumberMinDigits = 2;

// The knife path's curves run from cyan (the first cut) to magenta (the last); travel is dashed
// in grey. The part already cut is white, the head and the tool a ringed dot.
constexpr int32_t kTravelColour = RgbColor(128, 128, 128);
constexpr int32_t kCutPartColour = RgbColor(255, 255, 255);
constexpr int32_t kOutOfTableColour = RgbColor(255, 0, 0);
constexpr int kOutOfTableMargin = 3;
constexpr int kMarkerRadius = 6;
constexpr int32_t kTableHeadColour = RgbColor(255, 160, 0);
constexpr int kHeadCrossHalf = 14;

QRgb PathShade(size_t curve, size_t curves)
{
    const int red = curves > 1 ? static_cast<int>(curve * 255 / (curves - 1)) : 0;
    return qRgb(red, 255 - red, 255);
}

// Curves of the path before point `end`: each begins with a move.
size_t CurvesBefore(const KnifePath& path, size_t end)
{
    return static_cast<size_t>(std::count_if(path.points.begin(), path.points.begin() + static_cast<std::ptrdiff_t>(end),
                                             [](const PlotPoint& p) { return p.tag == kTagMove; }));
}

constexpr int kSquareHalf = 3;
constexpr double kArrowLength = 15.0;
constexpr double kArrowHalfWidth = 6.0;
constexpr double kArrowHalfAngle = 1.570796326795;
// Squares and arrows reach this far beyond the curve's points.
constexpr int kSelectionReach = 16;

// World coordinates of the grid and the frame, which may lie beyond int32 for a huge display size.
Point WorldPoint(int64_t x, int64_t y)
{
    return {SaturatingAdd(0, x), SaturatingAdd(0, y)};
}

// Far enough outside any picture, near enough for the painter's fixed-point arithmetic.
constexpr int kFar = 1 << 24;

int ClampFar(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, -kFar, kFar));
}

QPoint ToQPoint(Point p)
{
    return {p.x, p.y};
}

QPoint Screen(const ViewMap& map, int64_t x, int64_t y)
{
    return ToQPoint(map.MapToScreen(WorldPoint(x, y)));
}

// Grid lines are axis-parallel: clamping their ends far outside the picture changes no pixel.
QPoint Clamped(QPoint p)
{
    return {ClampFar(p.x()), ClampFar(p.y())};
}

QPen CosmeticPen(int32_t colour, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(ToQColor(colour), 0, style);
    pen.setCosmetic(true);
    return pen;
}

int32_t CurveColour(const CSetDisp& display, const CCurve& curve)
{
    if (IsPenGroup(curve.m_nKind))
        return display.PenColor;
    return IsHalfCutTool(curve.m_nKind) ? display.HcColor : display.FcColor;
}

} // namespace

int GridStepMm(double scale)
{
    for (const GridStep& step : kGridSteps)
        if (scale < step.scaleBelow)
            return step.stepMm;
    return kFinestGridStepMm;
}

QColor ToQColor(int32_t colour)
{
    const auto c = static_cast<uint32_t>(colour);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF));
}

PlotPainter::PlotPainter() : m_labelFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)), m_numberFont(kNumberFontFamily)
{
    m_labelFont.setPixelSize(kLabelPixelSize);
}

PlotScene PlotScene::Plain(const CSetDisp& display)
{
    PlotScene scene;
    scene.areaWidthMm = display.DispSizeX;
    scene.areaHeightMm = display.DispSizeY;
    scene.page = ToolMaps::Same(display.View);
    return scene;
}

void PlotPainter::DrawAll(QImage& image, const CSetDisp& display, const COnePage* page, bool showSequence)
{
    DrawAll(image, display, page, showSequence, PlotScene::Plain(display));
}

// The canvas takes the image's memory before the painter starts; both then draw into it in
// turn, each call finished before the next begins. With no page the picture stays black, unless
// the head is to be shown on the table: the table is drawn for it, empty.
void PlotPainter::DrawAll(QImage& image, const CSetDisp& display, const COnePage* page, bool showSequence,
                          const PlotScene& scene)
{
    PixelCanvas canvas(image);
    QPainter painter(&image);
    const QSize size = image.deviceIndependentSize().toSize();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    if (page == nullptr && !scene.showTableHead)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    DrawFrame(painter, display, scene);
    const int step = GridStepMm(display.View.scale);
    DrawAxisLabels(painter, size, display, scene, step);
    DrawGridLines(painter, display, scene, step);
    if (page == nullptr) {
        DrawHeadCross(painter, ToQPoint(display.View.MapToScreen(scene.tableHead)));
        return;
    }
    DrawPage(painter, canvas, size, display, *page, showSequence, scene.page);
    if (scene.pageDoesNotFit)
        DrawOutOfTable(painter, *page, scene.page);
    if (scene.knifePath != nullptr)
        DrawKnifePath(canvas, *scene.knifePath, scene.pathMap);
    if (scene.jobPath != nullptr)
        DrawCutPart(canvas, *scene.jobPath, scene.jobMap, scene.jobReached, scene.jobPosition);
    if (scene.knifePath != nullptr && scene.showTool) {
        const KnifePath& path = *scene.knifePath;
        const size_t curve = CurvesBefore(path, std::min(scene.tool.reached + 1, path.points.size()));
        DrawMarker(painter, ToQPoint(scene.pathMap.MapToScreen(scene.tool.position)),
                   QColor::fromRgb(PathShade(curve > 0 ? curve - 1 : 0, CurvesBefore(path, path.points.size()))));
    }
    if (scene.jobPath != nullptr && scene.showHead)
        DrawMarker(painter, ToQPoint(scene.jobMap.MapToScreen(scene.jobPosition)), ToQColor(kCutPartColour));
    if (scene.showTableHead)
        DrawHeadCross(painter, ToQPoint(display.View.MapToScreen(scene.tableHead)));
}

// Cross hairs with a ring, apart from the markers of the cut and the preview.
void PlotPainter::DrawHeadCross(QPainter& painter, QPoint at)
{
    if (std::abs(at.x()) > kFar || std::abs(at.y()) > kFar)
        return;
    painter.setPen(CosmeticPen(kTableHeadColour));
    painter.drawLine(at - QPoint(kHeadCrossHalf, 0), at + QPoint(kHeadCrossHalf, 0));
    painter.drawLine(at - QPoint(0, kHeadCrossHalf), at + QPoint(0, kHeadCrossHalf));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawEllipse(at, kMarkerRadius, kMarkerRadius);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void PlotPainter::DrawFrame(QPainter& painter, const CSetDisp& display, const PlotScene& scene)
{
    const QPoint a = Screen(display.View, 0, 0);
    const QPoint b = Screen(display.View, int64_t{scene.areaWidthMm} * kUnitsPerMm,
                            int64_t{scene.areaHeightMm} * kUnitsPerMm);
    // The outline covers its left and top edges and stops one pixel short of the right and
    // bottom ones, as the window system's rectangles do. Its edges are clamped into a range
    // where the painter's arithmetic is safe; that moves only edges far outside the picture.
    const int left = ClampFar(int64_t{std::min(a.x(), b.x())} - kFrameMargin);
    const int right = ClampFar(int64_t{std::max(a.x(), b.x())} + kFrameMargin);
    const int top = ClampFar(int64_t{std::min(a.y(), b.y())} - kFrameMargin);
    const int bottom = ClampFar(int64_t{std::max(a.y(), b.y())} + kFrameMargin);
    painter.setPen(CosmeticPen(display.FRColor));
    painter.drawRect(QRect(left, top, right - 1 - left, bottom - 1 - top));
}

void PlotPainter::DrawAxisLabels(QPainter& painter, QSize size, const CSetDisp& display, const PlotScene& scene,
                                 int step)
{
    painter.setFont(m_labelFont);
    painter.setPen(CosmeticPen(kLabelColour));
    const int ascent = painter.fontMetrics().ascent();
    const QRect reach = QRect(QPoint(0, 0), size).adjusted(-kTextReach, -kTextReach, kTextReach, kTextReach);
    const auto label = [&](QPoint at, int valueMm) {
        if (reach.contains(at))
            painter.drawText(at.x(), at.y() + ascent, QString::asprintf("%03d", valueMm));
    };
    const int ny = std::min(scene.areaHeightMm / step, kMaxGridLines);
    for (int k = 0; k <= ny; ++k)
        label(Screen(display.View, 0, int64_t{k} * step * kUnitsPerMm) + kYLabelOffset, k * step);
    const int nx = std::min(scene.areaWidthMm / step, kMaxGridLines);
    for (int k = 0; k <= nx / 2; ++k)
        label(Screen(display.View, int64_t{k} * step * 2 * kUnitsPerMm, 0) + kXLabelOffset, 2 * k * step);
}

// The lines at 0 and at the far edges are left to the frame.
void PlotPainter::DrawGridLines(QPainter& painter, const CSetDisp& display, const PlotScene& scene, int step)
{
    painter.setPen(CosmeticPen(kGridColour));
    const int64_t width = int64_t{scene.areaWidthMm} * kUnitsPerMm;
    const int64_t height = int64_t{scene.areaHeightMm} * kUnitsPerMm;
    const int ny = std::min(scene.areaHeightMm / step, kMaxGridLines);
    for (int k = 1; k < ny; ++k) {
        const int64_t y = int64_t{k} * step * kUnitsPerMm;
        painter.drawLine(Clamped(Screen(display.View, 0, y)), Clamped(Screen(display.View, width, y)));
    }
    const int nx = std::min(scene.areaWidthMm / step, kMaxGridLines);
    for (int k = 1; k < nx; ++k) {
        const int64_t x = int64_t{k} * step * kUnitsPerMm;
        painter.drawLine(Clamped(Screen(display.View, x, 0)), Clamped(Screen(display.View, x, height)));
    }
}

int NumberPixelSize(double scale)
{
    const double pixels = kNumberHeightMm * kUnitsPerMm * scale;
    if (!(pixels > kMinNumberPixels))
        return kMinNumberPixels;
    return pixels < kMaxNumberPixels ? static_cast<int>(std::lround(pixels)) : kMaxNumberPixels;
}

// The running numbers count the cut curves in page order from 01, drawn or not; a number that
// would cover one drawn before is left out.
void PlotPainter::DrawPage(QPainter& painter, PixelCanvas& canvas, QSize size, const CSetDisp& display,
                           const COnePage& page, bool showSequence, const ToolMaps& maps)
{
    m_numberFont.setPixelSize(NumberPixelSize(display.View.scale));
    m_numbers.Prepare(m_numberFont, ToQColor(kNumberColour), painter.device()->devicePixelRatioF());
    m_places.Reset(QRect(QPoint(-kTextReach, -kTextReach), size + QSize(kTextReach, kTextReach)),
                   m_numbers.Extent(static_cast<int>(std::min<size_t>(page.m_Curves.size(), INT32_MAX)), kNumberMinDigits));
    const QRect visible = QRect(QPoint(0, 0), size).adjusted(-kSelectionReach, -kSelectionReach,
                                                             kSelectionReach, kSelectionReach);
    int number = 1;
    for (const CCurve& curve : page.m_Curves) {
        const ViewMap& map = maps.For(curve.m_nKind);
        DrawCurve(painter, canvas, visible, display, map, curve);
        if (showSequence && IsCutGroup(curve.m_nKind)) {
            DrawRunningNumber(painter, size, map, curve, number);
            ++number;
        }
    }
}

// Consecutive points that land on the same pixel are drawn once: a dense curve costs what its
// picture costs, not what its point count does. A curve that shrinks to one pixel is a dot.
void PlotPainter::DrawCurve(QPainter& painter, PixelCanvas& canvas, const QRect& visible, const CSetDisp& display,
                            const ViewMap& map, const CCurve& curve)
{
    const std::vector<Point>& points = curve.m_pPoints;
    if (points.empty())
        return;
    m_points.resize(points.size());
    size_t count = 0;
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int top = left;
    int bottom = right;
    for (const Point p : points) {
        const Point q = map.MapToScreen(p);
        const QPoint screen(q.x, q.y);
        if (count > 0 && m_points[count - 1] == screen)
            continue;
        m_points[count++] = screen;
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    if (right < visible.left() || left > visible.right() || bottom < visible.top() || top > visible.bottom())
        return;

    const int32_t colour = CurveColour(display, curve);
    const QRgb rgb = ToQColor(colour).rgb();
    if (count > 1)
        canvas.Polyline(m_points.data(), count, rgb);
    else if (points.size() > 1)
        canvas.Dot(m_points[0], rgb);
    if (curve.m_bSelected) {
        painter.setPen(CosmeticPen(colour));
        DrawSelection(painter, count);
        if (IsCutGroup(curve.m_nKind) && points.size() >= 2)
            DrawStartArrow(painter, map, curve);
    }
}

// A square around every vertex; vertices on the same pixel share theirs.
void PlotPainter::DrawSelection(QPainter& painter, size_t count)
{
    m_squares.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_squares[i] = QRect(m_points[i].x() - kSquareHalf, m_points[i].y() - kSquareHalf, 2 * kSquareHalf - 1,
                             2 * kSquareHalf - 1);
    painter.drawRects(m_squares.data(), static_cast<int>(count));
}

// The arrow's base is centred on the start point and its tip points along the first segment as
// seen on the screen, whose y axis points down.
void PlotPainter::DrawStartArrow(QPainter& painter, const ViewMap& map, const CCurve& curve)
{
    const Point p0 = curve.m_pPoints[0];
    const Point p1 = curve.m_pPoints[1];
    const double theta = std::atan2(static_cast<double>(int64_t{p0.y} - p1.y), static_cast<double>(int64_t{p1.x} - p0.x));
    const Point q = map.MapToScreen(p0);
    const auto corner = [&](double length, double angle) {
        return QPoint(TruncToInt(q.x + length * std::cos(angle)), TruncToInt(q.y + length * std::sin(angle)));
    };
    const std::array<QPoint, 3> triangle = {corner(kArrowLength, theta),
                                            corner(kArrowHalfWidth, theta + kArrowHalfAngle),
                                            corner(kArrowHalfWidth, theta - kArrowHalfAngle)};
    painter.setBrush(ToQColor(kArrowFillColour));
    painter.drawPolygon(triangle.data(), static_cast<int>(triangle.size()));
    painter.setBrush(Qt::NoBrush);
}

void PlotPainter::DrawRunningNumber(QPainter& painter, QSize size, const ViewMap& map, const CCurve& curve, int number)
{
    const int64_t cx = (int64_t{curve.m_nMinX} + curve.m_nMaxX) / 2;
    const int64_t cy = (int64_t{curve.m_nMinY} + curve.m_nMaxY) / 2;
    const QPoint at = Screen(map, cx, cy);
    if (!QRect(QPoint(0, 0), size).adjusted(-kTextReach, -kTextReach, 0, 0).contains(at) ||
        !m_places.Take(QRect(at, m_numbers.Extent(number, kNumberMinDigits))))
        return;
    m_numbers.Stamp(painter, at, number, kNumberMinDigits);
}

// The page's box where its pen curves lie, a few pixels out.
void PlotPainter::DrawOutOfTable(QPainter& painter, const COnePage& page, const ToolMaps& maps)
{
    const QPoint a = ToQPoint(maps.pen.MapToScreen({page.m_nMinX, page.m_nMinY}));
    const QPoint b = ToQPoint(maps.pen.MapToScreen({page.m_nMaxX, page.m_nMaxY}));
    const QRect box = QRect(Clamped(a), Clamped(b)).normalized().adjusted(-kOutOfTableMargin, -kOutOfTableMargin,
                                                                         kOutOfTableMargin, kOutOfTableMargin);
    painter.setPen(CosmeticPen(kOutOfTableColour));
    painter.drawRect(box);
}

size_t PlotPainter::MapPath(const KnifePath& path, const ViewMap& map, size_t first, size_t last)
{
    m_points.resize(last - first + 1);
    size_t count = 0;
    const auto add = [&](Point p) {
        const Point q = map.MapToScreen(p);
        const QPoint screen(q.x, q.y);
        if (count == 0 || m_points[count - 1] != screen)
            m_points[count++] = screen;
    };
    if (first == 0)
        add({});
    else
        add({path.points[first - 1].x, path.points[first - 1].y});
    for (size_t i = first; i < last; ++i)
        add({path.points[i].x, path.points[i].y});
    return count;
}

// Each curve goes out as one polyline in its shade; each travel move is a dashed segment.
void PlotPainter::DrawKnifePath(PixelCanvas& canvas, const KnifePath& path, const ViewMap& map)
{
    const size_t n = path.points.size();
    const size_t curves = CurvesBefore(path, n);
    const QRgb travel = ToQColor(kTravelColour).rgb();
    size_t curve = 0;
    size_t i = 0;
    while (i < n) {
        if (path.points[i].tag == kTagMove) {
            const Point from = i == 0 ? Point{} : Point{path.points[i - 1].x, path.points[i - 1].y};
            canvas.Dashed(ToQPoint(map.MapToScreen(from)), ToQPoint(map.MapToScreen({path.points[i].x, path.points[i].y})),
                          travel);
            ++i;
            ++curve;
            continue;
        }
        size_t end = i + 1;
        while (end < n && path.points[end].tag != kTagMove)
            ++end;
        const size_t count = MapPath(path, map, i, end);
        canvas.Polyline(m_points.data(), count, PathShade(curve > 0 ? curve - 1 : 0, curves));
        i = end;
    }
}

void PlotPainter::DrawCutPart(PixelCanvas& canvas, const KnifePath& path, const ViewMap& map, size_t reached,
                              Point position)
{
    const size_t last = std::min(reached, path.points.size());
    size_t count = MapPath(path, map, 0, last);
    const Point q = map.MapToScreen(position);
    m_points.resize(count + 1);
    m_points[count++] = QPoint(q.x, q.y);
    canvas.Polyline(m_points.data(), count, ToQColor(kCutPartColour).rgb());
}

void PlotPainter::DrawMarker(QPainter& painter, QPoint at, QColor fill)
{
    if (std::abs(at.x()) > kFar || std::abs(at.y()) > kFar)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(fill);
    painter.drawEllipse(at, kMarkerRadius, kMarkerRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace vantrel
