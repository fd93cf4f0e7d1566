#pragma once

#include "hpgl/HpglTransform.h"
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrel {

// A coordinate as stored: HpglRound, then kept within kCoordLimit so that no later sum or
// difference of two coordinates overflows. Within the limits floor(v + 0.5) comes from a
// truncation instead of a call into the maths library: a file holds millions of coordinates.
inline int32_t ToCoordinate(double v)
{
    const double shifted = v + 0.5;
    if (shifted >= -kCoordLimit && shifted < kCoordLimit + 1) {
        const auto truncated = static_cast<int32_t>(shifted);
        return truncated > shifted ? truncated - 1 : truncated;
    }
    return TruncToInt(std::clamp(HpglRound(v), -kCoordLimit, kCoordLimit));
}

inline Point ToPoint(ExactPoint p)
{
    return {ToCoordinate(p.x), ToCoordinate(p.y)};
}

// A point reached by steps, kept on the page as a rounded one would be; NaN (a step of an
// infinite size taken across) counts as 0.
inline double KeepOnPage(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, -kCoordLimit, kCoordLimit);
}

inline ExactPoint KeepOnPage(ExactPoint p)
{
    return {KeepOnPage(p.x), KeepOnPage(p.y)};
}

} // namespace vantrel
