#pragma once

#include "formats/DxfEntities.h"

namespace vantrel::dxf {

// Gives a spline known only by its fit points the control points and knots of the curve through
// them, as CAD programs and ezdxf build it: the cubic B-spline interpolating the points at their
// chord-length parameters, its knots those parameters, its end derivatives along the file's start
// and end tangents when it gives both, else along tangents estimated from five points, each as
// long as the polyline through the points. Repeated fit points count once. False when fewer than
// two different points remain, or the points give no finite curve.
bool FitThroughPoints(Spline& spline);

// Points of a spline whose degree, knots and control points have been checked, after its first
// point: each span in turn as a rational Bezier curve on the page (`to`), flattened within
// kFlatness of the curve. Stops between spans once `full` says so.
void FlattenSpline(const Spline& spline, const Affine& to, const EmitPoint& emit, const std::function<bool()>& full);

} // namespace vantrel::dxf
