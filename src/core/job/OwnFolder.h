#pragma once

#include "base/FileDescriptor.h"
#include "base/SystemError.h"

#include <string>
#include <sys/types.h>

// Folders the drop folder works in, opened so that nobody else can redirect what we do there: the
// last step of the path is never followed if it is a symlink, and the descriptor must be a real
// folder owned by the user the program runs as. Everything below is then reached relative to the
// descriptor, one name at a time, never through a path again.
namespace vantrel {

// Opens `path` (relative to dirFd, or as it stands with AT_FDCWD). A descriptor below 0, with
// the reason in `error`, when it is missing, a symlink, not a folder or not owned by `owner`.
FileDescriptor OpenOwnFolder(int dirFd, const std::string& path, uid_t owner, std::string& error);

// The same for a subfolder, made with `mode` when missing.
FileDescriptor MakeOwnFolder(int dirFd, const std::string& name, mode_t mode, uid_t owner, std::string& error);

// The path without the final "/" that DataDir carries: with it, the last step would be followed
// even when it is a symlink.
std::string WithoutTrailingSlash(std::string path);

} // namespace vantrel
