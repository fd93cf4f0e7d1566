#pragma once

#include "job/KnifePath.h"
#include "model/ViewMap.h"

#include <cstddef>
#include <cstdint>

namespace vantrel {

class CSetDisp;

// What the plot view draws beyond the page itself, as the view menu and the job call for it.
// Without any of it (Plain) the view looks exactly as it always has: the display area, the page
// at its own coordinates. A page the list marks as not fitting is outlined whatever the menu says,
// as its row is drawn in red.
struct PlotScene {
    int32_t areaWidthMm = 0;  // the frame and the grid: the display area, or the machine's table
    int32_t areaHeightMm = 0;
    ToolMaps page;            // where the page's curves are drawn and hit, by tool
    bool pageDoesNotFit = false; // the page's mark from the table check: outlined in red where it lies

    // The knife path over the page: its points at pathMap, in a colour running from the first
    // cut to the last, travel dashed; the tool drawn where the slider puts it.
    const KnifePath* knifePath = nullptr;
    ViewMap pathMap;
    bool showTool = false;
    ToolAt tool;

    // The page being cut: the part already cut drawn over the job's path, and the head.
    const KnifePath* jobPath = nullptr;
    ViewMap jobMap;
    size_t jobReached = 0;
    Point jobPosition; // where along the path the head stands, plotter units of the path
    bool showHead = false;

    // The machine's head where it stands on the table, plotter units of the table.
    bool showTableHead = false;
    Point tableHead;

    static PlotScene Plain(const CSetDisp& display);
};

} // namespace vantrel
