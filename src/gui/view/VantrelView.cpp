#include "view/VantrelView.h"

#include "doc/VantrelDoc.h"
#include "job/PointList.h"
#include "settings/Settings.h"
#include "view/BackgroundPlans.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace vantrel {

namespace {

constexpr double kZoomInFactor = 1.25;
constexpr double kZoomOutFactor = 0.8;
// Zoom has no practical limit; these bounds only keep the scale a positive finite number.
constexpr double kMinScale = 1e-12;
constexpr double kMaxScale = 1e12;

// Fitting: x = 0 lands 40 pixels from the left edge, y = 0 30 pixels above the bottom edge, with
// 40 pixels of width and 80 of height kept free around the display area.
constexpr int32_t kFitOffsetX = -20;
constexpr int kFitSpareWidth = 40;
constexpr int kFitSpareHeight = 80;

// A left drag no larger than this in both directions is a click.
constexpr int kClickTolerance = 10;
// Following the head, the view pans once the head comes this close to an edge.
constexpr int kFollowMargin = 40;
// A right button released closer than this to where it went down opens the context menu.
constexpr int kMenuMoveLimit = 2;

// The knife path of a page shown before the machine's parameters are known: 40 pulses per mm,
// exact calibration, square, no knife offsets.
MachinePara UnknownMachine()
{
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.xOutputPerMetre = para.yOutputPerMetre = 10000;
    para.squareness = 100;
    return para;
}

// Scale that fits `sizeMm` into `pixels`; a display size below 1 mm counts as 1 mm.
double FitScale(int pixels, int32_t sizeMm)
{
    return static_cast<double>(pixels) / (static_cast<double>(std::max(sizeMm, 1)) * kUnitsPerMm);
}

} // namespace

CVantrelView::CVantrelView(CVantrelDoc& doc, const CSettings& settings, CSetDisp& display, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_settings(settings), m_display(display), m_menu(this)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    CreateCommands();
}

const COnePage* CVantrelView::CurrentPage()
{
    if (m_doc.Pages().empty()) {
        m_nCurPage = 0;
        return nullptr;
    }
    if (static_cast<size_t>(m_nCurPage) >= m_doc.Pages().size())
        m_nCurPage = 0;
    return &m_doc.Pages()[static_cast<size_t>(m_nCurPage)];
}

void CVantrelView::ShowPage(int index)
{
    const bool valid = index >= 0 && static_cast<size_t>(index) < m_doc.Pages().size();
    m_nCurPage = valid ? index : 0;
    FitToWindow();
    Redraw();
}

void CVantrelView::FitToWindow()
{
    const int w = width();
    const int h = height();
    m_display.ViewWidth = w;
    m_display.View.height = h;
    m_display.View.offsetX = kFitOffsetX;
    m_display.View.offsetY = 0;
    const auto [areaWidth, areaHeight] = AreaMm();
    const double scale = std::min(FitScale(w - kFitSpareWidth, areaWidth), FitScale(h - kFitSpareHeight, areaHeight));
    // A window smaller than the margins keeps the last scale rather than turn the page over.
    if (scale > 0)
        m_display.View.scale = scale;
}

void CVantrelView::Redraw()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (pixels.isEmpty())
        return;
    if (m_image.size() != pixels)
        m_image = QImage(pixels, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    const COnePage* page = CurrentPage();
    m_painter.DrawAll(m_image, m_display, page, m_settings.DisplaySequence != 0, MakeScene(page));
    update();
    // A zoom by key moves the table under a cursor that stands still.
    if (underMouse())
        TellCursor(mapFromGlobal(QCursor::pos()));
}

void CVantrelView::ZoomAt(QPoint pt, double factor)
{
    ViewMap& map = m_display.View;
    const Point p = map.MapToWorld({pt.x(), pt.y()});
    map.scale = std::clamp(map.scale * factor, kMinScale, kMaxScale);
    const Point q = map.MapToScreen(p);
    map.offsetX = SaturatingAdd(map.offsetX, int64_t{q.x} - pt.x());
    map.offsetY = SaturatingAdd(map.offsetY, int64_t{q.y} - pt.y());
    Redraw();
}

// A box narrower than this many pixels' worth is widened, so that a line or a dot gets a scale.
constexpr int kZoomMarginPixels = 30;
constexpr int64_t kSmallestBoxUnits = kUnitsPerMm;

void CVantrelView::ZoomToBox(int64_t left, int64_t bottom, int64_t right, int64_t top)
{
    const double width = static_cast<double>(std::max(right - left, kSmallestBoxUnits));
    const double height = static_cast<double>(std::max(top - bottom, kSmallestBoxUnits));
    const double scale = std::min((this->width() - 2.0 * kZoomMarginPixels) / width,
                                  (this->height() - 2.0 * kZoomMarginPixels) / height);
    if (!(scale > 0))
        return;
    ViewMap& map = m_display.View;
    map.scale = std::clamp(scale, kMinScale, kMaxScale);
    map.offsetX = 0;
    map.offsetY = 0;
    const int64_t cx = (left + right) / 2;
    const int64_t cy = (bottom + top) / 2;
    const Point centre = map.MapToScreen({static_cast<int32_t>(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX)),
                                          static_cast<int32_t>(std::clamp<int64_t>(cy, INT32_MIN, INT32_MAX))});
    map.offsetX = SaturatingAdd(0, int64_t{centre.x} - rect().center().x());
    map.offsetY = SaturatingAdd(0, int64_t{centre.y} - rect().center().y());
    Redraw();
}

// The page's box, moved to where each tool's curves are drawn.
void CVantrelView::ZoomToPage()
{
    const COnePage* page = CurrentPage();
    if (page == nullptr || page->m_Curves.empty())
        return;
    const Point shift = m_display.ShowPlacement != 0 ? CurrentPlacement().ShiftFor(kKindPen) : Point{};
    ZoomToBox(int64_t{page->m_nMinX} + shift.x, int64_t{page->m_nMinY} + shift.y, int64_t{page->m_nMaxX} + shift.x,
              int64_t{page->m_nMaxY} + shift.y);
}

// The selected curves' boxes together, each where its tool's curves are drawn.
void CVantrelView::ZoomToSelection()
{
    const COnePage* page = CurrentPage();
    if (page == nullptr)
        return;
    const Placement placement = CurrentPlacement();
    int64_t left = INT64_MAX;
    int64_t bottom = INT64_MAX;
    int64_t right = INT64_MIN;
    int64_t top = INT64_MIN;
    for (const CCurve& curve : page->m_Curves) {
        if (!curve.m_bSelected || curve.m_pPoints.empty())
            continue;
        const Point shift = m_display.ShowPlacement != 0 ? placement.ShiftFor(curve.m_nKind) : Point{};
        left = std::min(left, int64_t{curve.m_nMinX} + shift.x);
        bottom = std::min(bottom, int64_t{curve.m_nMinY} + shift.y);
        right = std::max(right, int64_t{curve.m_nMaxX} + shift.x);
        top = std::max(top, int64_t{curve.m_nMaxY} + shift.y);
    }
    if (left <= right)
        ZoomToBox(left, bottom, right, top);
}

void CVantrelView::OnZoomIn()
{
    ZoomAt(rect().center(), kZoomInFactor);
}

void CVantrelView::OnZoomOut()
{
    ZoomAt(rect().center(), kZoomOutFactor);
}

void CVantrelView::Pan(QPoint to)
{
    ViewMap& map = m_display.View;
    map.offsetX = SaturatingAdd(map.offsetX, int64_t{m_ptLast.x()} - to.x());
    map.offsetY = SaturatingAdd(map.offsetY, int64_t{m_ptLast.y()} - to.y());
    Redraw();
}

// The rubber band inverts the pixels under its dotted outline, so it shows on any colour.
void CVantrelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, m_image);
    if (!m_bLeftDown)
        return;
    QPen band(Qt::white, 0, Qt::DotLine);
    band.setCosmetic(true);
    painter.setPen(band);
    painter.setBrush(Qt::NoBrush);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawRect(QRect(m_ptLeftDown, m_ptLast).normalized());
}

void CVantrelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitToWindow();
    Redraw();
}

void CVantrelView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_ptLeftDown = m_ptLast = pos;
        m_bLeftDown = true;
    } else if (event->button() == Qt::RightButton) {
        m_bRightDown = true;
        m_ptRightDown = m_ptLast = pos;
    }
}

void CVantrelView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_bRightDown)
        Pan(pos);
    m_ptLast = pos;
    if (m_bLeftDown)
        update();
    TellCursor(pos);
}

void CVantrelView::TellCursor(QPoint pos)
{
    const Point world = m_display.View.MapToWorld({pos.x(), pos.y()});
    emit CursorMoved(true, static_cast<double>(world.x) / kUnitsPerMm, static_cast<double>(world.y) / kUnitsPerMm);
}

void CVantrelView::leaveEvent(QEvent* event)
{
    emit CursorMoved(false, 0.0, 0.0);
    QWidget::leaveEvent(event);
}

void CVantrelView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_bLeftDown) {
        SelectOnRelease(pos, event->modifiers());
        m_bLeftDown = false;
        Redraw();
    } else if (event->button() == Qt::RightButton && m_bRightDown) {
        m_bRightDown = false;
        if (std::abs(pos.x() - m_ptRightDown.x()) < kMenuMoveLimit && std::abs(pos.y() - m_ptRightDown.y()) < kMenuMoveLimit)
            m_menu.popup(mapToGlobal(pos));
    }
}

// A plain click or drag starts a new selection, Ctrl or Shift adds to it. A click toggles the
// first curve under the cursor; a rectangle dragged to the right also catches the curves that
// cross its edges, one dragged to the left only those wholly inside.
void CVantrelView::SelectOnRelease(QPoint release, Qt::KeyboardModifiers modifiers)
{
    if (CurrentPage() == nullptr)
        return;
    const auto page = static_cast<size_t>(m_nCurPage);
    const int left = std::min(m_ptLeftDown.x(), release.x());
    const int right = std::max(m_ptLeftDown.x(), release.x());
    const int top = std::min(m_ptLeftDown.y(), release.y());
    const int bottom = std::max(m_ptLeftDown.y(), release.y());
    if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        m_doc.ClearSelection(page);
    if (right - left <= kClickTolerance && bottom - top <= kClickTolerance)
        m_doc.ToggleCurveAt(page, PageMaps(), {release.x(), release.y()});
    else
        m_doc.SelectInRect(page, PageMaps(), ScreenRect{left, top, right, bottom}, m_ptLeftDown.x() < release.x());
}

void CVantrelView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    ZoomAt(event->position().toPoint(), delta > 0 ? kZoomInFactor : kZoomOutFactor);
}

void CVantrelView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat())
        OnDeleteSelected();
    QWidget::keyReleaseEvent(event);
}

// The menu opens on the release of a right click that did not pan, not on the press.
void CVantrelView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void CVantrelView::SetMachine(const MachinePara& para, bool paraLoaded, HeadPosition start)
{
    if (para == m_para && paraLoaded == m_paraLoaded && start == m_start)
        return;
    m_para = para;
    m_paraLoaded = paraLoaded;
    m_start = start;
    if (m_display.ShowPlacement != 0 || m_display.ShowKnifePath != 0)
        ViewChoicesChanged();
}

void CVantrelView::SetHead(HeadPosition head, bool known)
{
    if (head == m_head && known == m_headKnown)
        return;
    m_head = head;
    m_headKnown = known;
    if (m_display.ShowPlacement != 0)
        Redraw();
}

void CVantrelView::ViewChoicesChanged()
{
    FitToWindow();
    Redraw();
}

void CVantrelView::SetToolPoint(size_t reached)
{
    m_toolPoint = reached;
    if (m_display.ShowKnifePath != 0)
        Redraw();
}

void CVantrelView::SetCutProgress(const CutProgress& progress)
{
    if (progress == m_cut)
        return;
    m_cut = progress;
    if (m_display.ShowProgress == 0)
        return;
    KeepHeadInSight();
    Redraw();
}

// Zoomed in on the page being cut, the view pans to put the head back in its middle once it
// comes within a margin of the edge or leaves the view.
void CVantrelView::KeepHeadInSight()
{
    if (m_display.FollowWork == 0 || m_cut.path == nullptr || !std::cmp_equal(m_nCurPage, m_cut.page))
        return;
    const Point at = JobMap().MapToScreen(m_cut.position);
    const QRect inner = rect().adjusted(kFollowMargin, kFollowMargin, -kFollowMargin, -kFollowMargin);
    if (inner.isEmpty() || inner.contains(at.x, at.y))
        return;
    ViewMap& map = m_display.View;
    map.offsetX = SaturatingAdd(map.offsetX, int64_t{at.x} - rect().center().x());
    map.offsetY = SaturatingAdd(map.offsetY, int64_t{at.y} - rect().center().y());
}

// Where the page being cut is drawn: from its start point on the table, or where the page lies.
ViewMap CVantrelView::JobMap() const
{
    const Placement placement = CurrentPlacement();
    if (m_display.ShowPlacement == 0)
        return m_display.View.Shifted(Point{0, -placement.margin});
    return m_display.View.Shifted(Point{PulsesToUnits(m_cut.start.x, m_para.xPulsesPerMm),
                                        PulsesToUnits(m_cut.start.y, m_para.yPulsesPerMm)});
}

Placement CVantrelView::CurrentPlacement() const
{
    return PlacementOf(m_para, m_paraLoaded, m_start, m_settings.YStartPlotPos, m_display.DispSizeX, m_display.DispSizeY);
}

std::pair<int32_t, int32_t> CVantrelView::AreaMm() const
{
    if (m_display.ShowPlacement == 0)
        return {m_display.DispSizeX, m_display.DispSizeY};
    const Placement placement = CurrentPlacement();
    return {placement.tableWidthMm, placement.tableHeightMm};
}

ToolMaps CVantrelView::PageMaps() const
{
    const ViewMap& map = m_display.View;
    if (m_display.ShowPlacement == 0)
        return ToolMaps::Same(map);
    const Placement placement = CurrentPlacement();
    return {map.Shifted(placement.ShiftFor(kKindPen)), map.Shifted(placement.ShiftFor(kKindHalfCut)),
            map.Shifted(placement.ShiftFor(kKindFullCut))};
}

// The knife path lies over the page: placed, from the start point; otherwise taken back down by
// the margin the preparation raised it by, so that it covers the page where the page is drawn.
PlotScene CVantrelView::MakeScene(const COnePage* page)
{
    PlotScene scene = PlotScene::Plain(m_display);
    const Placement placement = CurrentPlacement();
    const bool placed = m_display.ShowPlacement != 0;
    if (placed) {
        scene.areaWidthMm = placement.tableWidthMm;
        scene.areaHeightMm = placement.tableHeightMm;
        scene.page = PageMaps();
    }
    scene.pageDoesNotFit = page != nullptr && page->m_queue.mark.outcome == PageOutcome::Refused;
    scene.showTableHead = placed && m_headKnown && m_paraLoaded;
    scene.tableHead = {PulsesToUnits(m_head.x, m_para.xPulsesPerMm), PulsesToUnits(m_head.y, m_para.yPulsesPerMm)};
    const Point pathShift = placed ? placement.PreparedShift() : Point{0, -placement.margin};
    if (page == nullptr)
        ForgetKnifePath();
    if (page != nullptr && m_display.ShowKnifePath != 0) {
        UpdateKnifePath(*page);
        scene.knifePath = &m_knifePath;
        scene.pathMap = m_display.View.Shifted(pathShift);
        scene.showTool = !m_knifePath.points.empty();
        if (scene.showTool) {
            const size_t reached = std::min(m_toolPoint, m_knifePath.points.size());
            scene.tool = ToolAtTime(m_knifePath, reached == 0 ? 0.0 : m_knifePath.timeline.ReachedAt(reached - 1));
        }
    }
    if (m_cut.path != nullptr && m_display.ShowProgress != 0 && std::cmp_equal(m_nCurPage, m_cut.page)) {
        scene.jobPath = m_cut.path;
        scene.jobMap = JobMap();
        scene.jobReached = m_cut.reached;
        scene.jobPosition = m_cut.position;
        scene.showHead = m_cut.headFollowed;
    }
    return scene;
}

void CVantrelView::SetPlans(BackgroundPlans* plans)
{
    if (m_plans)
        disconnect(m_plans, nullptr, this, nullptr);
    m_plans = plans;
    if (m_plans)
        connect(m_plans, &BackgroundPlans::Planned, this, &CVantrelView::Redraw);
}

// The path is made again only when the page, the settings the preparation and the plan read or
// the machine's parameters changed since it was last made. While its plan is being made the
// page has no path; the view is drawn again once it is made.
void CVantrelView::UpdateKnifePath(const COnePage& page)
{
    const MachinePara para = m_paraLoaded ? m_para : UnknownMachine();
    const PrepareInputs inputs = PrepareInputsFor(m_settings, para);
    const uint64_t digest = PageDigest(page, inputs, para);
    if (m_knifePathKnown && digest == m_knifePathDigest)
        return;
    if (m_plans && !m_plans->Known(page, inputs, para)) {
        m_knifePath = {};
        m_knifePathKnown = false;
        return;
    }
    m_knifePath = MakeKnifePath(page, inputs, para);
    m_knifePathDigest = digest;
    m_knifePathKnown = true;
    TellKnifePath();
}

// With no page left to show, the slider and its label must not go on about the last one.
void CVantrelView::ForgetKnifePath()
{
    if (!m_knifePathKnown)
        return;
    m_knifePath = {};
    m_knifePathKnown = false;
    TellKnifePath();
}

// After the drawing under way: whoever listens may ask for another.
void CVantrelView::TellKnifePath()
{
    QMetaObject::invokeMethod(this, [this, points = m_knifePath.points.size()] { emit KnifePathChanged(points); },
                              Qt::QueuedConnection);
}

} // namespace vantrel
