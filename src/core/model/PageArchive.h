#pragma once

#include "base/Result.h"
#include "model/Page.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// Reads a page list from a page archive (layout in PageArchive.cpp). On success `pages` receives
// the pages read, in order, each with 1 copy and no selected curves. On failure `pages` is left
// exactly as it was: a damaged archive never yields half a page, and never costs the caller the
// pages it already had. The message says what failed and at which byte.
Result ReadPageArchive(std::span<const uint8_t> bytes, std::vector<COnePage>& pages);
Result ReadPageArchiveFile(const std::string& path, std::vector<COnePage>& pages);

} // namespace vantrel
