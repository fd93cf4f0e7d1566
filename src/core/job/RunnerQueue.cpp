// The job runner's side of the page queue: restoring and saving it, the pages the drop folder's
// worker reads, and the check of every page against the table.
#include "job/JobRunner.h"

#include "doc/VantrelDoc.h"
#include "hpgl/HpglFile.h"
#include "job/OwnFolder.h"
#include "link/LinkState.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <filesystem>
#include <new>
#include <unordered_set>

namespace vantrel {

namespace {

constexpr std::string_view kStoppedWhileWorkedChinese = "程序停止时该页正在加工, 可能已部分切割";
constexpr std::string_view kStoppedWhileWorkedEnglish = "The program stopped while this page was being worked: it "
                                                        "may be cut in part";
constexpr std::string_view kAutomaticWorkOff = "; automatic work is off";
constexpr std::string_view kOutOfMemoryText = "out of memory";

// A mark from the check against the table: a page that cannot be cut is marked, and the mark goes
// once it fits again. The page being worked keeps its mark.
void MarkFit(COnePage& page, const PageFit& fit)
{
    PageResult& mark = page.m_queue.mark;
    if (mark.outcome == PageOutcome::Working)
        return;
    if (!fit.Fits())
        mark = {PageOutcome::Refused, 0, FitText(fit)};
    else if (mark.outcome == PageOutcome::Refused)
        mark = {};
}

bool SameFolder(const std::string& a, const std::string& b)
{
    return WithoutTrailingSlash(a) == WithoutTrailingSlash(b);
}

} // namespace

Result JobRunner::RestoreQueue()
{
    if (!m_store)
        return {};
    if (Result lock = m_store->Lock(); !lock.ok()) {
        m_store.reset();
        return lock;
    }
    m_queueReady = true;
    SavedQueue saved;
    const Result load = m_store->Load(saved);
    const bool chinese = !m_display.IsEnglish();
    for (COnePage& page : saved.pages)
        if (page.m_queue.mark.outcome == PageOutcome::Working) {
            page.m_queue.mark = {PageOutcome::Interrupted, 0,
                                 std::string(chinese ? kStoppedWhileWorkedChinese : kStoppedWhileWorkedEnglish)};
            EndPage(page, page.m_queue.mark);
        }
    m_recover.emplace();
    for (const ClaimedFile& claim : saved.claims) {
        m_held.try_emplace(claim);
        if (SameFolder(claim.dataDir, m_settings.DataDir))
            m_recover->insert(claim.name);
    }
    std::move(saved.pages.begin(), saved.pages.end(), std::back_inserter(m_doc.m_Pages));
    SaveQueue();
    m_frame.refreshPageList();
    m_frame.showPage(0);
    return load;
}

void JobRunner::FlushQueue()
{
    if (m_queueReady)
        m_store->Flush();
}

// Each page gets a number of its own for the run; a page copied within the list gets a new one.
void JobRunner::NumberPages()
{
    std::unordered_set<uint64_t> seen;
    for (COnePage& page : m_doc.m_Pages)
        if (page.m_queue.id == 0 || !seen.insert(page.m_queue.id).second)
            seen.insert(page.m_queue.id = m_nextId++);
}

// A claimed file no page refers to any more is released: the snapshot still lists it, and the
// store removes it once that snapshot is on the disk. Whether its last page was cut or removed by
// the operator, the file has then left the queue, and that is told once. A page's geometry is made
// into bytes once and kept while the page stays in the list: starts, ends and marks change only
// the rest.
void JobRunner::SaveQueue()
{
    NumberPages();
    if (!m_queueReady)
        return;
    for (const ClaimedFile& removed : m_store->TakeReleased())
        m_releasing.erase(removed);
    std::map<ClaimedFile, PageSource> held;
    for (const COnePage& page : m_doc.m_Pages)
        if (!page.m_queue.claim.empty())
            held.try_emplace(page.m_queue.claim, page.m_source);
    std::vector<std::pair<ClaimedFile, PageSource>> left;
    for (auto& [claim, source] : m_held)
        if (!held.contains(claim) && m_releasing.insert(claim).second)
            left.emplace_back(claim, std::move(source));
    m_held = std::move(held);
    std::vector<QueueEntry> entries;
    entries.reserve(m_doc.m_Pages.size());
    std::unordered_map<uint64_t, std::shared_ptr<const std::string>> kept;
    for (const COnePage& page : m_doc.m_Pages) {
        const auto cached = m_geometry.find(page.m_queue.id);
        entries.push_back(EntryOf(page, cached == m_geometry.end() ? nullptr : cached->second));
        kept.emplace(page.m_queue.id, entries.back().geometry);
    }
    m_geometry = std::move(kept);
    m_savedGeneration =
        m_store->Save(std::move(entries), std::vector<ClaimedFile>(m_releasing.begin(), m_releasing.end()));
    if (const std::optional<std::string> error = m_store->TakeError())
        m_frame.showMessage(*error);
    if (m_fileLeft)
        for (const auto& [claim, source] : left)
            m_fileLeft(claim, source);
}

// Any page may have been edited: its geometry is made afresh.
void JobRunner::QueueChanged()
{
    m_geometry.clear();
    SaveQueue();
    CheckNewPages();
}

AddFileResult JobRunner::AddPltFile(const std::string& path)
{
    AddFileResult result;
    try {
        result.load = m_doc.ImportPltFile(path);
    } catch (const std::bad_alloc&) {
        result.load = kHpglCannotOpen;
        result.error = std::string(kOutOfMemoryText);
        return result;
    }
    if (result.load != kHpglLoaded) {
        result.error = m_doc.LastImportError();
        return result;
    }
    m_frame.refreshPageList();
    m_frame.showPage(0);
    if (!m_doc.LastImportIgnored().empty())
        m_frame.showIgnored(std::filesystem::path(path).filename().string(), m_doc.LastImportIgnored());
    QueueChanged();
    return result;
}

std::optional<FitInputs> JobRunner::CurrentFitInputs() const
{
    if (!m_state.ParaLoaded)
        return std::nullopt;
    const MachinePara para = m_state.MachineParaCopy.Get();
    return FitInputs{para, PrepareInputsFor(m_settings, para), m_lastStart};
}

// Pages are checked once the machine's parameters are known, and all again when they or the
// settings the preparation reads change. The worker checks copies; the marks come back later.
void JobRunner::CheckNewPages()
{
    const std::optional<FitInputs> inputs = CurrentFitInputs();
    if (!inputs)
        return;
    if (inputs != m_fitInputs) {
        m_fitInputs = inputs;
        m_checked.clear();
    }
    NumberPages();
    std::vector<COnePage> pages;
    for (const COnePage& page : m_doc.m_Pages)
        if (m_checked.insert(page.m_queue.id).second)
            pages.push_back(page);
    if (!pages.empty())
        m_importer.RequestCheck(std::move(pages), *inputs);
}

// What the worker finished is taken first, then it is asked to look at the folder again: the
// pages of a file dropped now reach the list one cycle later, and this thread never waits.
void JobRunner::OnCheckDataDir()
{
    TakeDropResults();
    CheckNewPages();
    if (!m_queueReady)
        return;
    m_importer.RequestScan(m_settings, m_store->ClaimFolderName(), CurrentFitInputs(), std::move(m_recover));
    m_recover.reset();
}

void JobRunner::TakeDropResults()
{
    DropResults results = m_importer.TakeResults();
    for (const std::string& notice : results.notices)
        m_frame.showStatus(notice);
    if (!results.refusal.empty()) {
        m_settings.AutoStartWork = 0;
        m_frame.showMessage(results.refusal + std::string(kAutomaticWorkOff));
    }
    for (ImportedFile& file : results.files)
        AddImported(file);
    for (const CheckedPage& checked : results.checked)
        ApplyFit(checked.id, checked.fit);
    if (results.files.empty() && results.checked.empty())
        return;
    SaveQueue();
    m_frame.refreshPageList();
    if (!results.files.empty())
        m_frame.showPage(0);
    else // the shown page's outline follows its mark
        m_frame.redrawView();
}

void JobRunner::AddImported(ImportedFile& file)
{
    if (!file.ignored.empty())
        m_frame.showIgnored(file.name, file.ignored);
    const size_t first = m_doc.m_Pages.size();
    std::move(file.pages.begin(), file.pages.end(), std::back_inserter(m_doc.m_Pages));
    NumberPages();
    for (size_t i = 0; i < file.geometry.size() && first + i < m_doc.m_Pages.size(); ++i)
        m_geometry[m_doc.m_Pages[first + i].m_queue.id] = std::move(file.geometry[i]);
    if (file.fits.size() != m_doc.m_Pages.size() - first)
        return;
    for (size_t i = 0; i < file.fits.size(); ++i) {
        COnePage& page = m_doc.m_Pages[first + i];
        MarkFit(page, file.fits[i]);
        m_checked.insert(page.m_queue.id);
    }
}

void JobRunner::ApplyFit(uint64_t id, const PageFit& fit)
{
    if (const std::optional<size_t> index = FindPage(id))
        MarkFit(m_doc.m_Pages[*index], fit);
}

} // namespace vantrel
