#include "formats/Flatten.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vantrel {

namespace {

// The distance from p to the segment a-b: a control point beyond an end is measured to that end.
double DistanceToChord(Vec2 p, Vec2 a, Vec2 b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    const double along = squared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared : 0;
    if (along <= 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    if (along >= 1)
        return std::hypot(p.x - b.x, p.y - b.y);
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(squared);
}

Vec2 Mid(Vec2 a, Vec2 b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

bool Finite(Vec2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void Cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, int depth, const EmitPoint& emit)
{
    // The curve lies within the hull of its control points, so inner points close to the chord
    // keep the whole curve close to it.
    const bool flat = std::max(DistanceToChord(p1, p0, p3), DistanceToChord(p2, p0, p3)) <= kFlatness;
    if (flat || depth >= kMaxBezierDepth || !Finite(p0) || !Finite(p3)) {
        emit(p3);
        return;
    }
    // De Casteljau's halving: m lies on the curve and ends the first half, which is emitted first
    // to keep the points in order.
    const Vec2 a = Mid(p0, p1), b = Mid(p1, p2), c = Mid(p2, p3);
    const Vec2 ab = Mid(a, b), bc = Mid(b, c), m = Mid(ab, bc);
    Cubic(p0, a, ab, m, depth + 1, emit);
    Cubic(m, bc, c, p3, depth + 1, emit);
}

Vec2 Projected(const Weighted& p)
{
    return {p.x / p.w, p.y / p.w};
}

// The rational curve's control points halved with de Casteljau's algorithm in homogeneous form:
// `left` receives the first half, `control` becomes the second.
void Halve(std::vector<Weighted>& control, std::vector<Weighted>& left)
{
    const std::size_t n = control.size();
    std::vector<Weighted> right(n);
    left.resize(n);
    left[0] = control[0];
    right[n - 1] = control[n - 1];
    for (std::size_t level = 1; level < n; ++level) {
        for (std::size_t i = 0; i + level < n; ++i)
            control[i] = {(control[i].x + control[i + 1].x) / 2, (control[i].y + control[i + 1].y) / 2,
                          (control[i].w + control[i + 1].w) / 2};
        left[level] = control[0];
        right[n - 1 - level] = control[n - 1 - level];
    }
    control = std::move(right);
}

void RationalBezier(std::vector<Weighted> control, int depth, const EmitPoint& emit)
{
    const Vec2 first = Projected(control.front());
    const Vec2 last = Projected(control.back());
    bool flat = true;
    for (std::size_t i = 1; flat && i + 1 < control.size(); ++i)
        flat = DistanceToChord(Projected(control[i]), first, last) <= kFlatness;
    if (flat || depth >= kMaxBezierDepth || !Finite(first) || !Finite(last)) {
        emit(last);
        return;
    }
    std::vector<Weighted> left;
    Halve(control, left);
    RationalBezier(std::move(left), depth + 1, emit);
    RationalBezier(std::move(control), depth + 1, emit);
}

} // namespace

Affine Affine::After(const Affine& in) const
{
    // `in` is applied first, then this one: a scale by 2 after a shift by 1 takes 0 to 2.
    return {a * in.a + c * in.b, b * in.a + d * in.b, a * in.c + c * in.d,
            b * in.c + d * in.d, a * in.e + c * in.f + e, b * in.e + d * in.f + f};
}

double Affine::MaxScale() const
{
    // The largest singular value of [a c; b d].
    const double s = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    // For an even scale of 2, s is 8 and det 4, so the inner root is 0 and the result 2. Rounding
    // can push that difference just below zero, hence the max.
    return std::sqrt((s + std::sqrt(std::max(0.0, s * s - 4 * det * det))) / 2);
}

double Affine::Rotation() const
{
    return std::atan2(b, a);
}

Affine Affine::Rotate(double radians)
{
    const double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
}

void FlattenArc(Vec2 centre, double rx, double ry, double rotation, double start, double sweep, const Affine& to,
                const EmitPoint& emit)
{
    constexpr double kTurn = 2 * std::numbers::pi;
    const double radius = std::max(std::fabs(rx), std::fabs(ry)) * to.MaxScale();
    if (!std::isfinite(radius) || !std::isfinite(sweep) || !std::isfinite(start))
        return;
    sweep = std::clamp(sweep, -kTurn, kTurn);
    const double most = std::max(1.0, std::ceil(kMaxSegmentsPerTurn * std::fabs(sweep) / kTurn));
    // A chord of angle a lies r (1 - cos(a / 2)) = 2 r sin^2(a / 4) from its arc; written with the
    // sine, the step keeps its precision for radii far beyond the tolerance, where it is tiny.
    double pieces = 1;
    if (radius > kFlatness) {
        const double step = 4 * std::asin(std::sqrt(kFlatness / (2 * radius)));
        pieces = step > 0 ? std::ceil(std::fabs(sweep) / step) : most;
    }
    const int n = static_cast<int>(std::clamp(pieces, 1.0, most));
    const Affine local = Affine::Translate(centre.x, centre.y).After(Affine::Rotate(rotation));
    const Affine whole = to.After(local);
    for (int i = 1; i <= n; ++i) {
        const double t = start + sweep * i / n;
        emit(whole.Apply({rx * std::cos(t), ry * std::sin(t)}));
    }
}

void FlattenCubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, const EmitPoint& emit)
{
    Cubic(p0, p1, p2, p3, 0, emit);
}

void FlattenRationalBezier(std::span<const Weighted> control, const EmitPoint& emit)
{
    if (control.size() >= 2)
        RationalBezier(std::vector<Weighted>(control.begin(), control.end()), 0, emit);
}

} // namespace vantrel
