#pragma once

#include "model/Page.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

class CSettings;

struct ExportResult {
    bool ok = true;
    std::string error;
    size_t bytes = 0;
};

// Writes the pages as one HP-GL file, pen numbers and scales from the settings; a file that cannot
// be written changes nothing.
ExportResult ExportPlt(const std::vector<COnePage>& pages, const CSettings& settings, const std::string& path);

} // namespace vantrel
