/*
 * Picks a folder closed to other users: the one XDG_RUNTIME_DIR names, or else one of the user's
 * own under the temporary folder. Both candidates go through WhyNotPrivate, where an empty answer
 * means accepted, and the refusals are gathered for the error given when both fail.
 */
#include "settings/RuntimeFolder.h"

#include "base/SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace vantrel {

namespace {

constexpr const char* kRuntimeDirVariable = "XDG_RUNTIME_DIR";
constexpr const char* kTempDirVariable = "TMPDIR";
constexpr const char* kDefaultTempDir = "/tmp";
constexpr const char* kFolderPrefix = "vantrel-";
constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kOthersBits = 0077;

// Empty when the folder is this user's own and closed to others, else why it is not.
std::string WhyNotPrivate(const std::string& folder, uid_t user)
{
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and the link test below could never
    // match.
    if (::lstat(folder.c_str(), &info) != 0) {
        const int error = errno;
        return folder + ": " + ErrnoText(error);
    }
    if (S_ISLNK(info.st_mode))
        return folder + " is a link";
    if (!S_ISDIR(info.st_mode))
        return folder + " is not a folder";
    if (info.st_uid != user)
        return folder + " belongs to another user";
    if ((info.st_mode & kOthersBits) != 0)
        return folder + " is open to other users";
    return {};
}

std::string AbsoluteVariable(const char* name)
{
    // A relative path counts as unset, since its meaning would change with the working directory.
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

Result FindRuntimeFolder(std::string& folder, uid_t user)
{
    folder.clear();
    std::string reasons;
    if (const std::string runtime = AbsoluteVariable(kRuntimeDirVariable); !runtime.empty()) {
        reasons = WhyNotPrivate(runtime, user);
        if (reasons.empty()) {
            folder = runtime;
            return {};
        }
        reasons += "; ";
    }
    std::string temp = AbsoluteVariable(kTempDirVariable);
    if (temp.empty())
        temp = kDefaultTempDir;
    const std::string own = temp + "/" + kFolderPrefix + std::to_string(user);
    // A folder made here is ours: the umask may have left it closed even to us.
    if (::mkdir(own.c_str(), kPrivateMode) == 0)
        ::chmod(own.c_str(), kPrivateMode);
    // A failed mkdir is not examined: the folder may simply exist already, and if it does not,
    // lstat reports that here.
    const std::string why = WhyNotPrivate(own, user);
    if (why.empty()) {
        folder = own;
        return {};
    }
    return Result::Failure("no private folder for this user: " + reasons + why);
}

} // namespace vantrel
