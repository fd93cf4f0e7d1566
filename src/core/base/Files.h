#pragma once

#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vantrel {

// Failure codes of the file helpers; any other failure is kFailed.
inline constexpr int kFileMissing = -2; // nothing of that name
inline constexpr int kFileRefused = -3; // not a regular file, or larger than the caller's cap

// Reads the whole of a regular file into `bytes`. Anything else is refused without being opened
// or waited on: a FIFO, a device, a folder. A file above `maxBytes`, or one that cannot be held
// in memory, is refused before anything is read. A file that grows while it is read is taken as
// long as it was when opened. On failure `bytes` is empty and the message begins with the path.
// What a file that is not a regular file is, for messages: "a folder", "a FIFO", ...
const char* FileKindText(mode_t mode);

Result ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes);
Result ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

// Replaces the file `path` names with `bytes` so that it is at every moment either the whole old
// file or the whole new one:
// - A symbolic link (or a chain of them) is followed, and the file it names is replaced in its
//   own folder; the link stays. A link to nothing makes the file it names.
// - Only a regular file is replaced. A FIFO, a device, a socket or a folder is refused without
//   being opened, so nothing blocks; so is a file that may not be written, or that has no write
//   bit at all (read-only also for root). Refusals fail with kFileRefused and say why.
// - The new file keeps the old one's mode, and its owner and group where the system allows; a
//   new file gets 0666 less the umask.
// - The bytes go to a temporary file beside the target, are flushed to the disk and renamed over
//   it. On failure the target is untouched and the temporary file removed; it is removed too
//   when SIGINT or SIGTERM ends the program meanwhile (a program that handles those signals
//   itself keeps its handlers, and its writes finish or fail as they would). Safe on any thread.
Result WriteFileSafely(const std::string& path, std::string_view bytes);

} // namespace vantrel
