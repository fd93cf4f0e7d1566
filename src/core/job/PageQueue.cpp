// The queue itself: restoring and saving it, numbering its pages, and what the runner asks of it.
#include "job/PageQueue.h"

#include "doc/VantrelDoc.h"
#include "job/OwnFolder.h"
#include "job/RunnerMessages.h"
#include "link/Protocol.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <algorithm>

namespace vantrel {

namespace {

// Automatic work passes over a page, and goes on with the next: %1 the page's row in the list, then
// why and what to do.
constexpr std::string_view kPassedOverChinese = "自动工作等待: 第 %1 页";
constexpr std::string_view kPassedOverEnglish = "Automatic work waits: page %1";
constexpr std::string_view kDoesNotFitChinese = "无法加工: ";
constexpr std::string_view kDoesNotFitEnglish = " does not fit: ";
constexpr std::string_view kFailedChinese = "在机器上失败, 操作员开始后才再加工: ";
constexpr std::string_view kFailedEnglish = " failed on the machine and is cut again only when the operator starts it: ";

constexpr std::string_view kStoppedWhileWorkedChinese = "程序停止时该页正在加工, 可能已部分切割";
constexpr std::string_view kStoppedWhileWorkedEnglish = "The program stopped while this page was being worked: it "
                                                        "may be cut in part";
// Automatic work stops at a page that stopped part way, once: %1 the page, %2 how far it came.
constexpr std::string_view kAskResumeChinese = "%1 在 %2% 处中断: 自动加工不会自行续切, 请选择续切或从头开始";
constexpr std::string_view kAskResumeEnglish = "%1 stopped at %2%: automatic work does not resume it by itself; "
                                               "resume it, or cut it again from its start";
constexpr std::string_view kPageWord = " page ";

// The first %1 and %2 of text replaced.
std::string Filled(std::string_view text, const std::string& first, const std::string& second)
{
    std::string out(text);
    for (const auto& [mark, value] : {std::pair{"%1", first}, std::pair{"%2", second}})
        if (const size_t at = out.find(mark); at != std::string::npos)
            out.replace(at, 2, value);
    return out;
}

std::chrono::system_clock::time_point FromUnixMs(int64_t ms)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

constexpr std::string_view kNoStartChinese = "; 队列保存之前不开始任何页面";
constexpr std::string_view kNoStartEnglish = "; no page starts until it is saved";
constexpr std::string_view kWorkGoesOnChinese = "; 工作继续";
constexpr std::string_view kWorkGoesOnEnglish = "; work goes on";

bool SameFolder(const std::string& a, const std::string& b)
{
    return WithoutTrailingSlash(a) == WithoutTrailingSlash(b);
}

// A status line is one line.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

PageQueue::PageQueue(CVantrelDoc& doc, CSettings& settings, const CSetDisp& display, const LinkState& state,
                     FramePort& frame, PageQueueOptions options)
    : m_doc(doc), m_settings(settings), m_display(display), m_state(state), m_frame(frame),
      m_pageEnded(std::move(options.pageEnded)), m_fileLeft(std::move(options.fileLeft)),
      m_store(options.queueFile.empty() ? nullptr : std::make_unique<QueueStore>(options.queueFile)),
      m_importer(std::move(options.dropFolder))
{
    m_doc.SetListener(this);
}

PageQueue::~PageQueue()
{
    m_doc.SetListener(nullptr);
}

Result PageQueue::Restore()
{
    if (!m_store)
        return {};
    if (Result lock = m_store->Lock(); !lock.ok()) {
        m_store.reset();
        return lock;
    }
    SavedQueue saved;
    const Result load = m_store->Load(saved);
    if (!load.ok() && load.code != kQueueKeptAside) {
        m_store.reset();
        return load;
    }
    m_queueReady = true;
    const bool chinese = !m_display.IsEnglish();
    for (COnePage& page : saved.pages)
        if (page.m_queue.mark.outcome == PageOutcome::Working) {
            page.m_queue.mark = {PageOutcome::Interrupted, 0,
                                 std::string(chinese ? kStoppedWhileWorkedChinese : kStoppedWhileWorkedEnglish)};
            EndPage(page, page.m_queue.mark, nullptr);
        }
    if (load.ok())
        m_recover.emplace();
    else
        SetClaimsAside();
    for (const ClaimedFile& claim : saved.claims) {
        m_held.try_emplace(claim);
        if (m_recover && SameFolder(claim.dataDir, m_settings.DataDir))
            m_recover->insert(claim.name);
    }
    m_doc.TakeIn(std::move(saved.pages));
    Save();
    m_frame.refreshPageList();
    m_frame.showPage(0);
    return load;
}

// The claimed files of a queue that could not be read may have been cut already: they are kept
// aside with it, where no scan takes them, instead of being read again as new drops.
void PageQueue::SetClaimsAside()
{
    const std::string told = KeepClaimsAside(m_settings.DataDir, m_store->ClaimFolderName(), m_display.IsEnglish());
    if (!told.empty())
        m_frame.showStatus(told);
}

void PageQueue::Flush()
{
    if (m_queueReady)
        m_store->Flush();
}

// A page edited is made into bytes and checked against the table afresh; one whose mark was told
// is told again once it is marked anew.
void PageQueue::ListChanged(const PageListChange& change)
{
    for (const uint64_t id : change.edited) {
        m_geometry.erase(id);
        m_checked.erase(id);
        m_told.erase(id);
    }
    KeepClaims(change.added);
    // A fed page that left went back to its feed: an undo does not bring it back.
    for (const uint64_t id : change.added)
        if (m_fedGone.contains(id))
            if (const std::optional<size_t> index = FindPage(id))
                m_doc.TakeOut(*index);
    Save();
    CheckNewPages();
    m_frame.refreshPageList();
    m_frame.redrawView();
}

// A page back in the list (an undone delete) keeps its dropped file only while another page of
// that file held it at the last save: otherwise the file has been let go and told as left, and
// the page stays as the operator's own.
void PageQueue::KeepClaims(const std::vector<uint64_t>& added)
{
    for (const uint64_t id : added)
        if (const std::optional<size_t> index = FindPage(id)) {
            PageQueueState& state = m_doc.QueueState(*index);
            if (!state.claim.empty() && !m_held.contains(state.claim))
                state.claim = {};
        }
}

// A claimed file no page refers to any more is released: the snapshot still lists it, and the
// store removes it once that snapshot is on the disk. Whether its last page was cut or removed by
// the operator, the file has then left the queue, and that is told once. A page's geometry is made
// into bytes once and kept while the page stays in the list: starts, ends and marks change only
// the rest.
void PageQueue::Save()
{
    if (m_fedId != 0 && !FindPage(m_fedId)) {
        m_fedGone.insert(std::exchange(m_fedId, 0));
        m_feed->Removed();
    }
    if (!m_queueReady)
        return;
    for (const ClaimedFile& removed : m_store->TakeReleased())
        m_releasing.erase(removed);
    std::map<ClaimedFile, PageSource> held;
    for (const COnePage& page : m_doc.Pages())
        if (!page.m_queue.claim.empty())
            held.try_emplace(page.m_queue.claim, page.m_source);
    std::vector<std::pair<ClaimedFile, PageSource>> left;
    for (auto& [claim, source] : m_held)
        if (!held.contains(claim) && m_releasing.insert(claim).second)
            left.emplace_back(claim, std::move(source));
    m_held = std::move(held);
    HandOver();
    TellStoreEvents();
    if (m_fileLeft)
        for (const auto& [claim, source] : left)
            m_fileLeft(claim, source);
}

// The list as it stands goes to the store's writer, the page being worked with where it has come.
void PageQueue::HandOver()
{
    const std::lock_guard lock(m_keptMutex);
    std::vector<QueueEntry> entries;
    entries.reserve(m_doc.Pages().size());
    std::unordered_map<uint64_t, std::shared_ptr<const std::string>> kept;
    m_workedEntry.reset();
    for (const COnePage& page : m_doc.Pages()) {
        if (IsFed(page))
            continue;
        const auto cached = m_geometry.find(page.m_queue.id);
        entries.push_back(EntryOf(page, cached == m_geometry.end() ? nullptr : cached->second));
        kept.emplace(page.m_queue.id, entries.back().geometry);
        if (page.m_queue.id == m_workedId) {
            m_workedEntry = entries.size() - 1;
            if (m_runningStop)
                entries.back().stop = m_runningStop;
        }
    }
    m_geometry = std::move(kept);
    std::erase_if(m_told, [this](const auto& told) { return !m_geometry.contains(told.first); });
    std::erase_if(m_fits, [this](const auto& fit) { return !m_geometry.contains(fit.first); });
    m_lastEntries = entries;
    m_lastRelease.assign(m_releasing.begin(), m_releasing.end());
    m_savedGeneration = m_store->Save(std::move(entries), m_lastRelease);
}

// The store's news come in from its writer; each is told once as a note, which automatic work
// needs no answer to.
void PageQueue::TellStoreEvents()
{
    const bool english = m_display.IsEnglish();
    for (StoreEvent& event : m_store->TakeEvents()) {
        switch (event.kind) {
        case StoreEvent::Kind::SaveFailed:
            m_saveError = std::move(event.text);
            m_frame.showStatus(m_saveError + std::string(english ? kNoStartEnglish : kNoStartChinese));
            break;
        case StoreEvent::Kind::SavedAgain:
            m_saveError.clear();
            m_frame.showStatus(event.text + std::string(english ? kWorkGoesOnEnglish : kWorkGoesOnChinese));
            break;
        case StoreEvent::Kind::RemoveFailed:
            m_frame.showStatus(event.text);
            break;
        }
    }
}

// While the queue cannot be saved automatic work waits, told why once by the store's news; the
// operator is answered at every start.
bool PageQueue::SaveBlocksStart(StartRequest request)
{
    if (!m_queueReady)
        return false;
    TellStoreEvents();
    if (!m_store->Failing())
        return false;
    if (request == StartRequest::Operator)
        m_frame.showMessage(m_saveError + std::string(m_display.IsEnglish() ? kNoStartEnglish : kNoStartChinese));
    return true;
}

// The fed page starts before any other. A page that waits for the operator is passed over by
// automatic work; a page stopped part way stops it, since its material is still on the table. The
// operator's start takes the first page with copies left and checks it again. With none to
// start, the feed may have one.
const COnePage* PageQueue::NextPage(StartRequest request)
{
    if (SaveBlocksStart(request))
        return nullptr;
    const std::vector<COnePage>& pages = m_doc.Pages();
    if (const std::optional<size_t> fed = FindPage(m_fedId))
        return &pages[*fed];
    for (size_t index = 0; index < pages.size(); ++index) {
        const COnePage& page = pages[index];
        if (page.m_nCopies <= 0)
            continue;
        if (request == StartRequest::Automatic && page.m_queue.stop) {
            AskToResume(page);
            return nullptr;
        }
        if (request == StartRequest::Automatic && WaitsForOperator(page.m_queue.mark)) {
            TellPassedOver(index);
            continue;
        }
        if (!page.m_Curves.empty())
            return &page;
        m_doc.TakeOut(index);
        m_frame.refreshPageList();
        m_frame.redrawView();
        Save();
        return nullptr;
    }
    return TakeFed(request);
}

// The fed page is held for this start only, and waits for the next in the list.
const COnePage* PageQueue::TakeFed(StartRequest request)
{
    std::optional<COnePage> page = m_feed ? m_feed->Next(request) : std::nullopt;
    if (!page)
        return nullptr;
    std::vector<COnePage> fed;
    fed.push_back(std::move(*page));
    const size_t index = m_doc.TakeIn(std::move(fed));
    m_fedId = m_doc.Pages()[index].m_queue.id;
    m_frame.refreshPageList();
    return &m_doc.Pages()[index];
}

void PageQueue::DropFed()
{
    if (const std::optional<size_t> fed = FindPage(m_fedId))
        m_doc.TakeOut(*fed);
    m_fedGone.insert(std::exchange(m_fedId, 0));
}

// Too large for the table or with too many points, and failed by the machine itself (its state is
// the code; a failed send has a negative one, and nothing of the page was cut).
bool PageQueue::WaitsForOperator(const PageResult& mark)
{
    return mark.outcome == PageOutcome::Refused || (mark.outcome == PageOutcome::Failed && mark.code >= 0);
}

// The operator's start is answered every time, with the advice of this check; automatic work
// tells in a note once, and goes on with the next page. A fed page refused has ended: the feed
// takes it back.
void PageQueue::Refuse(const COnePage& page, const PageFit& fit, StartRequest request)
{
    const std::optional<size_t> index = FindPage(page.m_queue.id);
    if (!index)
        return;
    const PageResult mark{PageOutcome::Refused, 0, FitText(fit, m_display.IsEnglish())};
    const uint64_t id = page.m_queue.id;
    PageQueueState& state = m_doc.QueueState(*index);
    const bool changed = state.mark != mark;
    state.mark = mark;
    m_fits[id] = fit;
    if (request == StartRequest::Operator) {
        if (m_told[id] != mark)
            EndPage(page, mark, nullptr);
        m_told[id] = mark;
        m_frame.showMessage(WithAdvice(mark.text, Advice(id, mark)));
    } else {
        TellPassedOver(*index);
    }
    if (IsFed(page))
        DropFed();
    m_frame.redrawView();
    m_frame.refreshPageList();
    if (changed)
        Save();
}

// What to do about the page's mark, while messages are explained: the advice of its last check
// against the table, or the machine's memory error.
std::string PageQueue::Advice(uint64_t id, const PageResult& mark) const
{
    const bool english = m_display.IsEnglish();
    if (m_display.ExplainMessages == 0)
        return {};
    if (mark.outcome == PageOutcome::Failed && mark.code == mstate::MemoryError)
        return MemoryErrorAdvice(english);
    const auto fit = m_fits.find(id);
    return mark.outcome == PageOutcome::Refused && fit != m_fits.end() ? PageCheckAdvice(fit->second, english) : "";
}

// Once for each mark a page waits with: a note naming the page by its row and, for a refusal, a row
// of the production record (a failure had its row when the page ended).
void PageQueue::TellPassedOver(size_t index)
{
    const COnePage& page = m_doc.Pages()[index];
    const PageResult& mark = page.m_queue.mark;
    PageResult& told = m_told[page.m_queue.id];
    if (told == mark)
        return;
    told = mark;
    if (mark.outcome == PageOutcome::Refused)
        EndPage(page, mark, nullptr);
    const bool english = m_display.IsEnglish();
    std::string line(english ? kPassedOverEnglish : kPassedOverChinese);
    line.replace(line.find("%1"), 2, std::to_string(index + 1));
    if (mark.outcome == PageOutcome::Refused)
        line += english ? kDoesNotFitEnglish : kDoesNotFitChinese;
    else
        line += english ? kFailedEnglish : kFailedChinese;
    line += mark.text;
    if (const std::string advice = Advice(page.m_queue.id, mark); !advice.empty())
        line += " " + advice;
    m_frame.showStatus(OneLine(std::move(line)));
}

// Told once per page, as a page that cannot be cut is.
void PageQueue::AskToResume(const COnePage& page)
{
    if (m_stoppedAt == page.m_queue.id)
        return;
    m_stoppedAt = page.m_queue.id;
    const bool english = m_display.IsEnglish();
    const std::string name = page.m_strName + std::string(kPageWord) + std::to_string(page.m_nPageNo);
    m_frame.showMessage(Filled(english ? kAskResumeEnglish : kAskResumeChinese, name,
                               std::to_string(page.m_queue.stop->Percent())));
}

// Whatever the page waited for is over: what it meets next is told anew.
uint64_t PageQueue::Started(const COnePage& page, bool resume)
{
    PageQueueState& state = m_doc.QueueState(*FindPage(page.m_queue.id));
    m_markBeforeStart = state.mark;
    m_stopBeforeStart = state.stop;
    state.mark = {PageOutcome::Working, 0, {}};
    if (!resume)
        state.stop.reset();
    m_told.erase(page.m_queue.id);
    {
        const std::lock_guard kept(m_keptMutex);
        m_runningStop.reset();
    }
    m_workedId = page.m_queue.id;
    if (IsFed(page))
        m_feed->Started(page);
    m_frame.refreshPageList();
    Save();
    return m_savedGeneration;
}

QueueStore::Written PageQueue::WaitSaved(uint64_t generation, const std::function<bool()>& stop) const
{
    return m_queueReady ? m_store->WaitWritten(generation, stop) : QueueStore::Written::Saved;
}

void PageQueue::NotStarted()
{
    if (const std::optional<size_t> index = FindPage(m_workedId)) {
        m_doc.QueueState(*index).mark = m_markBeforeStart;
        m_doc.QueueState(*index).stop = m_stopBeforeStart;
    }
    m_workedId = 0;
    m_frame.refreshPageList();
    Save();
}

// The list as last saved, with the worked page's entry brought up to the stop.
void PageQueue::KeepStop(const StopPoint& stop)
{
    const std::lock_guard kept(m_keptMutex);
    m_runningStop = stop;
    if (!m_queueReady || !m_workedEntry)
        return;
    std::vector<QueueEntry> entries = m_lastEntries;
    entries[*m_workedEntry].stop = stop;
    m_store->Save(std::move(entries), m_lastRelease);
}

std::optional<StopPoint> PageQueue::RunningStop() const
{
    const std::lock_guard kept(m_keptMutex);
    return m_runningStop;
}

// The view shows the head page again, which draws it: once, however large.
void PageQueue::Ended(const PageResult& result, const PageRun& run)
{
    {
        const std::lock_guard kept(m_keptMutex);
        m_runningStop.reset();
    }
    if (const std::optional<size_t> index = FindPage(m_workedId))
        CountResult(*index, result, run);
    m_frame.refreshPageList();
    m_frame.showPage(0);
    m_workedId = 0;
    Save();
}

bool PageQueue::Empty() const
{
    return m_doc.Pages().empty();
}

// A copy counts only when the machine reports the page finished; the page leaves the queue when
// no copy is left. Any other end keeps the count and marks the page. The fed page leaves at any
// end: the feed counts its copies and keeps where it stopped.
void PageQueue::CountResult(size_t index, const PageResult& result, const PageRun& run)
{
    const COnePage& page = m_doc.Pages()[index];
    if (IsFed(page)) {
        EndPage(page, result, &run);
        DropFed();
        return;
    }
    PageQueueState& state = m_doc.QueueState(index);
    if (result.outcome != PageOutcome::Done) {
        state.stop = run.stop;
        EndPage(page, result, &run);
        state.mark = result;
        return;
    }
    EndPage(page, result, &run);
    state.mark = {};
    state.stop.reset();
    m_doc.CountCopy(index);
    if (page.m_nCopies <= 0)
        m_doc.TakeOut(index);
}

// Only the page being worked was sent in this run: a page refused, or found interrupted when the
// queue is restored, ends without a run, so without points, estimate or a start of its own. An
// interrupted page's stop point, saved while it ran, says when that start began and what it
// carried out.
void PageQueue::EndPage(const COnePage& page, const PageResult& result, const PageRun* run)
{
    const bool fed = IsFed(page);
    if (!fed && !m_pageEnded)
        return;
    const auto now = std::chrono::system_clock::now();
    const bool restoredStop = !run && result.outcome == PageOutcome::Interrupted && page.m_queue.stop;
    const StopPoint* stop = restoredStop ? &*page.m_queue.stop
                            : run && run->stop && result.outcome != PageOutcome::Done ? &*run->stop
                                                                                       : nullptr;
    PageEnd end{.page = page,
                .points = run ? run->points : std::span<const PlotPoint>(),
                .result = result,
                .started = run ? run->started : now,
                .ended = now,
                .estimatedSeconds = run ? run->estimatedSeconds : std::nullopt,
                .carried = run ? run->carried : ToolLengths{},
                .stop = stop,
                .continuesMs = run ? run->continuesMs : 0};
    if (restoredStop) {
        end.started = FromUnixMs(stop->startedMs);
        end.carried = stop->carried;
        end.continuesMs = stop->continuesMs;
    }
    if (fed)
        m_feed->Ended(end);
    else
        m_pageEnded(end);
}

} // namespace vantrel
