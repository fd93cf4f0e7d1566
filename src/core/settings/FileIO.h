#pragma once

#include "settings/SettingsResult.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kTempFileSuffix = ".tmp";

// Reads the whole file into `text`. A missing file leaves `text` empty and is no failure; a file
// longer than `maxBytes` is.
SettingsResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text);

// Replaces the file at `path` with `bytes` so that the file is never lost or left half written:
// the bytes go to `path` + ".tmp" in the same folder, are flushed to the disk, and that file is
// then renamed over `path`. On failure the old file is left as it was, the temporary file is
// removed, and the error names the step and the file.
SettingsResult ReplaceFileContents(const std::string& path, std::string_view bytes);

} // namespace vantrel
