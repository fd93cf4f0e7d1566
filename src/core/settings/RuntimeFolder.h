#pragma once

#include "base/Result.h"

#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace vantrel {

// The folder for what only this user's programs may see, such as the single instance's lock and
// socket: XDG_RUNTIME_DIR when it is set to a folder of `user`'s that nobody else may enter;
// otherwise "vantrel-<uid>" in TMPDIR (or /tmp), made with mode 0700 when missing. A folder is
// taken only when it is a real folder (not a link), belongs to `user` and is closed to everyone
// else, so another user can neither take its place nor put anything in it. Fails, with the
// reasons, when neither folder can be had; `folder` is then empty.
Result FindRuntimeFolder(std::string& folder, uid_t user = ::getuid());

} // namespace vantrel
