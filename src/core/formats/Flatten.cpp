/*
 * Turns arcs, cubic Bezier curves and parametric functions into points joined by straight lines,
 * and holds the matrix arithmetic of Affine. An arc's step count is worked out beforehand, while
 * the other curves are halved until they lie close to their chords. The start point is not
 * emitted, so a caller has to begin its path there.
 */
#include "formats/Flatten.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

double DistanceToChord(Vec2 p, Vec2 a, Vec2 b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    // The cross product over the length gives the distance to the whole line through a and b: for
    // (1, 1) and the chord (0, 0) to (2, 0) it is 2 / 2 = 1.
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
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

void Function(const std::function<Vec2(double)>& f, double t0, Vec2 p0, double t1, Vec2 p1, int depth,
              const EmitPoint& emit)
{
    const double tm = (t0 + t1) / 2;
    const Vec2 pm = f(tm);
    // Only the midpoint is tested, and p1 is emitted, not pm. The depth limit ends the halving
    // where a function never gets flat.
    if (depth >= kMaxBezierDepth || !Finite(pm) || DistanceToChord(pm, p0, p1) <= kFlatness) {
        emit(p1);
        return;
    }
    Function(f, t0, p0, tm, pm, depth + 1, emit);
    Function(f, tm, pm, t1, p1, depth + 1, emit);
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
    const double turns = std::fabs(sweep) / kTurn;
    // A chord of angle a lies r (1 - cos(a / 2)) from its arc.
    double pieces = 1;
    // A radius within the tolerance needs one piece; for very small ones the argument of acos
    // would fall below -1.
    if (radius > kFlatness) {
        const double step = 2 * std::acos(1 - kFlatness / radius);
        pieces = std::ceil(std::fabs(sweep) / step);
    }
    // The inner max keeps the upper bound at 1 or more when the sweep is 0, as clamp needs bounds
    // in order.
    const int n = static_cast<int>(std::clamp(pieces, 1.0, std::max(1.0, std::ceil(kMaxSegmentsPerTurn * turns))));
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

void FlattenFunction(const std::function<Vec2(double)>& f, double t0, double t1, int pieces, const EmitPoint& emit)
{
    // An S-shaped curve can cross its chord at the midpoint and look flat there, so callers ask
    // for several pieces to start with.
    pieces = std::max(pieces, 1);
    double ta = t0;
    Vec2 pa = f(t0);
    for (int i = 1; i <= pieces; ++i) {
        const double tb = t0 + (t1 - t0) * i / pieces;
        const Vec2 pb = f(tb);
        Function(f, ta, pa, tb, pb, 0, emit);
        ta = tb;
        pa = pb;
    }
}

} // namespace vantrel
