/*
 * Maps the file's coordinates to plotter units: first a factor and an offset for each axis, then a
 * rotation by whole quarter turns. Map takes positions; MapStep takes differences, so it leaves
 * out the offset, and UnmapStep reverses it. The setters return false for numbers they cannot use
 * and then change nothing. They keep m_sx and m_sy finite and nonzero, which the division in
 * UnmapStep relies on.
 */
#include "hpgl/HpglTransform.h"

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr double kDegreesPerQuarterTurn = 90.0;
constexpr double kFullTurnDegrees = 360.0;
constexpr int kQuarterTurnsPerTurn = 4;
constexpr double kCentredPercent = 50.0;
constexpr double kFullPercent = 100.0;

constexpr double kAnisotropic = 0; // SC types
constexpr double kIsotropic = 1;
constexpr double kPointFactor = 2;

// Scaling points are plotter units: whole, and on the page.
double ScalingPoint(double v)
{
    return std::clamp(HpglRound(v), -kCoordLimit, kCoordLimit);
}

bool Usable(double scale)
{
    return std::isfinite(scale) && scale != 0;
}

} // namespace

void HpglTransform::Reset()
{
    m_p1 = kDefaultP1;
    m_p2 = kDefaultP2;
    m_quarterTurns = 0;
    ScalingOff();
}

void HpglTransform::ScalingOff()
{
    m_scaling = false;
    m_sx = m_sy = 1;
    m_ox = m_oy = 0;
    m_scalingCount = 0;
}

bool HpglTransform::SetScalingPoints(std::span<const double> params)
{
    ExactPoint p1 = kDefaultP1;
    ExactPoint p2 = kDefaultP2;
    if (params.size() == 2 || params.size() >= 4) {
        p1 = {ScalingPoint(params[0]), ScalingPoint(params[1])};
        // With two numbers P2 moves along with P1. From P1 0,0 and P2 1000,800, the numbers 100,50
        // give P2 1100,850, unless the limit clamps it.
        p2 = params.size() >= 4 ? ExactPoint{ScalingPoint(params[2]), ScalingPoint(params[3])}
                                : ExactPoint{ScalingPoint(p1.x + m_p2.x - m_p1.x), ScalingPoint(p1.y + m_p2.y - m_p1.y)};
    } else if (!params.empty()) {
        return false;
    }
    m_p1 = p1;
    m_p2 = p2;
    // Scaling in force follows the new points; if they leave it nothing to map onto, it goes.
    if (m_scaling && !ApplyScaling({m_scalingNumbers.data(), m_scalingCount}))
        ScalingOff();
    return true;
}

bool HpglTransform::SetScaling(std::span<const double> params)
{
    if (params.empty()) {
        ScalingOff();
        return true;
    }
    if (!ApplyScaling(params))
        return false;
    // Kept because SetScalingPoints works the scaling out again from them, and only after success,
    // so refused numbers do not replace those in force.
    m_scalingCount = std::min(params.size(), kMaxScalingNumbers);
    std::copy_n(params.begin(), m_scalingCount, m_scalingNumbers.begin());
    return true;
}

bool HpglTransform::ApplyScaling(std::span<const double> params)
{
    if (params.size() < 4)
        return false;
    const double type = params.size() >= 5 ? params[4] : kAnisotropic;
    const double spanX = m_p2.x - m_p1.x;
    const double spanY = m_p2.y - m_p1.y;
    double sx = 0, sy = 0, ox = 0, oy = 0;
    // Each axis gives the user coordinate that lies on P1 and a factor. With P1.x 100 and the
    // numbers 10 and 2, ox is 80, and 10 maps to 80 + 20 = 100.
    if (type == kPointFactor) {
        sx = params[1];
        sy = params[3];
        ox = m_p1.x - params[0] * sx;
        oy = m_p1.y - params[2] * sy;
    } else if (type == kAnisotropic || type == kIsotropic) {
        const double userX = params[1] - params[0];
        const double userY = params[3] - params[2];
        sx = spanX / userX;
        sy = spanY / userY;
        double shiftX = 0, shiftY = 0;
        if (type == kIsotropic) {
            // Both axes take the smaller factor, each with its own sign, and the room left over is
            // shared out by percentage. A span of 1000 by 500 for 10 by 10 units gives factors 100
            // and 50, so 50 for both; x leaves 500 free, and 50 percent shifts it by 250.
            const double s = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
            const double left = params.size() >= 6 ? std::clamp(params[5], 0.0, kFullPercent) : kCentredPercent;
            const double bottom = params.size() >= 7 ? std::clamp(params[6], 0.0, kFullPercent) : kCentredPercent;
            shiftX = std::copysign((std::fabs(spanX) - std::fabs(userX * s)) * left / kFullPercent, spanX);
            shiftY = std::copysign((std::fabs(spanY) - std::fabs(userY * s)) * bottom / kFullPercent, spanY);
        }
        ox = m_p1.x + shiftX - params[0] * sx;
        oy = m_p1.y + shiftY - params[2] * sy;
    } else {
        return false;
    }
    // An empty user range divides by zero, and scaling points level on an axis give a factor of 0.
    // Both stop here, before a member changes.
    if (!Usable(sx) || !Usable(sy) || !std::isfinite(ox) || !std::isfinite(oy))
        return false;
    m_scaling = true;
    m_sx = sx;
    m_sy = sy;
    m_ox = ox;
    m_oy = oy;
    return true;
}

bool HpglTransform::SetRotation(std::span<const double> params)
{
    const double angle = params.empty() ? 0.0 : params[0];
    if (!std::isfinite(angle) || std::fmod(angle, kDegreesPerQuarterTurn) != 0)
        return false;
    // fmod keeps the sign, so -90 becomes 270 and three quarter turns; 450 becomes 90 and one.
    double turn = std::fmod(angle, kFullTurnDegrees);
    if (turn < 0)
        turn += kFullTurnDegrees;
    m_quarterTurns = static_cast<int>(turn / kDegreesPerQuarterTurn) % kQuarterTurnsPerTurn;
    return true;
}

ExactPoint HpglTransform::Rotate(ExactPoint p) const
{
    switch (m_quarterTurns) {
    case 1:
        return {-p.y, p.x};
    case 2:
        return {-p.x, -p.y};
    case 3:
        return {p.y, -p.x};
    default:
        return p;
    }
}

ExactPoint HpglTransform::Map(double u, double v) const
{
    if (!m_scaling)
        return Rotate({u, v});
    return Rotate({m_ox + u * m_sx, m_oy + v * m_sy});
}

ExactPoint HpglTransform::MapStep(double du, double dv) const
{
    return Rotate({du * m_sx, dv * m_sy});
}

ExactPoint HpglTransform::UnmapStep(ExactPoint step) const
{
    // The rotation came last in MapStep, so it is undone first. With one quarter turn and factors
    // 2 and 4, the step 3,5 maps to -20,6, which turns back to 6,20 and divides to 3,5.
    ExactPoint back = step;
    for (int turn = 0; turn < m_quarterTurns; ++turn)
        back = {back.y, -back.x}; // a quarter turn clockwise
    return {back.x / m_sx, back.y / m_sy};
}

} // namespace vantrel
