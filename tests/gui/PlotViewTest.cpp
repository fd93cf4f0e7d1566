// The plot view driven through its real widget on the offscreen platform: mapping and fit,
// zoom and pan, selection by click and rectangle, the context menu, the drawing, and the edit
// commands with their shortcuts.
#include "GuiFixtures.h"
#include "job/PointList.h"
#include "view/BackgroundPlans.h"
#include "view/PathSlider.h"
#include "view/PixelCanvas.h"
#include "view/PlotPainter.h"
#include "view/VantrelView.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// At 1240 x 980 pixels with the default 1200 x 900 mm area, 1 mm is 1 pixel, x = 0 lies at pixel
// 40 and y = 0 at pixel 950.
constexpr QSize kWindow{1240, 980};

QPoint ScreenOfMm(int x, int y)
{
    return {40 + x, 950 - y};
}

bool IsColour(const QImage& image, QPoint at, int32_t colour)
{
    return image.pixelColor(at) == ToQColor(colour);
}

// Pixels of the running numbers' green hue (anti-aliased text keeps it) around a point; the
// curve, grid and white colours all lack it.
int CountNumberPixels(const QImage& image, QPoint centre, int half)
{
    int count = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y) {
        for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.green() > c.red() && c.green() > c.blue() ? 1 : 0;
        }
    }
    return count;
}

// Pixels of the colour within the square of the given half side around a point.
int CountColour(const QImage& image, QPoint centre, int half, int32_t colour)
{
    int count = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x)
            count += IsColour(image, {x, y}, colour) ? 1 : 0;
    return count;
}

struct ViewFixture : DocumentFixture {
    CVantrelView view{doc, settings, display};

    explicit ViewFixture(QSize size = kWindow)
    {
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    const CCurve& Curve(size_t i) { return doc.Pages()[0].m_Curves[i]; }
    QImage Picture() { return view.grab().toImage(); }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(&view, Qt::LeftButton, modifiers, from);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, modifiers, to);
    }
};

} // namespace

class PlotViewTest : public QObject {
    Q_OBJECT

private slots:
    void fitMapsTheDisplayAreaIntoTheWindow_data();
    void fitMapsTheDisplayAreaIntoTheWindow();
    void gridStepFollowsTheScale_data();
    void gridStepFollowsTheScale();
    void zoomKeepsThePointUnderTheCursor();
    void zoomToThePageOrTheSelectionFillsTheWindow();
    void cursorIsReadInMillimetres();
    void showPageFallsBackToTheFirstPage();
    void shortDragIsAClickLongerIsARectangle_data();
    void shortDragIsAClickLongerIsARectangle();
    void dragDirectionDecidesWhetherCrossingCurvesAreCaught();
    void ctrlClickTogglesOneCurveAndKeepsTheRest();
    void rightClickOpensTheMenuRightDragPans();
    void drawsFrameCurvesSelectionAndArrows();
    void aPageThatCannotBeCutIsOutlinedInRed();
    void runningNumbersCountTheCutCurves();
    void runningNumbersGrowWithTheZoomAndNeverOverlap();
    void commandsAndShortcutsEditTheCurrentPage();
    void splitAtCornersWorksOnTheHeadPage();
    void smoothingWorksOnTheShownPage();
    void placementDrawsThePageWhereItIsCutAndHitsItThere();
    void knifePathLiesOverThePageWithTheToolAtTheSlider();
    void knifePathFollowsTheCutPlanOnceItIsMade();
    void followingTheWorkKeepsTheHeadInSight();
    void sliderStepsThroughTheStrokesInCutOrder();
    void canvasClipsSegmentsToTheImage_data();
    void canvasClipsSegmentsToTheImage();
};

void PlotViewTest::fitMapsTheDisplayAreaIntoTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("farCorner");
    QTest::newRow("both fit") << kWindow << 0.025 << QPoint(40, 950) << QPoint(1240, 50);
    // The height is tighter: (580 - 80) / 36000.
    QTest::newRow("height tighter") << QSize(1240, 580) << 500.0 / 36000 << QPoint(40, 550) << QPoint(706, 50);
}

void PlotViewTest::fitMapsTheDisplayAreaIntoTheWindow()
{
    QFETCH(QSize, window);
    QFETCH(double, scale);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, farCorner);
    ViewFixture f(window);
    f.view.FitToWindow();
    const ViewMap& map = f.display.View;
    QCOMPARE(map.scale, scale);
    QCOMPARE(f.display.ViewWidth, window.width());
    const Point o = map.MapToScreen({0, 0});
    const Point c = map.MapToScreen({1200 * kUnitsPerMm, 900 * kUnitsPerMm});
    QCOMPARE(QPoint(o.x, o.y), origin);
    QCOMPARE(QPoint(c.x, c.y), farCorner);
    QCOMPARE(map.MapToWorld({origin.x(), origin.y()}), (Point{0, 0}));
}

void PlotViewTest::gridStepFollowsTheScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("step");
    QTest::newRow("0.0049") << 0.0049 << 200;
    QTest::newRow("0.005") << 0.005 << 100;
    QTest::newRow("0.0099") << 0.0099 << 100;
    QTest::newRow("0.01") << 0.01 << 50;
    QTest::newRow("0.02") << 0.02 << 20;
    QTest::newRow("0.025") << 0.025 << 20;
    QTest::newRow("0.05") << 0.05 << 10;
    QTest::newRow("0.0999") << 0.0999 << 10;
    QTest::newRow("0.1") << 0.1 << 5;
    QTest::newRow("3") << 3.0 << 5;
}

void PlotViewTest::gridStepFollowsTheScale()
{
    QFETCH(double, scale);
    QFETCH(int, step);
    QCOMPARE(GridStepMm(scale), step);
}

void PlotViewTest::zoomKeepsThePointUnderTheCursor()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {100, 100}})}));
    f.view.ShowPage(0);
    const QPoint cursor(333, 444);
    const Point before = f.display.View.MapToWorld({cursor.x(), cursor.y()});

    QWheelEvent up(cursor, f.view.mapToGlobal(cursor), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.view, &up);
    QCOMPARE(f.display.View.scale, 0.025 * 1.25);
    const Point zoomed = f.display.View.MapToWorld({cursor.x(), cursor.y()});
    // Within one pixel's worth of plotter units.
    QVERIFY(std::abs(zoomed.x - before.x) <= 40 && std::abs(zoomed.y - before.y) <= 40);

    QWheelEvent down(cursor, f.view.mapToGlobal(cursor), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.view, &down);
    QVERIFY(std::abs(f.display.View.scale - 0.025) < 1e-15);
    const Point back = f.display.View.MapToWorld({cursor.x(), cursor.y()});
    QVERIFY(std::abs(back.x - before.x) <= 40 && std::abs(back.y - before.y) <= 40);

    // A resize fits again: zoom and pan are gone.
    f.view.resize(kWindow + QSize(0, 1));
    f.view.resize(kWindow);
    QCOMPARE(f.display.View.scale, 0.025);
}

// A 400 x 100 mm piece: zoomed to the page, it fills the window's width less the margins, centred;
// zoomed to a selected square of 10 mm, that square fills the height. Ctrl+1 and Ctrl+2 do the
// same; without a selection nothing changes.
void PlotViewTest::zoomToThePageOrTheSelectionFillsTheWindow()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {400, 100}}),
                                    CurveMm(kKindFullCut, {{200, 40}, {210, 40}, {210, 50}, {200, 50}, {200, 40}})}));
    f.view.ShowPage(0);
    const auto screen = [&](int xMm, int yMm) {
        const Point p = f.display.View.MapToScreen({xMm * kUnitsPerMm, yMm * kUnitsPerMm});
        return QPoint(p.x, p.y);
    };
    // Within a pixel: the mapping truncates.
    const auto near = [](int a, int b) { return qAbs(a - b) <= 1; };
    QTest::keyClick(&f.view, Qt::Key_1, Qt::ControlModifier);
    QVERIFY(near(screen(0, 0).x(), 30));
    QVERIFY(near(screen(400, 0).x(), kWindow.width() - 30));
    QVERIFY(near(screen(200, 50).y(), kWindow.height() / 2));

    const ViewMap page = f.display.View;
    QTest::keyClick(&f.view, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(f.display.View.scale, page.scale);
    f.doc.ToggleCurveAt(0, ToolMaps::Same(f.display.View), {screen(205, 40).x(), screen(205, 40).y()});
    QCOMPARE(f.Curve(1).m_bSelected, 1);
    QTest::keyClick(&f.view, Qt::Key_2, Qt::ControlModifier);
    QVERIFY(near(screen(200, 50).y(), 30));
    QVERIFY(near(screen(200, 40).y(), kWindow.height() - 30));
    QVERIFY(near(screen(205, 45).x(), kWindow.width() / 2));
}

// At the fit of this window 1 mm is one pixel from (40, 950); leaving the view says so.
void PlotViewTest::cursorIsReadInMillimetres()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {10, 10}})}));
    f.view.ShowPage(0);
    QSignalSpy moved(&f.view, &CVantrelView::CursorMoved);
    QTest::mouseMove(&f.view, ScreenOfMm(250, 120));
    QTRY_VERIFY(!moved.isEmpty());
    QCOMPARE(moved.last().at(0).toBool(), true);
    QCOMPARE(moved.last().at(1).toDouble(), 250.0);
    QCOMPARE(moved.last().at(2).toDouble(), 120.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&f.view, &leave);
    QCOMPARE(moved.last().at(0).toBool(), false);
}

void PlotViewTest::showPageFallsBackToTheFirstPage()
{
    ViewFixture f;
    f.SetPages({PageOf({}), PageOf({})});
    f.view.ShowPage(1);
    QCOMPARE(f.view.CurrentPageIndex(), 1);
    f.view.ShowPage(-3);
    QCOMPARE(f.view.CurrentPageIndex(), 0);
    f.view.ShowPage(1);
    f.view.ShowPage(2);
    QCOMPARE(f.view.CurrentPageIndex(), 0);
}

// A pen line from 100 to 200 mm at 100 mm height: pixels (140, 850) to (240, 850). The drag
// always ends on the line, at (200, 850), and starts further right or lower, so a rectangle
// (which then runs right to left) catches only curves wholly inside and misses the line.
void PlotViewTest::shortDragIsAClickLongerIsARectangle_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<bool>("selected");
    QTest::newRow("10 by 10 is a click") << QPoint(210, 860) << true;
    QTest::newRow("11 across is a rectangle") << QPoint(211, 850) << false;
    QTest::newRow("11 down is a rectangle") << QPoint(200, 861) << false;
}

void PlotViewTest::shortDragIsAClickLongerIsARectangle()
{
    QFETCH(QPoint, from);
    QFETCH(bool, selected);
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{100, 100}, {200, 100}})}));
    f.view.ShowPage(0);
    f.Drag(from, QPoint(200, 850));
    QCOMPARE(f.Curve(0).m_bSelected != 0, selected);
}

// A rectangle over the left half of a line 100 to 200 mm long.
void PlotViewTest::dragDirectionDecidesWhetherCrossingCurvesAreCaught()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindFullCut, {{100, 300}, {200, 300}}), CurveMm(kKindPen, {{110, 310}, {120, 320}})}));
    f.view.ShowPage(0);
    const QPoint topLeft = ScreenOfMm(90, 350);
    const QPoint bottomRight = ScreenOfMm(150, 250);

    f.Drag(bottomRight, topLeft);
    QCOMPARE(f.Curve(0).m_bSelected, 0);
    QCOMPARE(f.Curve(1).m_bSelected, 1);

    f.Drag(topLeft, bottomRight);
    QCOMPARE(f.Curve(0).m_bSelected, 1);
    QCOMPARE(f.Curve(1).m_bSelected, 1);
}

void PlotViewTest::ctrlClickTogglesOneCurveAndKeepsTheRest()
{
    ViewFixture f;
    f.Add(PageOf({Selected(CurveMm(kKindPen, {{100, 100}, {200, 100}})),
                  Selected(CurveMm(kKindHalfCut, {{100, 200}, {200, 200}}))}));
    f.view.ShowPage(0);
    const QPoint onFirst = ScreenOfMm(150, 100);

    f.Drag(onFirst, onFirst, Qt::ControlModifier);
    QCOMPARE(f.Curve(0).m_bSelected, 0);
    QCOMPARE(f.Curve(1).m_bSelected, 1);

    f.Drag(onFirst, onFirst, Qt::ShiftModifier);
    QCOMPARE(f.Curve(0).m_bSelected, 1);
    QCOMPARE(f.Curve(1).m_bSelected, 1);

    f.Drag(onFirst, onFirst);
    QCOMPARE(f.Curve(0).m_bSelected, 1);
    QCOMPARE(f.Curve(1).m_bSelected, 0);

    const QPoint empty = ScreenOfMm(600, 600);
    f.Drag(empty, empty);
    QCOMPARE(f.Curve(0).m_bSelected, 0);
}

void PlotViewTest::rightClickOpensTheMenuRightDragPans()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {10, 10}})}));
    f.view.ShowPage(0);
    const QPoint at(500, 500);

    QTest::mousePress(&f.view, Qt::RightButton, {}, at);
    QTest::mouseMove(&f.view, at + QPoint(1, 1));
    QTest::mouseRelease(&f.view, Qt::RightButton, {}, at + QPoint(1, 1));
    QTRY_VERIFY(f.view.ContextMenu().isVisible());
    QCOMPARE(f.view.ContextMenu().actions().size(), 12);
    QCOMPARE(f.view.ContextMenu().actions().at(0)->text(), QString::fromUtf8("优化方向\t(&O)"));
    QCOMPARE(f.view.ContextMenu().actions().at(11)->text(), QString::fromUtf8("切割所选"));
    f.view.ContextMenu().hide();
    const int32_t offsetX = f.display.View.offsetX;
    QCOMPARE(offsetX, -20 - 1);

    QTest::mousePress(&f.view, Qt::RightButton, {}, at);
    QTest::mouseMove(&f.view, at + QPoint(2, 0));
    QTest::mouseRelease(&f.view, Qt::RightButton, {}, at + QPoint(2, 0));
    QVERIFY(!f.view.ContextMenu().isVisible());
    QCOMPARE(f.display.View.offsetX, offsetX - 2);
}

void PlotViewTest::drawsFrameCurvesSelectionAndArrows()
{
    ViewFixture f;
    QImage empty = f.Picture();
    QCOMPARE(empty.pixelColor(36, 500), QColor(Qt::black));

    f.Add(PageOf({Selected(CurveMm(kKindFullCut, {{100, 100}, {300, 100}})),
                  Selected(CurveMm(kKindPen, {{100, 400}, {300, 400}}))}));
    f.view.ShowPage(0);
    const QImage picture = f.Picture();
    // The frame stands 4 pixels outside the area on the left; nothing outside it.
    QVERIFY(IsColour(picture, {36, 500}, f.display.FRColor));
    QVERIFY(IsColour(picture, {35, 500}, 0));
    QVERIFY(IsColour(picture, ScreenOfMm(200, 100), f.display.FcColor));
    QVERIFY(IsColour(picture, ScreenOfMm(200, 400), f.display.PenColor));
    // Vertex squares on both curves, 3 pixels up and left of the vertex.
    QVERIFY(IsColour(picture, ScreenOfMm(300, 100) - QPoint(3, 3), f.display.FcColor));
    QVERIFY(IsColour(picture, ScreenOfMm(300, 400) - QPoint(3, 3), f.display.PenColor));
    // The start arrow, filled white and pointing along the cut, only on the cut curve.
    QVERIFY(CountColour(picture, ScreenOfMm(104, 100), 3, RgbColor(255, 255, 255)) > 0);
    QCOMPARE(CountColour(picture, ScreenOfMm(104, 400), 3, RgbColor(255, 255, 255)), 0);
}

// The outline stands 3 pixels out of the page's box (a pixel either way for the pen's edge), and
// only while the page carries the mark of the check against the table.
void PlotViewTest::aPageThatCannotBeCutIsOutlinedInRed()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{100, 100}, {300, 200}})}));
    f.view.ShowPage(0);
    const int32_t red = RgbColor(255, 0, 0);
    QVERIFY(f.display.PenColor != red);
    const QPoint corner = ScreenOfMm(100, 100) + QPoint(-3, 3);
    QCOMPARE(CountColour(f.Picture(), corner, 1, red), 0);
    f.doc.QueueState(0).mark = {PageOutcome::Refused, 0, "OutofSize X"};
    f.view.Redraw();
    const QImage marked = f.Picture();
    QVERIFY(CountColour(marked, corner, 1, red) > 0);
    QVERIFY(CountColour(marked, ScreenOfMm(300, 200) + QPoint(3, -3), 1, red) > 0);
    QVERIFY(CountColour(marked, ScreenOfMm(200, 100) + QPoint(0, 3), 1, red) > 0);
    QCOMPARE(CountColour(marked, ScreenOfMm(200, 150), 40, red), 0);
    f.doc.QueueState(0).mark = {PageOutcome::Failed, -2, "-2"};
    f.view.Redraw();
    QCOMPARE(CountColour(f.Picture(), corner, 1, red), 0);
}

void PlotViewTest::runningNumbersCountTheCutCurves()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindFullCut, {{100, 100}, {140, 100}}), CurveMm(kKindPen, {{300, 100}, {340, 100}}),
                  CurveMm(kKindHalfCut, {{500, 100}, {540, 100}})}));
    f.view.ShowPage(0);
    // The text's top left is at the middle of each curve's box.
    const auto numberPixels = [&](const QImage& picture, int xMm) {
        return CountNumberPixels(picture, ScreenOfMm(xMm, 100) + QPoint(12, 12), 12);
    };
    QImage picture = f.Picture();
    QVERIFY(numberPixels(picture, 120) > 0);
    QCOMPARE(numberPixels(picture, 320), 0);
    QVERIFY(numberPixels(picture, 520) > 0);

    f.settings.DisplaySequence = 0;
    f.view.Redraw();
    picture = f.Picture();
    QCOMPARE(numberPixels(picture, 120), 0);
    QCOMPARE(numberPixels(picture, 520), 0);
}

// 12 mm of the page tall, from 10 to 48 pixels. Two cuts 5 mm apart: at the fit the second
// number would cover the first and is left out; zoomed in far enough, where the numbers no longer
// grow, both are drawn.
void PlotViewTest::runningNumbersGrowWithTheZoomAndNeverOverlap()
{
    for (const auto& [scale, pixels] : {std::pair{0.001, 10}, {0.025, 12}, {0.05, 24}, {0.1, 48}, {2.0, 48},
                                        {std::nan(""), 10}})
        QCOMPARE(NumberPixelSize(scale), pixels);

    ViewFixture f;
    const CCurve first = CurveMm(kKindFullCut, {{100, 300}, {140, 300}});
    const CCurve close = CurveMm(kKindFullCut, {{105, 300}, {145, 300}});
    const auto numberPixels = [&](std::initializer_list<CCurve> curves, double zoom) {
        f.SetPages({PageOf(curves)});
        f.view.ShowPage(0);
        f.view.ZoomAt(ScreenOfMm(120, 300), zoom);
        // The numbers' green keeps some red, unlike the axis labels' pure green.
        const QImage picture = f.Picture();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                count += c.red() > 0 && c.green() > c.red() && c.green() > c.blue() ? 1 : 0;
            }
        return count;
    };
    QCOMPARE(numberPixels({first, close}, 1.0), numberPixels({first}, 1.0));
    QVERIFY(numberPixels({first}, 2.0) > numberPixels({first}, 1.0));
    QVERIFY(numberPixels({first, close}, 16.0) > numberPixels({first}, 16.0));
}

void PlotViewTest::commandsAndShortcutsEditTheCurrentPage()
{
    ViewFixture f;
    f.Add(PageOf(
        {Selected(CurveMm(kKindPen, {{100, 100}, {200, 100}})), CurveMm(kKindHalfCut, {{100, 200}, {200, 200}})}));
    f.view.ShowPage(0);
    QApplication::setActiveWindow(&f.view);
    f.view.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&f.view));

    QTest::keyClick(&f.view, Qt::Key_F);
    QCOMPARE(f.Curve(0).m_pPoints.front(), (Point{200 * kUnitsPerMm, 100 * kUnitsPerMm}));

    QTest::keyClick(&f.view, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(f.Curve(0).m_nKind + f.Curve(1).m_nKind, kKindFullCut + kKindHalfCut);

    QTest::keyClick(&f.view, Qt::Key_H, Qt::ControlModifier);
    for (const CCurve& curve : f.doc.Pages()[0].m_Curves)
        QCOMPARE(curve.m_nKind, kKindHalfCut);

    QTest::keyClick(&f.view, Qt::Key_Delete);
    QCOMPARE(f.doc.Pages()[0].m_Curves.size(), size_t{1});
    QCOMPARE(f.Curve(0).m_bSelected, 0);

    f.view.findChild<QAction*>(QStringLiteral("id1112"))->trigger();
    QVERIFY(f.doc.Pages()[0].m_Curves.empty());
}

void PlotViewTest::splitAtCornersWorksOnTheHeadPage()
{
    ViewFixture f;
    const auto corner = [] {
        CCurve curve = CurveMm(kKindFullCut, {{0, 0}, {100, 0}, {100, 100}});
        curve.m_bSelected = 1;
        return curve;
    };
    f.SetPages({PageOf({corner()}), PageOf({corner()})});
    f.view.ShowPage(1);
    f.view.findChild<QAction*>(QStringLiteral("id1119"))->trigger();
    QCOMPARE(f.doc.Pages()[0].m_Curves.size(), size_t{2});
    QCOMPARE(f.doc.Pages()[1].m_Curves.size(), size_t{1});
}

// A 5 degree bend between two 700-unit segments is chamfered; the other page keeps its curve.
void PlotViewTest::smoothingWorksOnTheShownPage()
{
    ViewFixture f;
    const auto bend = [] {
        CCurve curve;
        curve.m_nKind = kKindFullCut;
        curve.m_pPoints = {{0, 0}, {700, 0}, {1397, 61}};
        return curve;
    };
    f.SetPages({PageOf({bend()}), PageOf({bend()})});
    f.view.ShowPage(1);
    QAction* smooth = f.view.findChild<QAction*>(QStringLiteral("id1122"));
    QVERIFY(smooth->isEnabled());
    QVERIFY(f.view.ContextMenu().actions().contains(smooth));
    smooth->trigger();
    QVERIFY(f.doc.Pages()[1].m_Curves[0].m_pPoints.size() > 3);
    QCOMPARE(f.doc.Pages()[0].m_Curves[0].m_pPoints.size(), size_t{3});
}

// On a 2400 x 1800 mm table (0.5 pixel per mm in this window), a start point at (200, 100) mm,
// the 40 mm margin and a full-cut knife 5 mm to the right put a full cut drawn from (100, 100) mm
// at (305, 240) mm on the table; a click there selects it. Without the parameters the display
// area is the table and the page stays where it is.
void PlotViewTest::placementDrawsThePageWhereItIsCutAndHitsItThere()
{
    ViewFixture f;
    f.Add(PageOf({CurveMm(kKindFullCut, {{100, 100}, {300, 100}})}));
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.tableLengthX = 2400;
    para.tableLengthY = 1800;
    para.fullKnifeOffsetX = 50;
    f.display.ShowPlacement = 1;
    f.view.SetMachine(para, true, {200 * 40, 100 * 40});
    f.view.ShowPage(0);
    const auto table = [](int x, int y) { return QPoint(40 + x / 2, 950 - y / 2); };
    QImage picture = f.Picture();
    QVERIFY(IsColour(picture, table(405, 240), f.display.FcColor));
    QVERIFY(!IsColour(picture, ScreenOfMm(200, 100), f.display.FcColor));
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, table(405, 240));
    QCOMPARE(f.Curve(0).m_bSelected, 1);

    // The head at (1000, 600) mm is drawn there on the table, also with no page to show, and not
    // once the link is down.
    const QColor head(255, 160, 0);
    f.view.SetHead({1000 * 40, 600 * 40}, true);
    QCOMPARE(f.Picture().pixelColor(table(1000, 600) + QPoint(10, 0)), head);
    const std::vector<COnePage> pages = f.doc.Pages();
    f.doc.DeleteAllPages();
    f.view.ShowPage(0);
    QCOMPARE(f.Picture().pixelColor(table(1000, 600) + QPoint(10, 0)), head);
    f.view.SetHead({1000 * 40, 600 * 40}, false);
    QVERIFY(IsColour(f.Picture(), table(1000, 600) + QPoint(10, 0), 0));
    f.SetPages(pages);
    f.view.ShowPage(0);

    f.view.SetMachine(para, false, {});
    picture = f.Picture();
    QVERIFY(IsColour(picture, ScreenOfMm(200, 100 + 40), f.display.FcColor));
    f.display.ShowPlacement = 0;
    f.view.ViewChoicesChanged();
    QVERIFY(IsColour(f.Picture(), ScreenOfMm(200, 100), f.display.FcColor));
}

// The knife path of one pen curve is drawn over it in the path's first colour, the travel from
// the start point dashed; the slider's point puts the tool on the path.
void PlotViewTest::knifePathLiesOverThePageWithTheToolAtTheSlider()
{
    ViewFixture f;
    f.settings.YStartPlotPos = 0;
    f.Add(PageOf({CurveMm(kKindPen, {{100, 300}, {300, 300}, {300, 500}})}));
    f.display.ShowKnifePath = 1;
    f.view.ShowPage(0);
    const QColor first(0, 255, 255);
    QImage picture = f.Picture();
    QCOMPARE(picture.pixelColor(ScreenOfMm(200, 300)), first);
    QCOMPARE(f.view.ShownKnifePath().points.size(), size_t{3});
    QCOMPARE(CountColour(picture, ScreenOfMm(300, 300), 8, RgbColor(255, 255, 255)), 0);

    f.view.SetToolPoint(2);
    picture = f.Picture();
    QVERIFY(CountColour(picture, ScreenOfMm(300, 300), 8, RgbColor(255, 255, 255)) > 0);
    f.display.ShowKnifePath = 0;
    f.view.Redraw();
    QCOMPARE(f.Picture().pixelColor(ScreenOfMm(200, 300)), ToQColor(f.display.PenColor));

    // The list emptied: the slider hears of a path of no points, not of the last page's.
    f.display.ShowKnifePath = 1;
    QSignalSpy changed(&f.view, &CVantrelView::KnifePathChanged);
    f.doc.DeleteAllPages();
    f.view.ShowPage(0);
    QVERIFY(f.view.ShownKnifePath().points.empty());
    QTRY_VERIFY(!changed.isEmpty() && changed.last().at(0).toULongLong() == 0);
}

// Planned, the path is the plan's: the near square first. The plan is made off the user-interface
// thread; until it is, the page has no path.
void PlotViewTest::knifePathFollowsTheCutPlanOnceItIsMade()
{
    ViewFixture f;
    BackgroundPlans plans;
    f.view.SetPlans(&plans);
    f.settings.YStartPlotPos = 0;
    f.settings.Order = 1;
    f.Add(PageOf({CurveMm(kKindFullCut, {{900, 100}, {950, 100}, {950, 150}, {900, 150}, {900, 100}}),
                                    CurveMm(kKindFullCut, {{10, 10}, {60, 10}, {60, 60}, {10, 60}, {10, 10}})}));
    f.display.ShowKnifePath = 1;
    f.view.ShowPage(0);
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.xOutputPerMetre = para.yOutputPerMetre = 10000;
    para.squareness = 100;
    const KnifePath planned = MakeKnifePath(f.doc.Pages()[0], PrepareInputsFor(f.settings, para), para);
    QTRY_COMPARE(f.view.ShownKnifePath().points.size(), planned.points.size());
    QCOMPARE(f.view.ShownKnifePath().points[0].x, planned.points[0].x);
    QVERIFY(planned.points[0].x < 100 * 40); // the square near the start point goes first
    f.view.SetPlans(nullptr);
}

// A pen stroke of many points and a full cut of two are two steps of the slider, whatever their
// points: the first step puts the tool at the end of the pen stroke.
void PlotViewTest::sliderStepsThroughTheStrokesInCutOrder()
{
    ViewFixture f;
    f.settings.YStartPlotPos = 0;
    CCurve wavy = CurveMm(kKindPen, {});
    for (int x = 0; x <= 200; x += 2)
        wavy.m_pPoints.push_back({(100 + x) * kUnitsPerMm, (300 + x % 4) * kUnitsPerMm});
    wavy.CalcBoundingBox();
    f.Add(PageOf({wavy, CurveMm(kKindFullCut, {{500, 500}, {600, 500}})}));
    f.display.ShowKnifePath = 1;
    PathSlider slider(f.view, f.display);
    f.view.ShowPage(0);
    QTRY_COMPARE(slider.Slider().maximum(), 2);
    QCOMPARE(slider.Slider().value(), 2);
    QVERIFY(slider.LabelText().startsWith(QString::fromUtf8("第 2 笔，共 2 笔  ·  全刀")));
    slider.Slider().setValue(1);
    QVERIFY(slider.LabelText().startsWith(QString::fromUtf8("第 1 笔，共 2 笔  ·  笔")));
    QVERIFY(CountColour(f.Picture(), ScreenOfMm(300, 300), 8, RgbColor(255, 255, 255)) > 0);
}

// Zoomed in, a head that leaves the view brings the view after it, to the middle; a head within the
// view, or one followed no longer, leaves the view where it is.
void PlotViewTest::followingTheWorkKeepsTheHeadInSight()
{
    ViewFixture f;
    f.settings.YStartPlotPos = 0;
    f.Add(PageOf({CurveMm(kKindFullCut, {{0, 300}, {1000, 300}})}));
    f.display.ShowProgress = 1;
    f.view.ShowPage(0);
    f.view.ZoomAt(ScreenOfMm(0, 300), 8.0);
    const KnifePath path = KnifePathOf({{0, 300 * 40, kTagMove}, {1000 * 40, 300 * 40, kTagFullCut}}, MachinePara{});
    const auto headAt = [&](int mm) {
        const Point head{mm * 40, 300 * 40};
        f.view.SetCutProgress({&path, 0, {}, 1, head, true});
        return QPoint(f.display.View.MapToScreen(head).x, f.display.View.MapToScreen(head).y);
    };
    const ViewMap before = f.display.View;
    QCOMPARE(headAt(10), ScreenOfMm(0, 300) + QPoint(80, 0)); // inside: nothing moves
    QCOMPARE(f.display.View.offsetX, before.offsetX);
    const QPoint far = headAt(900);
    QVERIFY(qAbs(far.x() - f.view.rect().center().x()) <= 1);
    f.display.FollowWork = 0;
    const QPoint left = headAt(100);
    QVERIFY(!f.view.rect().contains(left));
}

// A 10 x 10 image; the pixels a segment sets, as the set of (x, y) written as x + 10 y. A kept
// end is not drawn, an end cut off at the image's edge is.
void PlotViewTest::canvasClipsSegmentsToTheImage_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<int>>("pixels");
    constexpr int kFar = 2000000000;
    QTest::newRow("inside, end not drawn") << QPoint(2, 5) << QPoint(5, 5) << QList<int>{52, 53, 54};
    QTest::newRow("entering from the left") << QPoint(-100, 5) << QPoint(3, 5) << QList<int>{50, 51, 52};
    QTest::newRow("leaving to the right") << QPoint(7, 5) << QPoint(100, 5) << QList<int>{57, 58, 59};
    QTest::newRow("far across the diagonal") << QPoint(-kFar, -kFar) << QPoint(kFar, kFar)
                                             << QList<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 99};
    QTest::newRow("wholly outside") << QPoint(-kFar, 20) << QPoint(kFar, 20) << QList<int>{};
    QTest::newRow("a point") << QPoint(4, 4) << QPoint(4, 4) << QList<int>{};
}

void PlotViewTest::canvasClipsSegmentsToTheImage()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<int>, pixels);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    const std::array<QPoint, 2> segment = {from, to};
    PixelCanvas(image).Polyline(segment.data(), segment.size(), qRgb(255, 0, 0));
    QList<int> set;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                set << x + 10 * y;
    QCOMPARE(set, pixels);
}

QTEST_MAIN(PlotViewTest)
#include "PlotViewTest.moc"
