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

} // namespace

// A mark from the check against the table, in the language shown: a page that cannot be cut is
// marked, and the mark goes once it fits again. The page being worked keeps its mark.
void PageQueue::ApplyFit(size_t index, const PageFit& fit)
{
    const uint64_t id = m_doc.Pages()[index].m_queue.id;
    PageResult& mark = m_doc.QueueState(index).mark;
    if (mark.outcome == PageOutcome::Working)
        return;
    if (!fit.Fits()) {
        mark = {PageOutcome::Refused, 0, FitText(fit, m_display.IsEnglish())};
        m_fits[id] = fit;
    } else if (mark.outcome == PageOutcome::Refused) {
        mark = {};
        m_fits.erase(id);
        m_told.erase(id);
    }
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
    std::vector<COnePage> pages;
    for (const COnePage& page : m_doc.Pages())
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
        if (const std::optional<size_t> index = FindPage(checked.id))
            ApplyFit(*index, checked.fit);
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
    const size_t first = m_doc.TakeIn(std::move(file.pages));
    const std::vector<COnePage>& pages = m_doc.Pages();
    for (size_t i = 0; i < file.geometry.size() && first + i < pages.size(); ++i)
        m_geometry[pages[first + i].m_queue.id] = std::move(file.geometry[i]);
    if (file.fits.size() != pages.size() - first)
        return;
    for (size_t i = 0; i < file.fits.size(); ++i) {
        ApplyFit(first + i, file.fits[i]);
        m_checked.insert(pages[first + i].m_queue.id);
    }
}

} // namespace vantrel
