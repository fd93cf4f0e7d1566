#pragma once

#include "hpgl/HpglFile.h"
#include "model/Page.h"

#include <string>

namespace vantrel {

// What a DXF or SVG reader made of one file: its page, or why it was refused.
struct DrawingResult {
    enum Status { Read, Refused, FontsFailed };
    Status status = Read;
    std::string error; // names the entity or element and its line
    COnePage page;     // named and numbered as pages of plot files are
    IgnoredCounts ignored; // SVG: the elements that would be drawn and are not, by tag ("<text>")

    static DrawingResult Refuse(std::string why) { return {Refused, std::move(why), {}, {}}; }
};

} // namespace vantrel
