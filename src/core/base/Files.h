#pragma once

#include "base/FileDescriptor.h"
#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace vantrel {

// Failure codes of the file helpers; any other failure is kFailed.
inline constexpr int kFileMissing = -2; // nothing of that name
inline constexpr int kFileRefused = -3; // not a regular file, or larger than the caller's cap

// Whose files a helper takes.
enum class FileOwner {
    // Any file the operator names: setting.ini, the fonts, page archives, an export.
    Anyone,
    // Only this user's own (the effective user's), reached only through links nobody else can
    // have made or changed: the files the program keeps for itself (the saved queue and its lock,
    // the production record and its journal), which another user could otherwise plant, or
    // point elsewhere, in a folder they may write.
    ThisUser,
};

// What a file that is not a regular file is, for messages: "a folder", "a FIFO", ...
const char* FileKindText(mode_t mode);

// The file a path names for FileOwner::ThisUser. A symbolic link is followed only when it
// belongs to this user and lies in a folder of this user's or root's that nobody else may write
// in (or only under the sticky bit); what it leads to must be nothing yet or a regular file of
// this user's. Anything else is refused with kFileRefused and the reason. `path` in `found` is
// then the name of the file itself, the links followed.
struct OwnFile {
    std::string path;
    bool exists = false;
    struct stat info {};
};
Result FindOwnFile(const std::string& path, OwnFile& found);

// Opens what FindOwnFile finds with `flags` (O_CREAT makes a missing file with `newFileMode` less
// the umask), never following a link and never waiting on a FIFO or a device, and checks the
// descriptor again: a regular file of this user's, the one found. `opened`, when given, tells
// what was opened.
Result OpenOwnFile(const std::string& path, int flags, FileDescriptor& file, OwnFile* opened = nullptr,
                   mode_t newFileMode = 0666);

// Reads the whole of a regular file into `bytes`. Anything else is refused without being opened
// or waited on: a FIFO, a device, a folder. A file above `maxBytes`, or one that cannot be held
// in memory, is refused before anything is read. A file that grows while it is read is taken as
// long as it was when opened. On failure `bytes` is empty and the message begins with the path.
Result ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes, FileOwner owner = FileOwner::Anyone);
Result ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes,
                     FileOwner owner = FileOwner::Anyone);

// Replaces the file `path` names with `bytes` so that it is at every moment either the whole old
// file or the whole new one:
// - A symbolic link (or a chain of them) is followed, and the file it names is replaced in its
//   own folder; the link stays. A link to nothing makes the file it names. With
//   FileOwner::ThisUser only as FindOwnFile follows them, and only a file of this user's is
//   replaced.
// - Only a regular file is replaced. A FIFO, a device, a socket or a folder is refused without
//   being opened, so nothing blocks; so is a file that may not be written, or that has no write
//   bit at all (read-only also for root). Refusals fail with kFileRefused and say why.
// - The new file keeps the old one's mode, and its owner and group where the system allows; a
//   new file gets 0666 less the umask.
// - The bytes go to a temporary file beside the target, are flushed to the disk and renamed over
//   it. On failure the target is untouched and the temporary file removed; it is removed too
//   when SIGINT or SIGTERM ends the program meanwhile (a program that handles those signals
//   itself keeps its handlers, and its writes finish or fail as they would). Safe on any thread.
Result WriteFileSafely(const std::string& path, std::string_view bytes, FileOwner owner = FileOwner::Anyone);

} // namespace vantrel
