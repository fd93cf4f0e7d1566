/*
 * Divides each tool's length by one constant factor, matching input to output by index alone.
 */
#include "record/PathLengths.h"

#include "model/Geometry.h"

namespace vantrel {

namespace {

constexpr double kMmPerMetre = 1000.0;
constexpr double kUnitsPerMetre = kUnitsPerMm * kMmPerMetre;

// Reordering Tool would otherwise credit lengths to the wrong tool unnoticed, so it stops the
// build here.
static_assert(static_cast<size_t>(Tool::Pen) == 0 && static_cast<size_t>(Tool::HalfCut) == 1 &&
              static_cast<size_t>(Tool::FullCut) == 2 && static_cast<size_t>(Tool::Travel) == 3);

} // namespace

ToolMetres MetresOf(const ToolLengths& lengths)
{
    ToolMetres metres{};
    for (size_t tool = 0; tool < kToolCount; ++tool)
        metres[tool] = lengths[tool] / kUnitsPerMetre;
    return metres;
}

} // namespace vantrel
