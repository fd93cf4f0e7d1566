#pragma once

#include "formats/Flatten.h"
#include "model/Page.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel::test {

// The fixture's bytes.
std::string Fixture(const std::string& name);

// The curves of a page drawn with the tool, in page order.
std::vector<const CCurve*> CurvesOf(const COnePage& page, int tool);

// Plotter units to millimetres.
Vec2 Mm(Point p);

// The greatest distance (mm) from a point of the curve, or the middle of one of its chords, to the analytic curve f(t), t in [0, 1],
// sampled finely enough that the sampling adds less than a micrometre.
double FarthestFrom(const CCurve& curve, const std::function<Vec2(double)>& f);
// The other way round: the greatest distance (mm) from a point of f(t), t in [0, 1], to the curve's
// polyline, which shows a part of the curve the polyline leaves out.
double MissedBy(const CCurve& curve, const std::function<Vec2(double)>& f);

// The point at t of the B-spline of the degree, knots and control points (unit weights).
Vec2 BSplineAt(int degree, const std::vector<double>& knots, const std::vector<Vec2>& control, double t);

// A point of a page may lie the flattening tolerance and half a plotter unit of rounding away.
inline constexpr double kAllowedMm = kFlatness + 0.5 / 40 + 1e-9;

} // namespace vantrel::test
