#include "view/VantrelView.h"

#include "doc/VantrelDoc.h"
#include "settings/Settings.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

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
// A right button released closer than this to where it went down opens the context menu.
constexpr int kMenuMoveLimit = 2;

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
    CreateCommands();
}

COnePage* CVantrelView::CurrentPage()
{
    if (m_doc.m_Pages.empty()) {
        m_nCurPage = 0;
        return nullptr;
    }
    if (static_cast<size_t>(m_nCurPage) >= m_doc.m_Pages.size())
        m_nCurPage = 0;
    return &m_doc.m_Pages[static_cast<size_t>(m_nCurPage)];
}

void CVantrelView::ShowPage(int index)
{
    const bool valid = index >= 0 && static_cast<size_t>(index) < m_doc.m_Pages.size();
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
    const double scale = std::min(FitScale(w - kFitSpareWidth, m_display.DispSizeX),
                                  FitScale(h - kFitSpareHeight, m_display.DispSizeY));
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
    m_painter.DrawAll(m_image, m_display, CurrentPage(), m_settings.DisplaySequence != 0);
    update();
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
        m_doc.ToggleCurveAt(page, ToolMaps::Same(m_display.View), {release.x(), release.y()});
    else
        m_doc.SelectInRect(page, ToolMaps::Same(m_display.View), ScreenRect{left, top, right, bottom},
                           m_ptLeftDown.x() < release.x());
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

} // namespace vantrel
