#pragma once

#include "base/FileDescriptor.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace vantrel {

// A file has to have stood unchanged this long, from the scan that first saw it so, before it
// is taken.
inline constexpr std::chrono::milliseconds kSettledFileAge{1000};

// The drop folder's own subfolders, never taken or reported as drops: files that gave no pages,
// with a log of the reasons; the result files of dropped files (record/ResultFile.h); and the
// claim folder of each queue, named by the queue (QueueStore::ClaimFolderName).
inline constexpr std::string_view kRejectedFolder = "rejected";
inline constexpr std::string_view kResultsFolder = "results";
inline constexpr std::string_view kRejectedLog = "reasons.log";
inline constexpr std::string_view kClaimFolderPrefix = ".claimed-";

// One file taken from the drop folder: renamed into the claim folder, and open for reading.
struct ClaimedDrop {
    std::string name;               // the name it was dropped under
    std::string claimName;          // its name in the claim folder
    FileDescriptor file{-1};        // a plain file open for reading; -1 when it cannot be read
    std::string error;              // why it cannot be read
};

// What one scan found. Each notice is told once: an entry that is not a plain file, a file that
// cannot be read or claimed, a data folder that is refused; told again only after it changed.
struct DropScan {
    std::string refusal;            // the data folder is not a real folder of ours: why, told once
    std::vector<ClaimedDrop> claimed;
    std::vector<std::string> notices;
};

// The data folder as a drop folder, safe against whoever else can write in it.
//
// Each scan opens the folder without following a symlink and refuses it unless it is a real
// folder owned by the user the program runs as; every entry is then reached relative to that
// descriptor. Only plain files are taken, and only once they look complete: unchanged (size,
// times, inode) at two scans and for kSettledFileAge since the first scan that saw them so, which
// no clock of a file's own can shorten or stretch. A file is claimed by renaming it into the
// queue's claim folder before a byte of it is read: two programs on one folder never take the
// same file, and a file renamed into the folder later, under the same name, is a new file.
//
// One thread only: the drop folder's worker.
class DropFolder {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Options {
        std::chrono::milliseconds settledAge = kSettledFileAge;
        Clock now;                   // the steady clock when empty
        uid_t owner = ::geteuid();   // whose folder the data folder must be
        // Whether the notices are told in English, asked as each is made (the window's language
        // may change meanwhile); English when empty.
        std::function<bool()> english = {};
    };

    DropFolder() : DropFolder(Options{}) {}
    explicit DropFolder(Options options);

    // One scan of dataDir, claiming into its subfolder claimFolder.
    DropScan Scan(const std::string& dataDir, const std::string& claimFolder);
    // The files of the claim folder that `known` does not name, open for reading: claimed by an
    // earlier run whose queue never listed their pages.
    std::vector<ClaimedDrop> Recover(const std::string& dataDir, const std::string& claimFolder,
                                     const std::set<std::string>& known, std::vector<std::string>& notices);
    // Moves a claimed file that gave no pages to rejected/, adds a line with the reason to its
    // log, and returns what to tell the operator. A file that cannot be moved stays claimed.
    std::string Reject(const std::string& dataDir, const std::string& claimFolder, const ClaimedDrop& drop,
                       const std::string& reason);
    // The language the notices are told in now.
    bool English() const { return !m_options.english || m_options.english(); }

private:
    struct Seen {
        struct stat info {};
        std::chrono::steady_clock::time_point since; // the first scan that saw it as it is
        bool again = false;                          // a later scan saw it unchanged
        bool told = false;                           // its trouble has been told
    };

    void Look(int folder, int claims, const std::string& name, const struct stat& info, DropScan& scan);
    void Take(int folder, int claims, const std::string& name, Seen& seen, DropScan& scan);
    void Tell(Seen& seen, std::string text, DropScan& scan);
    std::string UniqueClaimName(int claims, const std::string& name);

    Options m_options;
    std::map<std::string, Seen> m_seen; // by name, as the last scan found them
    std::string m_folderTold;           // the refusal of the data folder last told
};

// Removes a claimed file, by its name in the claim folder of dataDir; true when it is gone, now
// or before, else false with the reason.
bool RemoveClaimed(const std::string& dataDir, const std::string& claimFolder, const std::string& name,
                   std::string& error);

// The name a file was dropped under, from its name in the claim folder.
std::string DroppedName(const std::string& claimName);

// Moves the claim folder of a queue that could not be read out of every scan's way, to the first
// free name of claimFolder + "-kept-1", "-kept-2", ... (still a claim folder's name, which no scan
// takes), and says where for the operator, in English unless told otherwise; empty when there was
// no claim folder.
std::string KeepClaimsAside(const std::string& dataDir, const std::string& claimFolder, bool english = true);

} // namespace vantrel
