#pragma once

#include "model/Page.h"
#include "record/PageRecord.h"

namespace vantrel {

// Lengths by tool in plotter units (pen, half cut, full cut, travel: the order of Tool) as metres.
ToolMetres MetresOf(const ToolLengths& lengths);

} // namespace vantrel
