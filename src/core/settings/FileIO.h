#pragma once

#include "base/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kTempFileSuffix = ".tmp";

// Replaces the file at `path` with `bytes` so that the file is never lost or left half written:
// the bytes go to `path` + ".tmp" in the same folder, are flushed to the disk, and that file is
// then renamed over `path`. On failure the old file is left as it was, the temporary file is
// removed, and the error names the step and the file.
Result ReplaceFileContents(const std::string& path, std::string_view bytes);

} // namespace vantrel
