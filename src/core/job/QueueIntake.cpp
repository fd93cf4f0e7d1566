// What comes into the queue: the operator's files, the pages the drop folder's worker reads, and
// the check of every page against the table.
#include "job/PageQueue.h"

#include "doc/VantrelDoc.h"
#include "job/JobTexts.h"
#include "hpgl/HpglFile.h"
#include "link/LinkState.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <filesystem>
#include <new>

namespace vantrel {

namespace {

constexpr JobText kAutomaticWorkOff = {"; 自动工作已关闭", "; automatic work is off"};
constexpr std::string_view kOutOfMemoryText = "out of memory";

// A mark from the check against the table, in the language shown: a page that cannot be cut is
// marked, and the mark goes once it fits again. The page being worked keeps its mark.
void MarkFit(COnePage& page, const PageFit& fit, bool english)
{
    PageResult& mark = page.m_queue.mark;
    if (mark.outcome == PageOutcome::Working)
        return;
    if (!fit.Fits())
        mark = {PageOutcome::Refused, 0, FitText(fit, english)};
    else if (mark.outcome == PageOutcome::Refused)
        mark = {};
}

} // namespace

AddFileResult PageQueue::AddFile(const std::string& path)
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
    ListChanged();
    return result;
}

// The start point read with the parameters replaces the one of the last start, once each time
// they are read: after a restart of the machine it may have moved.
std::optional<FitInputs> PageQueue::CurrentFitInputs()
{
    if (!m_state.ParaLoaded)
        return std::nullopt;
    if (const uint32_t reads = m_state.SetupReads; reads != m_setupSeen) {
        m_setupSeen = reads;
        m_lastStart = m_state.StartPoint;
    }
    const MachinePara para = m_state.MachineParaCopy.Get();
    return FitInputs{para, PrepareInputsFor(m_settings, para), m_lastStart};
}

// Pages are checked once the machine's parameters are known, and all again when they or the
// settings the preparation reads change. The worker checks copies; the marks come back later.
void PageQueue::CheckNewPages()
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
void PageQueue::OnCheckDataDir()
{
    TakeDropResults();
    CheckNewPages();
    if (!m_queueReady)
        return;
    m_importer.RequestScan(m_settings, m_store->ClaimFolderName(), CurrentFitInputs(), std::move(m_recover));
    m_recover.reset();
}

void PageQueue::TakeDropResults()
{
    DropResults results = m_importer.TakeResults();
    for (const std::string& notice : results.notices)
        m_frame.showStatus(notice);
    if (!results.refusal.empty()) {
        m_settings.AutoStartWork = 0;
        m_frame.showMessage(results.refusal + kAutomaticWorkOff.In(m_display.IsEnglish()));
    }
    for (ImportedFile& file : results.files)
        AddImported(file);
    for (const CheckedPage& checked : results.checked)
        ApplyFit(checked.id, checked.fit);
    if (results.files.empty() && results.checked.empty())
        return;
    Save();
    m_frame.refreshPageList();
    if (!results.files.empty())
        m_frame.showPage(0);
    else // the shown page's outline follows its mark
        m_frame.redrawView();
}

void PageQueue::AddImported(ImportedFile& file)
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
        MarkFit(page, file.fits[i], m_display.IsEnglish());
        m_checked.insert(page.m_queue.id);
    }
}

void PageQueue::ApplyFit(uint64_t id, const PageFit& fit)
{
    if (const std::optional<size_t> index = FindPage(id))
        MarkFit(m_doc.m_Pages[*index], fit, m_display.IsEnglish());
}

} // namespace vantrel
