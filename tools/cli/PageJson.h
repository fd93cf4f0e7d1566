/*
 * Declares the writers that turn pages into JSON for the commands.
 */
#pragma once

#include "record/JsonWriter.h"
#include "model/Page.h"

#include <vector>

namespace vantrel {

// {"name":..,"pageNo":N,"copies":N,"box":[minX,minY,maxX,maxY],"penMax":[x,y],"cutMax":[x,y],
//  "curves":[{"kind":K,"points":[[x,y],...]},...]}
void WritePage(JsonWriter& json, const COnePage& page);
// An array of these objects, [] for no pages.
void WritePages(JsonWriter& json, const std::vector<COnePage>& pages);

} // namespace vantrel
