#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace vantrel {

// A point of the page in plotter units before rounding.
struct ExactPoint {
    double x = 0;
    double y = 0;
};

// Where the numbers of a plot file land on the page. Without scaling and rotation a number is a
// plotter unit as it stands. SC makes them user units: its rectangle of user units maps onto the
// scaling points P1 and P2 (IP), which are plotter units. RO then turns the whole drawing by
// quarter turns counter-clockwise about the origin: a flatbed has no sheet whose corner the
// drawing would have to stay on, and the page is moved to its edges afterwards if the settings
// say so. IW (a clipping window) is not kept: nothing is clipped.
//
// With no IP, P1 is (0, 0) and P2 (10000, 7200), the span of the scaling points of an A4
// landscape plotter, for which instruments that scale without IP wrote their plots.
class HpglTransform {
public:
    static constexpr ExactPoint kDefaultP1{0, 0};
    static constexpr ExactPoint kDefaultP2{10000, 7200};

    // IN: default scaling points, no scaling, no rotation.
    void Reset();
    // DF, and SC without numbers.
    void ScalingOff();

    // Each returns false, changing nothing, when its numbers describe nothing it can do.
    // IP: none (the defaults), two (P1, with P2 following it) or four (P1 and P2).
    bool SetScalingPoints(std::span<const double> params);
    // SC xmin, xmax, ymin, ymax [, 0]: the rectangle onto P1 and P2; [, 1 [, left, bottom]]: the
    // same with one scale for both axes, the room left over shared by the percentages (50, 50);
    // SC xmin, xfactor, ymin, yfactor, 2: user (xmin, ymin) at P1, plotter units per user unit.
    bool SetScaling(std::span<const double> params);
    // RO: none is 0; a multiple of 90 degrees.
    bool SetRotation(std::span<const double> params);

    bool Identity() const { return !m_scaling && m_quarterTurns == 0; }
    int QuarterTurns() const { return m_quarterTurns; }

    // A point of the file, and a step between two points, as plotter units on the page.
    ExactPoint Map(double u, double v) const;
    ExactPoint MapStep(double du, double dv) const;
    // The step of the file that MapStep turns into this step of the page.
    ExactPoint UnmapStep(ExactPoint step) const;

private:
    static constexpr std::size_t kMaxScalingNumbers = 7;

    ExactPoint Rotate(ExactPoint p) const;
    bool ApplyScaling(std::span<const double> params);

    ExactPoint m_p1 = kDefaultP1;
    ExactPoint m_p2 = kDefaultP2;
    bool m_scaling = false;
    double m_sx = 1, m_sy = 1; // plotter units per user unit
    double m_ox = 0, m_oy = 0; // where user (0, 0) lies
    std::array<double, kMaxScalingNumbers> m_scalingNumbers{}; // the last SC, for a later IP
    std::size_t m_scalingCount = 0;
    int m_quarterTurns = 0;
};

} // namespace vantrel
