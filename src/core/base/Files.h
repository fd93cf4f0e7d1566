#pragma once

#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// Failure codes of the file helpers; any other failure is kFailed.
inline constexpr int kFileMissing = -2; // nothing of that name
inline constexpr int kFileRefused = -3; // not a regular file, or larger than the caller's cap

// Reads the whole of a regular file into `bytes`. Anything else is refused without being opened
// or waited on: a FIFO, a device, a folder. A file above `maxBytes`, or one that cannot be held
// in memory, is refused before anything is read. A file that grows while it is read is taken as
// long as it was when opened. On failure `bytes` is empty and the message begins with the path.
Result ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes);
Result ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

} // namespace vantrel
