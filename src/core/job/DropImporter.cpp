#include "job/DropImporter.h"

#include "doc/FileHash.h"
#include "doc/VantrelDoc.h"
#include "hpgl/HpglFile.h"
#include "model/Encoding.h"
#include "job/JobTexts.h"
#include "job/QueueFile.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>

namespace vantrel {

namespace {

constexpr JobText kNoPages = {"没有页面: 其中没有可绘制或切割的内容", "no pages: nothing in it to draw or cut"};
constexpr JobText kOutOfMemory = {"内存不足", "out of memory"};
// The file, why, the name it stays claimed under.
constexpr JobText kKept = {"%s 未读取 (%s), 仍以 %s 留在领取目录中, 下次启动时再读",
                           "%s was not read (%s); it stays claimed as %s and is read again at the next start"};

// The file is not to blame when the program lacks its fonts or the memory: it stays claimed and
// is read again at the next start.
std::string KeptText(const ClaimedDrop& drop, const std::string& why, bool english)
{
    return Format(kKept.In(english), drop.name.c_str(), why.c_str(), drop.claimName.c_str());
}

// The claimed file is read through the import door by its descriptor's own name, so the file read
// is the file claimed whatever happens to the data folder meanwhile. The pages and the error then
// take the name the file was dropped under; an archive's pages keep their own.
ImportedPages ReadClaimed(const ClaimedDrop& drop, const CSettings& settings)
{
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(drop.file.Get());
    ImportedPages read = ImportPages(byDescriptor, settings);
    for (size_t at = read.error.find(byDescriptor); at != std::string::npos; at = read.error.find(byDescriptor, at))
        read.error.replace(at, byDescriptor.size(), drop.name);
    if (read.format == nullptr || !read.format->namesPages)
        for (COnePage& page : read.pages)
            page.m_strName = AnsiToUtf8(drop.name);
    return read;
}

} // namespace

DropImporter::DropImporter(DropFolder::Options options) : m_folder(std::move(options)), m_thread([this] { Run(); }) {}

DropImporter::~DropImporter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void DropImporter::RequestScan(const CSettings& settings, const std::string& claimFolder,
                               std::optional<FitInputs> fit, std::optional<std::set<std::string>> recover)
{
    Job job;
    job.settings = std::make_unique<CSettings>();
    CopySettings(settings, *job.settings);
    job.claimFolder = claimFolder;
    job.fit = std::move(fit);
    job.recover = std::move(recover);
    {
        std::lock_guard lock(m_mutex);
        const auto waiting = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job& j) { return j.settings != nullptr; });
        if (waiting == m_jobs.end()) {
            m_jobs.push_back(std::move(job));
        } else {
            if (!job.recover)
                job.recover = std::move(waiting->recover);
            *waiting = std::move(job);
        }
    }
    m_wake.notify_all();
}

void DropImporter::RequestCheck(std::vector<COnePage> pages, const FitInputs& fit)
{
    Job job;
    job.fit = fit;
    job.pages = std::move(pages);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

DropResults DropImporter::TakeResults()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_results, {});
}

bool DropImporter::Idle()
{
    std::lock_guard lock(m_mutex);
    return m_jobs.empty() && !m_busy;
}

// Each file's outcome is handed over as soon as it is known, so the pages of a large scan reach
// the list file by file.
void DropImporter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        DropResults out;
        if (job.settings)
            Scan(job, out);
        else
            Check(job, out);
        lock.lock();
        m_busy = false;
        auto& mine = m_results;
        std::move(out.files.begin(), out.files.end(), std::back_inserter(mine.files));
        std::move(out.checked.begin(), out.checked.end(), std::back_inserter(mine.checked));
        std::move(out.notices.begin(), out.notices.end(), std::back_inserter(mine.notices));
        if (!out.refusal.empty())
            mine.refusal = std::move(out.refusal);
    }
}

void DropImporter::Scan(Job& job, DropResults& out)
{
    const std::string& dataDir = job.settings->DataDir;
    if (job.recover)
        for (ClaimedDrop& drop : m_folder.Recover(dataDir, job.claimFolder, *job.recover, out.notices))
            Read(drop, job, out);
    DropScan scan = m_folder.Scan(dataDir, job.claimFolder);
    out.refusal = std::move(scan.refusal);
    std::move(scan.notices.begin(), scan.notices.end(), std::back_inserter(out.notices));
    for (ClaimedDrop& drop : scan.claimed)
        Read(drop, job, out);
}

// A file that cannot become pages moves to rejected/ with its reason.
std::optional<ImportedFile> ReadDrop(DropFolder& folder, const CSettings& settings, const std::string& claimFolder,
                                     ClaimedDrop& drop, std::vector<std::string>& notices)
{
    const std::string& dataDir = settings.DataDir;
    if (drop.file.Get() < 0) {
        notices.push_back(folder.Reject(dataDir, claimFolder, drop, drop.error));
        return std::nullopt;
    }
    ImportedPages import;
    try {
        import = ReadClaimed(drop, settings);
    } catch (const std::bad_alloc&) {
        notices.push_back(KeptText(drop, kOutOfMemory.In(folder.English()), folder.English()));
        return std::nullopt;
    }
    if (import.result == kHpglFontsFailed) {
        notices.push_back(KeptText(drop, import.error, folder.English()));
        return std::nullopt;
    }
    if (import.result != kImportLoaded || import.pages.empty()) {
        notices.push_back(folder.Reject(dataDir, claimFolder, drop,
                                        import.result != kImportLoaded ? import.error : std::string(kNoPages.In(folder.English()))));
        return std::nullopt;
    }
    ImportedFile file;
    file.claim = {dataDir, drop.claimName};
    file.name = drop.name;
    file.ignored = std::move(import.ignored);
    file.pages = std::move(import.pages);
    // The record names the file as it was dropped; cutting it again reads the claimed file, kept
    // while its pages are queued, and checks its bytes against the hash.
    const PageSource source{.path = (std::filesystem::path(dataDir) / claimFolder / drop.claimName).string(),
                            .hash = Sha256OfDescriptor(drop.file.Get()),
                            .dropName = drop.name};
    for (COnePage& page : file.pages) {
        page.m_queue.claim = file.claim;
        page.m_source = source;
        file.geometry.push_back(std::make_shared<const std::string>(PageGeometry(page)));
    }
    file.file = std::move(drop.file);
    return file;
}

void DropImporter::Read(ClaimedDrop& drop, const Job& job, DropResults& out)
{
    std::optional<ImportedFile> file = ReadDrop(m_folder, *job.settings, job.claimFolder, drop, out.notices);
    if (!file)
        return;
    if (job.fit)
        for (const COnePage& page : file->pages)
            file->fits.push_back(FitOnTable(page, job.fit->prepare, job.fit->para, job.fit->start));
    out.files.push_back(std::move(*file));
}

void DropImporter::Check(Job& job, DropResults& out)
{
    for (const COnePage& page : job.pages)
        out.checked.push_back({page.m_queue.id, FitOnTable(page, job.fit->prepare, job.fit->para, job.fit->start)});
}

} // namespace vantrel
