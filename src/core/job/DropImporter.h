#pragma once

#include "hpgl/HpglFile.h"
#include "job/DropFolder.h"
#include "job/PointList.h"
#include "link/MachinePara.h"
#include "model/CutPath.h"
#include "model/Page.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {

class CSettings;

// What the check of a page against the table needs from the machine and the settings.
struct FitInputs {
    MachinePara para;
    PrepareInputs prepare;
    HeadPosition start;

    bool operator==(const FitInputs&) const = default;
};

// One claimed file read into pages. The file stays claimed until its pages have left the queue.
struct ImportedFile {
    ClaimedFile claim;
    FileDescriptor file{-1}; // the claimed file, still open: its bytes are those the pages were read from
    std::string name;      // the name it was dropped under
    IgnoredCounts ignored; // HP-GL instructions the reader did not carry out
    std::vector<COnePage> pages;
    std::vector<PageFit> fits; // one per page, when the machine's parameters were known
    std::vector<std::shared_ptr<const std::string>> geometry; // PageGeometry, one per page
};

struct CheckedPage {
    uint64_t id = 0;
    PageFit fit;
};

// What the worker has done since it was last asked.
struct DropResults {
    std::vector<ImportedFile> files;
    std::vector<CheckedPage> checked;
    std::vector<std::string> notices; // for the operator: files rejected, left alone, unreadable
    std::string refusal;              // why the data folder is refused, when a scan newly found it so
};

// Reads a file claimed from dataDir into claimFolder as the drop folder reads it: through the import
// door, into pages that carry their claim and source. A file that gives no pages moves to
// rejected/ with its reason; one the program could not read for want of its fonts or memory stays
// claimed, to be read at the next start. Either way nothing is returned, and what to tell the
// operator is added to `notices`. The claim's descriptor goes with the pages.
std::optional<ImportedFile> ReadDrop(DropFolder& folder, const CSettings& settings, const std::string& claimFolder,
                                     ClaimedDrop& drop, std::vector<std::string>& notices);

// The drop folder's worker thread: scans the data folder, claims and reads its files, moves those
// that give no pages to rejected/, and checks pages against the table, so that none of this holds
// up the user-interface thread. The user-interface thread asks with the Request calls and collects
// with TakeResults; nothing else is shared. A file read is handed over with its claim; the pages
// join the queue only when the user-interface thread takes them.
class DropImporter {
public:
    explicit DropImporter(DropFolder::Options options = {});
    // Finishes the file in hand, then ends; what was asked and not begun is dropped.
    ~DropImporter();
    DropImporter(const DropImporter&) = delete;
    DropImporter& operator=(const DropImporter&) = delete;

    // A scan of the settings' DataDir into claimFolder, read with a copy of the settings; the
    // pages are checked against the table when fit is given. A scan asked for while another waits
    // replaces it. With `recover`, the claim folder's files not named there are read first.
    void RequestScan(const CSettings& settings, const std::string& claimFolder, std::optional<FitInputs> fit,
                     std::optional<std::set<std::string>> recover = std::nullopt);
    // Copies of pages (with their ids) to check against the table.
    void RequestCheck(std::vector<COnePage> pages, const FitInputs& fit);
    DropResults TakeResults();
    // Nothing asked for is waiting or in hand.
    bool Idle();

private:
    struct Job {
        std::unique_ptr<CSettings> settings; // a scan
        std::string claimFolder;
        std::optional<FitInputs> fit;
        std::optional<std::set<std::string>> recover;
        std::vector<COnePage> pages; // a check
    };

    void Run();
    void Scan(Job& job, DropResults& out);
    void Read(ClaimedDrop& drop, const Job& job, DropResults& out);
    void Check(Job& job, DropResults& out);

    DropFolder m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    DropResults m_results;
    std::thread m_thread;
};

} // namespace vantrel
