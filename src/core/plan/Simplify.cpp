#include "plan/Simplify.h"

#include <algorithm>
#include <cmath>

namespace vantrel::plan {

namespace {

// Rounding in the angles must never let a point past the tolerance.
constexpr double kSafety = 1.0 - 1e-9;

// The directions from an anchor that pass within the tolerance of every point seen since it, as
// angles around the direction of the first point that constrains them.
class Wedge {
public:
    Wedge(Point anchor, double tolerance) : m_anchor(anchor), m_tolerance(tolerance) {}

    // A point the line from the anchor must pass.
    void Pass(Point p)
    {
        const double r = Distance(m_anchor, p);
        if (r <= m_tolerance)
            return;
        m_reach = std::max(m_reach, r);
        const double half = std::asin(m_tolerance / r);
        if (!m_aimed) {
            m_aimed = true;
            m_reference = std::atan2(Diff(p.y, m_anchor.y), Diff(p.x, m_anchor.x));
            m_low = -half;
            m_high = half;
            return;
        }
        const double a = Around(p);
        m_low = std::max(m_low, a - half);
        m_high = std::min(m_high, a + half);
    }

    // The line from the anchor to p passes every point seen, and p is as far out as any of them.
    bool Allows(Point p) const
    {
        if (!m_aimed)
            return true;
        if (Distance(m_anchor, p) < m_reach)
            return false;
        const double a = Around(p);
        return m_low <= a && a <= m_high;
    }

private:
    double Around(Point p) const
    {
        return FoldTurn(std::atan2(Diff(p.y, m_anchor.y), Diff(p.x, m_anchor.x)) - m_reference);
    }

    Point m_anchor;
    double m_tolerance;
    bool m_aimed = false;
    double m_reference = 0.0;
    double m_low = 0.0;
    double m_high = 0.0;
    double m_reach = 0.0;
};

} // namespace

std::vector<Point> SimplifyStroke(std::span<const Point> points, double tolerance)
{
    if (!(tolerance > 0.0) || points.size() <= 2)
        return {points.begin(), points.end()};
    const double within = tolerance * kSafety;
    std::vector<Point> kept;
    kept.push_back(points.front());
    size_t anchor = 0;
    while (anchor + 1 < points.size()) {
        Wedge wedge(points[anchor], within);
        size_t end = anchor + 1;
        wedge.Pass(points[end]);
        while (end + 1 < points.size() && wedge.Allows(points[end + 1]))
            wedge.Pass(points[++end]);
        kept.push_back(points[end]);
        anchor = end;
    }
    return kept;
}

} // namespace vantrel::plan
