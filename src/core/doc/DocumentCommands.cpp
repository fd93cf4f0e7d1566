// The document's operations on its list: the operator's, each one command of the history, and
// the queue's own.
#include "doc/FileHash.h"
#include "doc/VantrelDoc.h"
#include "model/Geometry.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace vantrel {

namespace {

// Selected cut curves are cut apart at corners sharper than 45 degrees.
constexpr double kCornerLimit = kPi / 4;

// A file too large for the memory left counts as one that did not open.
constexpr std::string_view kOutOfMemoryText = "out of memory";

// False when the edit said it changed nothing.
bool RunEdit(COnePage& page, PageEdit edit)
{
    // The cases that break to the end report true whether or not the page changed; EditPage finds
    // those that did nothing by comparing the content before and after.
    switch (edit) {
    case PageEdit::OptimiseDirection:
        return page.OptimiseDirection();
    case PageEdit::Reverse:
        page.ReverseSelected();
        break;
    case PageEdit::ConvertToPen:
        page.ConvertSelected(kKindPen);
        break;
    case PageEdit::ConvertToFullCut:
        page.ConvertSelected(kKindFullCut);
        break;
    case PageEdit::ConvertToHalfCut:
        page.ConvertSelected(kKindHalfCut);
        break;
    case PageEdit::DeleteSelected:
        page.DeleteSelected();
        break;
    case PageEdit::DeletePenCurves:
        page.DeletePenCurves();
        break;
    case PageEdit::DeleteCutCurves:
        page.DeleteCutCurves();
        break;
    case PageEdit::MoveToCorner:
        page.CalcBoundingBox();
        page.MoveToLeft();
        page.MoveToBottom();
        break;
    case PageEdit::Smooth:
        page.Smooth();
        break;
    case PageEdit::SplitAtCorners:
        page.SplitSelectedAtCorners(kCornerLimit);
        break;
    }
    return true;
}

PageCommand OneStep(CommandName name, PageStep step)
{
    // The step is moved in afterwards: listed in the braces it would be copied, along with any
    // whole page it holds.
    PageCommand command{name, {}};
    command.steps.push_back(std::move(step));
    return command;
}

} // namespace

std::optional<size_t> CVantrelDoc::IndexOf(uint64_t id) const
{
    // A linear search of the list. Id 0 never finds a page, even while Import has pages in the
    // list that still carry it.
    const auto it =
        std::find_if(m_Pages.begin(), m_Pages.end(), [id](const COnePage& page) { return page.m_queue.id == id; });
    if (id == 0 || it == m_Pages.end())
        return std::nullopt;
    return static_cast<size_t>(it - m_Pages.begin());
}

// Import returns before it changes the list when the file does not load, so a failure leaves no
// command, and the listener hears nothing.
int CVantrelDoc::ImportPltFile(const std::string& path)
{
    PageCommand command{{PageCommandKind::AddFiles}, {}};
    const int result = Import(path, command);
    if (result == kImportLoaded)
        Commit(std::move(command));
    return result;
}

// The list is emptied before the file is read, and the command is committed whatever the result.
// After a failed import the removal therefore stands in the history, and undoing it brings the old
// pages back.
int CVantrelDoc::ReplaceWithPltFile(const std::string& path)
{
    PageCommand command{{PageCommandKind::TestPlot}, {}};
    TakeAllOut(command);
    const int result = Import(path, command);
    Commit(std::move(command));
    return result;
}

// The preparation runs over the whole list, so an import may change pages that were there before
// (a setting changed since, an operator's edit prepared again) and even remove or split them: the
// command holds each of those as it was, found by comparing the list with a copy made before.
int CVantrelDoc::Import(const std::string& path, PageCommand& command)
{
    // Both the read and the copy of the list stay inside the try: nothing has been added to the
    // list yet, so running out of memory here needs no cleaning up.
    ImportedPages read;
    std::vector<COnePage> before;
    try {
        read = ReadPlotFile(path, m_settings);
        if (read.result == kImportLoaded)
            before = m_Pages;
    } catch (const std::bad_alloc&) {
        m_lastImportIgnored.clear();
        m_lastImportError = path + ": " + std::string(kOutOfMemoryText);
        return kImportCannotOpen;
    }
    const int result = read.result;
    m_lastImportIgnored = std::move(read.ignored);
    if (result != kImportLoaded) {
        m_lastImportError = std::move(read.error);
        return result;
    }
    const size_t first = m_Pages.size();
    m_Pages.insert(m_Pages.end(), std::make_move_iterator(read.pages.begin()),
                   std::make_move_iterator(read.pages.end()));
    const PageSource source{.path = path, .hash = m_hashFiles ? Sha256OfFile(path) : std::string(), .dropName = {}};
    // Id 0 marks a page as new while the list is prepared and split. Real ids are given out only
    // afterwards, to the pages that still have 0, so a new page dropped on the way uses up none.
    for (size_t i = first; i < m_Pages.size(); ++i) {
        m_Pages[i].m_source = source;
        m_Pages[i].m_queue.id = 0;
    }
    PreparePageList(m_Pages, m_settings);
    SplitByPageLength(m_Pages, m_settings);

    std::unordered_map<uint64_t, size_t> now;
    for (size_t i = 0; i < m_Pages.size(); ++i)
        if (m_Pages[i].m_queue.id != 0)
            now.emplace(m_Pages[i].m_queue.id, i);
    PresenceStep removed;
    // Sorts the old pages into removed, changed and untouched. With old ids 5, 6, 7, if 6 is gone
    // and 7 differs, page 6 is kept with place 1 and page 7 gets a ContentStep holding its old
    // content. Places are indexes into the old list and come out ascending, as putting the pages
    // back needs.
    for (size_t i = 0; i < before.size(); ++i) {
        const auto kept = now.find(before[i].m_queue.id);
        if (kept == now.end())
            removed.pages.emplace_back(i, std::move(before[i]));
        else if (!SameContent(before[i], m_Pages[kept->second]))
            command.steps.emplace_back(std::in_place_type<ContentStep>, before[i].m_queue.id, std::move(before[i]));
    }
    // The order of steps matters, because undo runs them backwards: the new pages leave first,
    // then the removed ones go back, so that their old places fit the list again, and the old
    // contents return last.
    if (!removed.pages.empty())
        command.steps.push_back(std::move(removed));
    std::vector<uint64_t> added;
    for (COnePage& page : m_Pages)
        if (page.m_queue.id == 0)
            added.push_back(page.m_queue.id = m_nextId++);
    if (!added.empty())
        command.steps.push_back(Arrived(std::move(added)));
    return result;
}

// Read whole first: a damaged archive changes nothing.
Result CVantrelDoc::OpenArchive(const std::string& path)
{
    std::vector<COnePage> read;
    if (Result result = ReadPageArchiveFile(path, read); !result.ok())
        return result;
    // Two steps at most: the old pages taken out, then the archive's pages arrived. The ids come
    // from this document's own counter and replace whatever the read pages carried.
    PageCommand command{{PageCommandKind::OpenArchive}, {}};
    TakeAllOut(command);
    std::vector<uint64_t> added;
    for (COnePage& page : read) {
        page.m_queue.id = m_nextId++;
        added.push_back(page.m_queue.id);
        m_Pages.push_back(std::move(page));
    }
    if (!added.empty())
        command.steps.push_back(Arrived(std::move(added)));
    Commit(std::move(command));
    return {};
}

void CVantrelDoc::AddPages(std::vector<COnePage> pages, PageCommandKind kind)
{
    std::vector<uint64_t> added;
    for (COnePage& page : pages) {
        // The pages start with fresh queue data, whatever they held before; only the id is then
        // set.
        page.m_queue = {};
        page.m_queue.id = m_nextId++;
        added.push_back(page.m_queue.id);
        m_Pages.push_back(std::move(page));
    }
    PageCommand command{{kind}, {}};
    if (!added.empty())
        command.steps.push_back(Arrived(std::move(added)));
    Commit(std::move(command));
}

bool CVantrelDoc::DeletePage(size_t index)
{
    // The range is tested first, since the second test reads the page. The page being worked
    // cannot be deleted.
    if (index >= m_Pages.size() || m_Pages[index].m_queue.id == WorkedPageId())
        return false;
    Commit(OneStep({PageCommandKind::DeletePage}, TakeOutOf(m_Pages, {index})));
    return true;
}

// The page being worked stays. When there is nothing to take out, the command has no steps: the
// history ignores it, but the listener is still told.
void CVantrelDoc::DeleteAllPages()
{
    PageCommand command{{PageCommandKind::ClearList}, {}};
    TakeAllOut(command);
    Commit(std::move(command));
}

void CVantrelDoc::TakeAllOut(PageCommand& command)
{
    // Collected in ascending order, which TakeOutOf relies on when it erases from the last place
    // back.
    std::vector<size_t> places;
    const uint64_t worked = WorkedPageId();
    for (size_t i = 0; i < m_Pages.size(); ++i)
        if (m_Pages[i].m_queue.id != worked)
            places.push_back(i);
    if (!places.empty())
        command.steps.push_back(TakeOutOf(m_Pages, places));
}

// The step holds the place the page came from, where undoing it puts it back.
bool CVantrelDoc::MoveToFront(size_t index)
{
    if (index >= m_Pages.size())
        return false;
    // A page cannot overtake the one being worked. With work on place 0, page 3 goes to place 1,
    // and page 1 is already as far forward as it can get, so the answer is false. With work on
    // place 4, page 2 goes to place 0.
    const std::optional<size_t> worked = IndexOf(WorkedPageId());
    const size_t to = worked && *worked < index ? *worked + 1 : 0;
    if (to >= index)
        return false;
    COnePage page = std::move(m_Pages[index]);
    const uint64_t id = page.m_queue.id;
    // The target lies before the index, so the erase does not shift it.
    m_Pages.erase(m_Pages.begin() + static_cast<std::ptrdiff_t>(index));
    m_Pages.insert(m_Pages.begin() + static_cast<std::ptrdiff_t>(to), std::move(page));
    Commit(OneStep({PageCommandKind::MoveToFront}, MoveStep{id, index}));
    return true;
}

void CVantrelDoc::SetCopies(size_t index, int copies)
{
    if (index >= m_Pages.size() || m_Pages[index].m_nCopies == copies)
        return;
    // After the swap the argument holds the old number, which is what the step must keep. Going
    // from 3 copies to 5 leaves 5 on the page and 3 in the step, and undo swaps them again.
    std::swap(m_Pages[index].m_nCopies, copies);
    Commit(OneStep({PageCommandKind::ChangeCopies}, CopiesStep{m_Pages[index].m_queue.id, copies}));
}

bool CVantrelDoc::EditPage(size_t index, PageEdit edit)
{
    if (edit == PageEdit::SplitAtCorners)
        index = 0;
    if (index >= m_Pages.size())
        return false;
    COnePage& page = m_Pages[index];
    // A full copy is taken first, since the edit works in place. It becomes the step's content if
    // something changed; otherwise no command is made and the listener is not told.
    COnePage before = page;
    if (!RunEdit(page, edit) || SameContent(before, page))
        return false;
    Commit(OneStep({PageCommandKind::Edit, edit}, ContentStep{page.m_queue.id, std::move(before)}));
    return true;
}

PageHistory::Step CVantrelDoc::Undo()
{
    // The page being worked is passed along so that the history can refuse a command that would
    // touch it. A refused command leaves the list as it was, so the listener is not told.
    PageHistory::Step step = m_history.Undo(m_Pages, WorkedPageId());
    if (step.outcome == PageHistory::Outcome::Done)
        Tell(step.change);
    return step;
}

PageHistory::Step CVantrelDoc::Redo()
{
    PageHistory::Step step = m_history.Redo(m_Pages, WorkedPageId());
    if (step.outcome == PageHistory::Outcome::Done)
        Tell(step.change);
    return step;
}

// The listener hears of every command, even one that changed nothing: the caller's views follow.
void CVantrelDoc::Commit(PageCommand command)
{
    // The callers have already changed the list; here the change is only recorded and announced.
    // It is gathered before Push, which takes the command's steps away. Moves, copy numbers and
    // pages taken out add nothing to it, so the listener then gets an empty change.
    PageListChange change;
    for (const PageStep& step : command.steps) {
        if (const auto* content = std::get_if<ContentStep>(&step))
            change.edited.push_back(content->id);
        else if (const auto* presence = std::get_if<PresenceStep>(&step))
            change.added.insert(change.added.end(), presence->ids.begin(), presence->ids.end());
    }
    m_history.Push(std::move(command));
    Tell(change);
}

void CVantrelDoc::Tell(const PageListChange& change)
{
    if (m_listener)
        m_listener->ListChanged(change);
}

// For the queue's own use: no command and no call to the listener. The ids come from the same
// counter as the operator's pages. Returns the index of the first page taken in, which is the
// list's size when none were given.
size_t CVantrelDoc::TakeIn(std::vector<COnePage> pages)
{
    const size_t first = m_Pages.size();
    for (COnePage& page : pages) {
        page.m_queue.id = m_nextId++;
        m_Pages.push_back(std::move(page));
    }
    return first;
}

// Leaves no command behind. Commands in the history that still need this page are dropped as stale
// when the history is next asked.
void CVantrelDoc::TakeOut(size_t index)
{
    if (index < m_Pages.size())
        m_Pages.erase(m_Pages.begin() + static_cast<std::ptrdiff_t>(index));
}

// Stops at 0 and is not recorded. Undoing an earlier change of copies swaps in the whole old
// number: set from 2 to 5 and counted down to 3, the page goes back to 2, and redo gives 3.
void CVantrelDoc::CountCopy(size_t index)
{
    if (index < m_Pages.size() && m_Pages[index].m_nCopies > 0)
        --m_Pages[index].m_nCopies;
}

} // namespace vantrel
