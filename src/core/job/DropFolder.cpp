/*
 * Takes settled plain files out of the data folder by renaming them into a queue's claim folder,
 * and later rejects, removes or sets aside what was claimed. Scan compares the entries with what
 * m_seen kept from the scan before and passes them through Look to Take, which puts the claimed
 * files, open for reading, into the DropScan. Recover picks up files left in the claim folder by
 * the claim names the caller does not know, and Reject moves a claimed file on and logs the
 * reason. RemoveClaimed and KeepClaimsAside work without a DropFolder, so they check the folder
 * against the effective user instead of m_options.owner.
 */
#include "job/DropFolder.h"

#include "base/SystemError.h"
#include "job/JobTexts.h"
#include "job/OwnFolder.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>

namespace vantrel {

namespace {

// The claim folder is for its owner alone; the rejected folder and its log may be read by others,
// but changed by the owner alone.
constexpr mode_t kClaimFolderMode = 0700;
constexpr mode_t kRejectedFolderMode = 0755;
constexpr mode_t kLogMode = 0644;
// O_NOFOLLOW makes the open of a symlink fail with ELOOP, which Take relies on, and O_NONBLOCK
// keeps the open of a pipe from waiting for a writer.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// The longest file name Linux takes. The claim prefix uses 17 bytes of it, so a dropped name of
// more than 238 bytes loses its tail in the claim folder.
constexpr size_t kMaxNameBytes = 255;
// Bounds the search for a free name in KeepClaimsAside too.
constexpr int kMaxRejectedNames = 1000;
// Must not be a hex digit: DroppedName cuts at the first one it finds, and the stamp before it is
// written in hex.
constexpr char kClaimSeparator = '-';
constexpr std::string_view kKeptSuffix = "-kept-";

// What the operator is told, %s the names and the reasons as the comments give them.
constexpr JobText kFolderNotUsed = {"数据目录未被使用: %s", "The data folder is not used: %s"};
constexpr JobText kNotPlainFile = {"%s 不是普通文件, 留在原处", "%s is not a plain file; it is left where it is"};
constexpr JobText kCannotRead = {"%s 无法读取 (%s), 文件变动后再取", "%s cannot be read (%s); it is taken once it changes"};
constexpr JobText kCannotClaim = {"%s 无法领取 (%s), 文件变动后再取",
                                  "%s cannot be claimed (%s); it is taken once it changes"};
constexpr JobText kClaimsNotLooked = {"未查找已领取的文件: %s", "Claimed files are not looked for: %s"};
// The file, the reason, the rejected folder, the error, the claim folder, the name it stays under.
constexpr JobText kNotMoved = {"%1$s: %2$s; 无法移到 %3$s/ (%4$s), 仍以 %6$s 留在 %5$s/ 中",
                               "%1$s: %2$s; it could not be moved to %3$s/ (%4$s) and stays in %5$s/ as %6$s"};
// The file, where it went, the reason.
constexpr JobText kMoved = {"%s 已移到 %s: %s", "%s moved to %s: %s"};
// Starts with a space because Reject appends it to the text of kMoved.
constexpr JobText kNotLogged = {" (原因未能写入 %s)", " (the reason could not be added to %s)"};
constexpr JobText kClaimsNotKept = {"已领取的文件未能另存: %s", "The claimed files were not kept aside: %s"};
constexpr JobText kClaimsKept = {"该队列领取的文件保存在 %s; 重新放入数据目录即可切割",
                                 "The files that queue claimed are kept in %s; drop them again to cut them"};
// The claim folder, the reason.
constexpr JobText kClaimsInNotKept = {"%s 中已领取的文件未能另存: %s", "The claimed files in %s were not kept aside: %s"};

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A plain file is the same when nothing about it changed; anything else while it is the same
// thing, whatever happens inside it.
bool SameState(const struct stat& a, const struct stat& b)
{
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || a.st_mode != b.st_mode)
        return false;
    // The change time is compared as well because a program can set a file's modification time
    // back after writing, but not its change time.
    return !S_ISREG(a.st_mode) ||
           (a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim));
}

// The type counts as well as the name: a plain file called "rejected" is a drop like another. The
// info must come from a stat that does not follow symlinks, or a link to a folder would pass as
// one of ours.
bool IsOwnSubfolder(const std::string& name, const struct stat& info)
{
    return S_ISDIR(info.st_mode) &&
        (name == kRejectedFolder || name == kResultsFolder || name.starts_with(kClaimFolderPrefix));
}

// The names in the folder, in order, without the dot entries.
std::vector<std::string> ListNames(int folder)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so the listing works
    // on a duplicate and the caller's folder stays open. The duplicate shares its read position
    // with the original, hence the rewind before reading.
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // Claim names start with a fixed-width time stamp, so for the claim folder this order is the
    // order of claiming, as long as the system clock was not set back.
    std::sort(names.begin(), names.end());
    return names;
}

// A claimed file for reading, judged by its descriptor.
FileDescriptor OpenClaimed(int claims, const std::string& claimName, std::string& error)
{
    FileDescriptor file(::openat(claims, claimName.c_str(), kReadFlags));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) {
        error = "cannot be read: " + ErrnoText(errno);
        return FileDescriptor(-1);
    }
    // Judged after the open, on the descriptor, so the answer holds for the very file that will be
    // read even if the name changes hands.
    if (!S_ISREG(info.st_mode)) {
        error = "not a plain file";
        return FileDescriptor(-1);
    }
    return file;
}

// Renames without replacing what is there: the first free name of name, 2-name, 3-name, ...
bool MoveWithoutReplacing(int from, const std::string& fromName, int to, const std::string& name, std::string& kept,
                          std::string& error)
{
    // With a.plt and 2-a.plt already there, the third round moves the file to 3-a.plt, and kept
    // tells the caller so.
    for (int n = 1; n <= kMaxRejectedNames; ++n) {
        kept = n == 1 ? name : std::to_string(n) + kClaimSeparator + name;
        if (::renameat2(from, fromName.c_str(), to, kept.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL) // a file system that cannot rename without replacing
            break;
        // Without the no-replace flag a plain rename would overwrite a file of that name, so the
        // name is looked up first and passed over when something has it.
        struct stat info {};
        if (::fstatat(to, kept.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (::renameat(from, fromName.c_str(), to, kept.c_str()) == 0)
            return true;
        break;
    }
    // The breaks above come straight after a failed rename, so errno still holds its reason.
    error = ErrnoText(errno);
    return false;
}

// Gives an empty text when the local time cannot be worked out; the log line is then written
// without a time.
std::string LocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char text[32] = {};
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// One line to rejected/reasons.log, never through a symlink and never blocking on what is not a
// plain file. Lines are appended whole in one write.
bool AppendLogLine(int rejected, const std::string& line)
{
    const FileDescriptor log(::openat(rejected, std::string(kRejectedLog).c_str(),
                                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLogMode));
    struct stat info {};
    if (log.Get() < 0 || fstat(log.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // A short write counts as a failure, so the operator is told that the reason is not in the
    // log.
    return ::write(log.Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

} // namespace

bool RemoveClaimed(const std::string& dataDir, const std::string& claimFolder, const std::string& name,
                   std::string& error)
{
    const FileDescriptor data = OpenOwnFolder(AT_FDCWD, WithoutTrailingSlash(dataDir), ::geteuid(), error);
    if (data.Get() < 0)
        return false;
    const FileDescriptor claims = OpenOwnFolder(data.Get(), claimFolder, ::geteuid(), error);
    if (claims.Get() < 0)
        return false;
    // A file that is already gone counts as removed, so asking twice does no harm. A folder that
    // cannot be opened does not: the file may still be in it.
    if (::unlinkat(claims.Get(), name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    error = name + ": " + ErrnoText(errno);
    return false;
}

// 00000000000000ff-part-a.plt gives part-a.plt, since the cut is at the first separator and later
// ones belong to the dropped name. A name without a separator comes back as it is.
std::string DroppedName(const std::string& claimName)
{
    const size_t separator = claimName.find(kClaimSeparator);
    return separator == std::string::npos ? claimName : claimName.substr(separator + 1);
}

DropFolder::DropFolder(Options options) : m_options(std::move(options))
{
    if (!m_options.now)
        m_options.now = [] { return std::chrono::steady_clock::now(); };
}

DropScan DropFolder::Scan(const std::string& dataDir, const std::string& claimFolder)
{
    DropScan scan;
    std::string error;
    const FileDescriptor folder = OpenOwnFolder(AT_FDCWD, WithoutTrailingSlash(dataDir), m_options.owner, error);
    const FileDescriptor claims = folder.Get() < 0 ? FileDescriptor(-1)
                                                   : MakeOwnFolder(folder.Get(), claimFolder, kClaimFolderMode,
                                                                   m_options.owner, error);
    // Covers both folders, since claims stays -1 when the data folder was not opened; error then
    // tells which step failed.
    if (claims.Get() < 0) {
        // A refused data folder goes to refusal, a refused claim folder to the notices, and the
        // same text is not repeated at the next scan. The conditional evaluates one arm, so no
        // empty notice is added beside a refusal.
        if (error != m_folderTold)
            (folder.Get() < 0 ? scan.refusal : scan.notices.emplace_back()) =
                Format(kFolderNotUsed.In(English()), error.c_str());
        m_folderTold = error;
        // What was seen before the trouble no longer counts: once the folder can be used again,
        // files have to settle from the start.
        m_seen.clear();
        return scan;
    }
    m_folderTold.clear();
    // m_seen is built anew from the names found now, so an entry that has gone is forgotten and
    // starts afresh if it comes back.
    std::map<std::string, Seen> previous = std::move(m_seen);
    m_seen.clear();
    for (const std::string& name : ListNames(folder.Get())) {
        struct stat info {};
        if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || IsOwnSubfolder(name, info))
            continue;
        Seen& seen = m_seen[name];
        if (const auto it = previous.find(name); it != previous.end() && SameState(it->second.info, info)) {
            // Keeps since at the first sighting and told as it was, so the age goes on growing and
            // a trouble already told stays quiet. A changed entry gets a fresh Seen instead, with
            // both reset.
            seen = it->second;
            seen.again = true;
        } else {
            seen.info = info;
            seen.since = m_options.now();
        }
        // Take may erase this entry from m_seen, so seen must not be used after this call.
        Look(folder.Get(), claims.Get(), name, info, scan);
    }
    return scan;
}

void DropFolder::Look(int folder, int claims, const std::string& name, const struct stat& info, DropScan& scan)
{
    Seen& seen = m_seen[name];
    if (!S_ISREG(info.st_mode)) {
        Tell(seen, Format(kNotPlainFile.In(English()), name.c_str()), scan);
        return;
    }
    // With an age of 1000 ms, a file first seen at 0 ms is passed over at 600 ms, though
    // unchanged, and taken by a scan at 1200 ms. A file whose trouble was told is not tried again
    // until its state changes.
    if (seen.told || !seen.again || m_options.now() - seen.since < m_options.settledAge)
        return;
    Take(folder, claims, name, seen, scan);
}

// The entry may change at any moment: every step is judged by what it finds, and a file that
// changed under us is left for the next scan.
void DropFolder::Take(int folder, int claims, const std::string& name, Seen& seen, DropScan& scan)
{
    FileDescriptor file(::openat(folder, name.c_str(), kReadFlags));
    if (file.Get() < 0) {
        // A name that has gone or become a symlink since the scan's stat is no trouble to tell
        // here; the next scan sees it as it then is.
        if (errno != ENOENT && errno != ELOOP)
            Tell(seen, Format(kCannotRead.In(English()), name.c_str(), ErrnoText(errno).c_str()), scan);
        return;
    }
    struct stat opened {};
    // The name may have passed to another file since the scan, and that one has not settled. Inode
    // numbers are unique within one device, so the device is compared too.
    if (fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != seen.info.st_ino ||
        opened.st_dev != seen.info.st_dev)
        return;
    // The file is opened before the rename because a descriptor follows its file to the new name.
    ClaimedDrop drop{name, UniqueClaimName(claims, name), std::move(file), {}};
    if (::renameat(folder, name.c_str(), claims, drop.claimName.c_str()) != 0) {
        if (errno == ENOENT) // another program on this folder took it
            m_seen.erase(name);
        else
            Tell(seen, Format(kCannotClaim.In(English()), name.c_str(), ErrnoText(errno).c_str()), scan);
        return;
    }
    // seen refers to the entry erased here, so the check below compares with opened instead.
    m_seen.erase(name);
    // A rename moves whatever holds the name at that instant, so what arrived in the claim folder
    // is compared with the file opened before.
    struct stat claimed {};
    if (::fstatat(claims, drop.claimName.c_str(), &claimed, AT_SYMLINK_NOFOLLOW) != 0 ||
        claimed.st_ino != opened.st_ino || claimed.st_dev != opened.st_dev) {
        // The name went to another file between the open and the rename: that one is ours now.
        drop.file = OpenClaimed(claims, drop.claimName, drop.error);
    }
    // Handed on even when it could not be opened: it has already left the data folder, and the
    // caller rejects it with drop.error.
    scan.claimed.push_back(std::move(drop));
}

// The flag is kept in m_seen and carried from scan to scan, which makes a notice appear once per
// state of the entry.
void DropFolder::Tell(Seen& seen, std::string text, DropScan& scan)
{
    if (seen.told)
        return;
    seen.told = true;
    scan.notices.push_back(std::move(text));
}

// A name of its own in the claim folder that still tells the name it was dropped under.
std::string DropFolder::UniqueClaimName(int claims, const std::string& name)
{
    // Take renames without a no-replace flag, so the name has to be free. If it is taken, the next
    // round tries a later time stamp.
    for (;;) {
        const auto stamp = std::chrono::system_clock::now().time_since_epoch();
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "%016" PRIx64 "%c",
                      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(stamp).count()),
                      kClaimSeparator);
        const std::string claimName = (prefix + name).substr(0, kMaxNameBytes);
        struct stat info {};
        if (::fstatat(claims, claimName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return claimName;
    }
}

std::vector<ClaimedDrop> DropFolder::Recover(const std::string& dataDir, const std::string& claimFolder,
                                             const std::set<std::string>& known, std::vector<std::string>& notices)
{
    std::vector<ClaimedDrop> drops;
    std::string error;
    const FileDescriptor folder = OpenOwnFolder(AT_FDCWD, WithoutTrailingSlash(dataDir), m_options.owner, error);
    const FileDescriptor claims =
        folder.Get() < 0 ? FileDescriptor(-1) : OpenOwnFolder(folder.Get(), claimFolder, m_options.owner, error);
    if (claims.Get() < 0) {
        // A missing claim folder means there is nothing to recover, so it is passed over in
        // silence. The test needs errno as the open above left it; a call put in between could
        // change it.
        if (folder.Get() < 0 || errno != ENOENT)
            notices.push_back(Format(kClaimsNotLooked.In(English()), error.c_str()));
        return drops;
    }
    for (const std::string& claimName : ListNames(claims.Get())) {
        // known holds names as they are in the claim folder, stamp included, not the names the
        // files were dropped under.
        if (known.contains(claimName))
            continue;
        ClaimedDrop& drop = drops.emplace_back();
        drop.name = DroppedName(claimName);
        drop.claimName = claimName;
        // A file that cannot be opened is still returned, with -1 and the reason, so the caller
        // can reject it.
        drop.file = OpenClaimed(claims.Get(), claimName, drop.error);
    }
    return drops;
}

std::string DropFolder::Reject(const std::string& dataDir, const std::string& claimFolder, const ClaimedDrop& drop,
                               const std::string& reason)
{
    std::string error, kept;
    const FileDescriptor folder = OpenOwnFolder(AT_FDCWD, WithoutTrailingSlash(dataDir), m_options.owner, error);
    const FileDescriptor claims =
        folder.Get() < 0 ? FileDescriptor(-1) : OpenOwnFolder(folder.Get(), claimFolder, m_options.owner, error);
    const FileDescriptor rejected =
        claims.Get() < 0 ? FileDescriptor(-1)
                         : MakeOwnFolder(folder.Get(), std::string(kRejectedFolder), kRejectedFolderMode,
                                         m_options.owner, error);
    // The first step that fails leaves -1 for those after it, so this one test covers the three
    // folders, and error gives the reason.
    if (rejected.Get() < 0 || !MoveWithoutReplacing(claims.Get(), drop.claimName, rejected.Get(), drop.name, kept, error))
        return Format(kNotMoved.In(English()), drop.name.c_str(), reason.c_str(), std::string(kRejectedFolder).c_str(),
                      error.c_str(), claimFolder.c_str(), drop.claimName.c_str());
    // Names the folder alone when the file kept its name, and the new name too when it did not:
    // "rejected/" or "rejected/2-a.plt".
    const std::string where = std::string(kRejectedFolder) + "/" + (kept == drop.name ? "" : kept);
    const std::string line = LocalTime() + " " + drop.name + (kept == drop.name ? "" : " (kept as " + kept + ")") +
                             ": " + reason + "\n";
    // Logged after the move, so the line can give the name the file ended up with. A log that
    // cannot be written does not undo the move; the text returned says so.
    const bool logged = AppendLogLine(rejected.Get(), line);
    return Format(kMoved.In(English()), drop.name.c_str(), where.c_str(), reason.c_str()) +
           (logged ? "" : Format(kNotLogged.In(English()), std::string(kRejectedLog).c_str()));
}

std::string KeepClaimsAside(const std::string& dataDir, const std::string& claimFolder, bool english)
{
    std::string error;
    const FileDescriptor folder = OpenOwnFolder(AT_FDCWD, WithoutTrailingSlash(dataDir), ::geteuid(), error);
    if (folder.Get() < 0)
        return Format(kClaimsNotKept.In(english), error.c_str());
    for (int n = 1; n <= kMaxRejectedNames; ++n) {
        const std::string kept = claimFolder + std::string(kKeptSuffix) + std::to_string(n);
        // A file system that cannot rename without replacing replaces only an empty folder.
        if (::renameat2(folder.Get(), claimFolder.c_str(), folder.Get(), kept.c_str(), RENAME_NOREPLACE) == 0 ||
            (errno == EINVAL && ::renameat(folder.Get(), claimFolder.c_str(), folder.Get(), kept.c_str()) == 0))
            return Format(kClaimsKept.In(english), (std::filesystem::path(dataDir) / kept).string().c_str());
        // The data folder is open, so it is the claim folder that does not exist: there is nothing
        // to keep and nothing to tell.
        if (errno == ENOENT)
            return {};
        // Both errors mean this number is taken, ENOTEMPTY being what a plain rename onto a filled
        // folder gives; the next number is tried. Another error would come back with any number.
        if (errno != EEXIST && errno != ENOTEMPTY)
            break;
    }
    const std::string why = ErrnoText(errno);
    return Format(kClaimsInNotKept.In(english), claimFolder.c_str(), why.c_str());
}

} // namespace vantrel
