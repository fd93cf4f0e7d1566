/*
 * Measures in millimetres how far an imported curve and an exact parametric one lie apart, in both
 * directions. FarthestFrom goes from the curve's points to the shape, so it catches strays, and
 * MissedBy goes from the shape to the curve, so it catches parts left out. A close match needs
 * both to be small. BSplineAt can supply the exact shape for splines.
 */
#include "DrawingTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace vantrel::test {

namespace {

constexpr int kSamples = 20000;

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A segment of zero length would divide by zero, so t stays 0 and the distance is to a.
    const double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

} // namespace

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(VANTREL_FORMATS_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pointers refer into the page's own curves, so the page must outlive them unchanged.
std::vector<const CCurve*> CurvesOf(const COnePage& page, int tool)
{
    std::vector<const CCurve*> curves;
    for (const CCurve& c : page.m_Curves)
        if (c.m_nKind == tool)
            curves.push_back(&c);
    return curves;
}

Vec2 Mm(Point p)
{
    return {p.x / 40.0, p.y / 40.0};
}

// A curve without points gives 0, so a caller has to check for points separately.
double FarthestFrom(const CCurve& curve, const std::function<Vec2(double)>& f)
{
    std::vector<Vec2> samples;
    for (int i = 0; i <= kSamples; ++i)
        samples.push_back(f(static_cast<double>(i) / kSamples));
    // The points, and the middles of the chords between them, where a chord strays farthest.
    std::vector<Vec2> probes;
    const auto& points = curve.m_pPoints;
    for (std::size_t i = 0; i < points.size(); ++i) {
        probes.push_back(Mm(points[i]));
        if (i > 0)
            probes.push_back({(Mm(points[i - 1]).x + Mm(points[i]).x) / 2, (Mm(points[i - 1]).y + Mm(points[i]).y) / 2});
    }
    double farthest = 0;
    for (const Vec2 p : probes) {
        double nearest = INFINITY;
        for (std::size_t i = 1; i < samples.size(); ++i)
            nearest = std::min(nearest, SegmentDistance(p, samples[i - 1], samples[i]));
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

double MissedBy(const CCurve& curve, const std::function<Vec2(double)>& f)
{
    const auto& points = curve.m_pPoints;
    double farthest = 0;
    // Every fourth sample, 5001 in all, still ends exactly at t = 1.
    for (int i = 0; i <= kSamples; i += 4) {
        const Vec2 p = f(static_cast<double>(i) / kSamples);
        // With no points nearest stays infinite, and so does the result.
        double nearest = points.size() == 1 ? std::hypot(p.x - Mm(points[0]).x, p.y - Mm(points[0]).y) : INFINITY;
        for (std::size_t k = 1; k < points.size(); ++k)
            nearest = std::min(nearest, SegmentDistance(p, Mm(points[k - 1]), Mm(points[k])));
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

// de Boor's algorithm, t scaled from [0, 1] onto the knots' range.
Vec2 BSplineAt(int degree, const std::vector<double>& knots, const std::vector<Vec2>& control, double t)
{
    const auto p = static_cast<std::size_t>(degree);
    const double u = knots[p] + t * (knots[control.size()] - knots[p]);
    std::size_t k = p;
    // Stopping at the last control point keeps t = 1 in the final span. Degree 1, knots 0 0 1 2 2
    // and t = 0.75 give u = 1.5 and k = 2, halfway between control points 1 and 2.
    while (k + 1 < control.size() && knots[k + 1] <= u)
        ++k;
    std::vector<Vec2> d(control.begin() + static_cast<std::ptrdiff_t>(k - p), control.begin() + static_cast<std::ptrdiff_t>(k + 1));
    for (std::size_t r = 1; r <= p; ++r)
        for (std::size_t j = p; j >= r; --j) {
            const std::size_t i = k - p + j;
            const double a = (u - knots[i]) / (knots[i + p + 1 - r] - knots[i]);
            d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y};
        }
    return d[p];
}

} // namespace vantrel::test
