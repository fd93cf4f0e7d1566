#pragma once

#include "model/Page.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

struct ArchiveResult {
    bool ok = true;
    std::string error; // says what failed and at which byte offset
};

// Reads a page list from a page archive (layout in PageArchive.cpp). On success `pages` receives
// the pages read, in order, each with 1 copy and no selected curves. On failure `pages` is left
// exactly as it was: a damaged archive never yields half a page, and never costs the caller the
// pages it already had.
ArchiveResult ReadPageArchive(std::span<const uint8_t> bytes, std::vector<COnePage>& pages);
ArchiveResult ReadPageArchiveFile(const std::string& path, std::vector<COnePage>& pages);

} // namespace vantrel
