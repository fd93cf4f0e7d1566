#pragma once

#include "base/Result.h"
#include "model/Page.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

class CSettings;

// The pages as the text of one HP-GL file, pen numbers and scales from the settings.
Result PltText(const std::vector<COnePage>& pages, const CSettings& settings, std::string& text);

// Writes the pages as one HP-GL file, pen numbers and scales from the settings; a file that cannot
// be written changes nothing. On success the file's size goes to `bytes` when given.
Result ExportPlt(const std::vector<COnePage>& pages, const CSettings& settings, const std::string& path,
                 size_t* bytes = nullptr);

} // namespace vantrel
