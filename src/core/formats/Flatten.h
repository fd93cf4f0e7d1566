#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace vantrel {

// Curves of a drawing become polylines whose points lie within kFlatness of the true curve.
// Coordinates here are millimetres of the page; a transform takes a drawing's own coordinates
// there, and the tolerance is kept on the page, after the transform.
inline constexpr double kFlatness = 0.025; // mm

// A full turn of an arc is never cut into more pieces than this, so that a far-flung radius cannot
// make millions of points: arcs up to kFlatArcRadius keep the tolerance, larger ones are coarser.
inline constexpr int kMaxSegmentsPerTurn = 4096;
inline constexpr double kFlatArcRadius = 85000.0; // mm, about kFlatness * 2 * 4096^2 / pi^2

// The pieces a Bezier curve is cut into, at most 2^kMaxBezierDepth.
inline constexpr int kMaxBezierDepth = 12;

struct Vec2 {
    double x = 0;
    double y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f: the order of an SVG matrix(a b c d e f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // This transform applied after `inner`.
    Affine After(const Affine& inner) const;
    // The largest factor by which the transform stretches a length.
    double MaxScale() const;
    // The angle (radians) to which the x axis turns.
    double Rotation() const;

    static Affine Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine Rotate(double radians);
};

using EmitPoint = std::function<void(Vec2)>;

// Points of an elliptic arc after `start`, through the end, mapped by `to`: centre, radii, the
// ellipse's rotation, the start angle and the signed sweep, all in the drawing's own coordinates,
// angles in radians.
void FlattenArc(Vec2 centre, double rx, double ry, double rotation, double start, double sweep, const Affine& to,
                const EmitPoint& emit);

// Points of a cubic Bezier after p0, through p3; the control points are on the page already.
void FlattenCubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, const EmitPoint& emit);

// A control point of a rational curve in homogeneous form: (x w, y w, w), w > 0.
struct Weighted {
    double x = 0;
    double y = 0;
    double w = 1;
};

// Points of a rational Bezier curve of any degree after its first control point, through its
// last; the control points are on the page already. Like FlattenCubic, each piece is halved
// until every control point lies within the tolerance of the piece's chord, the segment between
// its ends: the curve lies within the hull of its control points, so the whole piece does too,
// also where the control polygon folds back past an end.
void FlattenRationalBezier(std::span<const Weighted> control, const EmitPoint& emit);

} // namespace vantrel
