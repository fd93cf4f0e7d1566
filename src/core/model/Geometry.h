#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Plotter units: int32, 1/40 mm, x to the right, y upward. Lengths and angles are doubles.
namespace vantrel {

inline constexpr int kUnitsPerMm = 40;

// Angles are normalised and turned into degrees with these values, not the library's pi, so that
// results match the machine's own arithmetic bit for bit.
inline constexpr double kPi = 3.14159265359;
inline constexpr double kTwoPi = 6.28318530718;

// The difference of two atan2 directions (within one full turn either way) as a turn in
// (-halfTurn, halfTurn], in radians by default or in degrees with halfTurn 180. Exactly half a
// turn clockwise counts as half a turn counterclockwise: the corner loops take the sign of the
// turn, so at -kPi a loop is drawn counterclockwise. A reversal, whose atan2 difference is the
// library's pi (just inside kPi), keeps its own sign.
constexpr double FoldTurn(double turn, double halfTurn = kPi)
{
    if (turn > halfTurn)
        return turn - 2 * halfTurn;
    if (turn <= -halfTurn)
        return turn + 2 * halfTurn;
    return turn;
}

// The reader keeps every coordinate within this range, so that sums and differences of two
// coordinates never leave int32.
inline constexpr double kCoordLimit = 1000000000.0;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// a - b in double, taken in 64 bits so that no pair of int32 coordinates overflows.
inline double Diff(int32_t a, int32_t b)
{
    return static_cast<double>(int64_t{a} - b);
}

inline double Distance(Point a, Point b)
{
    const double dx = Diff(a.x, b.x);
    const double dy = Diff(a.y, b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The direction of the segment from `from` to `to`, in (-pi, pi] as atan2 gives it.
inline double SegmentAngle(Point from, Point to)
{
    return std::atan2(Diff(to.y, from.y), Diff(to.x, from.x));
}

// floor(v + 0.5), with a magnitude above 5e75 giving 1: the rounding of the HP-GL reader and of
// the shear. The result is still a double; callers clamp it into their range.
inline double HpglRound(double v)
{
    if (std::fabs(v) > 5e75)
        return 1.0;
    return std::floor(v + 0.5);
}

// Double to int32 toward zero, saturating at the int32 range (NaN gives 0), so that no
// conversion is undefined however far a computation ran.
inline int32_t TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (v <= lo)
        return std::numeric_limits<int32_t>::min();
    if (v >= hi)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Integer sum that saturates at the int32 range instead of overflowing.
inline int32_t SaturatingAdd(int32_t a, int64_t b)
{
    const int64_t r = int64_t{a} + b;
    if (r < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

} // namespace vantrel
