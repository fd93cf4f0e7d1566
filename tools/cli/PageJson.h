/*
 * Declares the writers that append one page, or a list of them, to a JsonOut the caller owns.
 */
#pragma once

#include "JsonOut.h"
#include "model/Page.h"

#include <vector>

namespace vantrel {

// {"name":..,"pageNo":N,"copies":N,"box":[minX,minY,maxX,maxY],"penMax":[x,y],"cutMax":[x,y],
//  "curves":[{"kind":K,"points":[[x,y],...]},...]}
void WritePage(JsonOut& json, const COnePage& page);
// An empty list gives [].
void WritePages(JsonOut& json, const std::vector<COnePage>& pages);

} // namespace vantrel
