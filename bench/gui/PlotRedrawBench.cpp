// A full redraw of the plot view into its off-screen image, for a page of 500,000 points, fitted
// and zoomed in at the centre, alone or with the view menu's overlays on: the knife path with the
// tool at two thirds of it, and the part already cut with the head at half of the path. The bound
// is 60 ms per redraw. The floor, measured in the same
// run, maps every point into screen coordinates and fills the image, without drawing.
//
// Times are the thread's processor time: on a machine shared with builds and other benchmarks,
// wall time measures the neighbours as much as the redraw. The best wall time is reported too.
#include "job/KnifePath.h"
#include "view/PlotPainter.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <time.h>

namespace {

using namespace vantrel;

constexpr int kTotalPoints = 500000;
constexpr double kBoundMs = 60.0;
constexpr int kWidth = 1240;
constexpr int kHeight = 980;
constexpr double kFitScale = 0.025; // the fit of 1200 x 900 mm into 1240 x 980 pixels

// Closed wavy outlines of `pointsPerCurve` points and the given radius (mm) scattered over the
// 1200 x 900 mm area; every `cutEvery`-th curve is a cut, half and full in turn, the others pen.
// One curve in 50 is selected.
COnePage MakePage(int pointsPerCurve, double minRadius, double maxRadius, int cutEvery)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> centreX(50, 1150);
    std::uniform_real_distribution<double> centreY(50, 850);
    std::uniform_real_distribution<double> radius(minRadius, maxRadius);
    COnePage page;
    const int curves = kTotalPoints / pointsPerCurve;
    page.m_Curves.reserve(static_cast<size_t>(curves));
    for (int c = 0; c < curves; ++c) {
        CCurve& curve = page.m_Curves.emplace_back();
        curve.m_nKind = c % cutEvery != 0 ? kKindPen : (c / cutEvery) % 2 == 0 ? kKindHalfCut : kKindFullCut;
        curve.m_bSelected = c % 50 == 0 ? 1 : 0;
        const double cx = centreX(random);
        const double cy = centreY(random);
        const double r = radius(random);
        for (int i = 0; i < pointsPerCurve; ++i) {
            const double a = 2 * kPi * i / (pointsPerCurve - 1);
            const double rr = r * (1 + 0.15 * std::sin(7 * a));
            curve.m_pPoints.push_back({TruncToInt((cx + rr * std::cos(a)) * kUnitsPerMm),
                                       TruncToInt((cy + rr * std::sin(a)) * kUnitsPerMm)});
        }
        curve.CalcBoundingBox();
    }
    page.CalcBoundingBox();
    return page;
}

void SetUpDisplay(CSetDisp& display, double zoom)
{
    display.FRColor = RgbColor(0, 240, 0);
    display.PenColor = RgbColor(0, 0, 255);
    display.FcColor = RgbColor(255, 0, 0);
    display.HcColor = RgbColor(255, 255, 0);
    display.DispSizeX = 1200;
    display.DispSizeY = 900;
    display.ViewWidth = kWidth;
    display.View.height = kHeight;
    display.View.offsetX = -20;
    display.View.offsetY = 0;
    display.View.scale = kFitScale;
    // Zoom at the window's centre, as the wheel does.
    const Point centre = display.View.MapToWorld({kWidth / 2, kHeight / 2});
    display.View.scale *= zoom;
    const Point moved = display.View.MapToScreen(centre);
    display.View.offsetX += moved.x - kWidth / 2;
    display.View.offsetY += moved.y - kHeight / 2;
}

// 1,000 pattern pieces of 500 points, 5 to 60 mm across, a third of them cut; or 50,000
// strokes of 10 points, 1 to 4 mm across, as a page full of small text and marks, one in ten cut.
const COnePage& Page(int pointsPerCurve)
{
    static const COnePage pieces = MakePage(500, 5, 60, 3);
    static const COnePage strokes = MakePage(10, 1, 4, 10);
    return pointsPerCurve == 500 ? pieces : strokes;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The page's knife path as a machine of 40 pulses per mm would cut it, made once.
const KnifePath& PathOf(int pointsPerCurve)
{
    static const auto make = [](const COnePage& page) {
        MachinePara para;
        para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
        para.xOutputPerMetre = para.yOutputPerMetre = 10000;
        para.squareness = 100;
        para.drawSpeed = para.fullCutSpeed = para.halfCutSpeed = para.travelSpeed = 50;
        return MakeKnifePath(page, PrepareInputs{}, para);
    };
    static const KnifePath pieces = make(Page(500));
    static const KnifePath strokes = make(Page(10));
    return pointsPerCurve == 500 ? pieces : strokes;
}

PlotScene OverlaysOn(const CSetDisp& display, const KnifePath& path)
{
    PlotScene scene = PlotScene::Plain(display);
    scene.knifePath = &path;
    scene.pathMap = display.View;
    scene.showTool = true;
    scene.tool = ToolAtTime(path, path.Seconds() * 2 / 3);
    scene.jobPath = &path;
    scene.jobMap = display.View;
    const ToolAt head = ToolAtTime(path, path.Seconds() / 2);
    scene.jobReached = head.reached;
    scene.jobPosition = head.position;
    scene.showHead = true;
    return scene;
}

struct Timing {
    double thread;
    double wall;
};

Timing TimeRedraw(PlotPainter& painter, QImage& image, const CSetDisp& display, const COnePage& page,
                  const PlotScene& scene)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = ThreadSeconds();
    painter.DrawAll(image, display, &page, true, scene);
    return {ThreadSeconds() - start, std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count()};
}

double TimeFloor(QImage& image, const CSetDisp& display, const COnePage& page)
{
    const double start = ThreadSeconds();
    image.fill(Qt::black);
    int64_t sum = 0;
    for (const CCurve& curve : page.m_Curves)
        for (const Point p : curve.m_pPoints) {
            const Point q = display.View.MapToScreen(p);
            sum += q.x + q.y;
        }
    benchmark::DoNotOptimize(sum);
    return ThreadSeconds() - start;
}

// Arguments: points per curve, zoom steps of 1.25 at the centre, overlays off or on.
void BM_Redraw(benchmark::State& state)
{
    const int pointsPerCurve = static_cast<int>(state.range(0));
    const COnePage& page = Page(pointsPerCurve);
    CSetDisp display;
    SetUpDisplay(display, std::pow(1.25, static_cast<double>(state.range(1))));
    const PlotScene scene = state.range(2) != 0 ? OverlaysOn(display, PathOf(pointsPerCurve)) : PlotScene::Plain(display);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    PlotPainter painter;
    double best = 1e9;
    double bestWall = 1e9;
    double floor = 1e9;
    for (auto _ : state) {
        const Timing t = TimeRedraw(painter, image, display, page, scene);
        best = std::min(best, t.thread);
        bestWall = std::min(bestWall, t.wall);
        floor = std::min(floor, TimeFloor(image, display, page));
        state.SetIterationTime(t.thread);
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["best_wall_ms"] = bestWall * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["x_floor"] = best / floor;
    if (best * 1e3 > kBoundMs)
        state.SkipWithError(("redraw took " + std::to_string(best * 1e3) + " ms, more than the bound").c_str());
}
BENCHMARK(BM_Redraw)
    ->ArgsProduct({{500, 10}, {0, 4, 12}, {0, 1}})
    ->ArgNames({"points_per_curve", "zoom_steps", "overlays"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
