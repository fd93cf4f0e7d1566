#pragma once

#include "base/Result.h"
#include "model/Page.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// Larger files are refused before anything is read. 256 MiB hold 33 million points: about 64
// pages at the machine's limit of 524,286 points each, or 330 pages of 10^5 points, more than a
// queue ever holds; and the program that wrote these archives kept its whole list in a 32-bit
// address space. Reading holds the file and the pages at once, so about twice this at most.
inline constexpr size_t kMaxArchiveBytes = size_t{256} << 20;

// Reads a page list from a page archive (layout in PageArchive.cpp). On success `pages` receives
// the pages read, in order, each with 1 copy and no selected curves. On failure `pages` is left
// exactly as it was: a damaged archive never yields half a page, and never costs the caller the
// pages it already had. The message says what failed and at which byte. Bytes after the last page
// mark a damaged file too, so that a file of zeros is not taken for an empty list; memory that
// runs out is a failure like any other.
Result ReadPageArchive(std::span<const uint8_t> bytes, std::vector<COnePage>& pages);
Result ReadPageArchiveFile(const std::string& path, std::vector<COnePage>& pages);

} // namespace vantrel
