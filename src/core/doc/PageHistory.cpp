/*
 * Keeps the commands done to the page list and undoes or redoes them by exchange. A step holds the
 * state the list does not have; carrying it out swaps the two, so the same step then serves the
 * opposite direction, and its command moves between the undo and redo stacks. Push expects changes
 * that are already made. Before a command is offered or taken, both stacks are checked against the
 * ids in the list, and commands whose pages are gone are dropped. Undo walks a command's steps
 * backwards, redo forwards.
 */
#include "doc/PageHistory.h"

#include <algorithm>
#include <unordered_set>

namespace vantrel {

namespace {

using Ids = std::unordered_set<uint64_t>;

// Gives end() for an unknown id. The steps use the result unchecked, relying on DropStale to have
// removed commands that need a missing page.
std::vector<COnePage>::iterator Find(std::vector<COnePage>& pages, uint64_t id)
{
    return std::find_if(pages.begin(), pages.end(), [id](const COnePage& page) { return page.m_queue.id == id; });
}

size_t PlaceOf(std::vector<COnePage>& pages, uint64_t id)
{
    return static_cast<size_t>(Find(pages, id) - pages.begin());
}

Ids IdsOf(const std::vector<COnePage>& pages)
{
    Ids ids;
    for (const COnePage& page : pages)
        ids.insert(page.m_queue.id);
    return ids;
}

// The pages a step needs in the list, and whether it takes, moves or changes the page being
// worked; `present` follows the step as if it were carried out.
struct StepCheck {
    // A reference: the check alters the caller's set, so callers pass one they can spare.
    Ids& present;
    uint64_t worked;
    bool runnable = true;
    bool touchesWorked = false;

    // Both flags stick: one missing page makes the whole command unrunnable, and one touch of the
    // worked page marks it. A copies step passes false, so the number of copies can be undone
    // while its page is being worked.
    void Need(uint64_t id, bool touches)
    {
        runnable = runnable && present.contains(id);
        touchesWorked = touchesWorked || (touches && id == worked);
    }
    void operator()(const ContentStep& step) { Need(step.id, true); }
    void operator()(const MoveStep& step) { Need(step.id, true); }
    void operator()(const CopiesStep& step) { Need(step.id, false); }
    void operator()(const PresenceStep& step)
    {
        // The ids name pages the step would take away, so they must be present. The pages it holds
        // would be put back and need nothing.
        for (const uint64_t id : step.ids) {
            Need(id, true);
            present.erase(id);
        }
        for (const auto& [place, page] : step.pages)
            present.insert(page.m_queue.id);
    }
};

// Walks the command's steps in the order Carry would.
template <class Visit> void Walk(PageCommand& command, bool undo, Visit visit)
{
    // Later steps build on earlier ones. If a command took old pages out and then added new ones,
    // undo must remove the new ones before the old places fit again.
    if (undo)
        std::for_each(command.steps.rbegin(), command.steps.rend(), [&](PageStep& step) { std::visit(visit, step); });
    else
        std::for_each(command.steps.begin(), command.steps.end(), [&](PageStep& step) { std::visit(visit, step); });
}

StepCheck Check(PageCommand& command, Ids& present, uint64_t worked, bool undo)
{
    StepCheck check{present, worked};
    // Walk takes its visitor by value, so the check is reached through a reference; a copy would
    // collect the flags and lose them.
    Walk(command, undo, [&check](const auto& step) { check(step); });
    return check;
}

// Each command is checked against the list as the commands carried out before it would leave it,
// from the next one on; a command that cannot be carried out is dropped and changes nothing.
template <class Commands> void DropStaleOf(Commands& commands, const std::vector<COnePage>& pages, bool undo)
{
    Ids present = IdsOf(pages);
    // The back of the stack is the next command to be taken. If one command added page 5 and a
    // later one edited it, both are dropped once page 5 has left the list.
    for (size_t i = commands.size(); i-- > 0;) {
        // Tried on a copy, so that a dropped command leaves no trace in the set the older ones are
        // checked against.
        Ids after = present;
        if (Check(commands[i], after, 0, undo).runnable)
            present = std::move(after);
        else
            commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Each step exchanges what it holds with what the list holds.
struct StepCarrier {
    std::vector<COnePage>& pages;
    PageListChange& change;
    std::vector<uint64_t>& touched;

    void operator()(ContentStep& step)
    {
        SwapContent(*Find(pages, step.id), step.other);
        change.edited.push_back(step.id);
        touched.push_back(step.id);
    }
    void operator()(MoveStep& step)
    {
        const size_t from = PlaceOf(pages, step.id);
        // The place counts after the page has been lifted out, so size - 1 is the very end; a list
        // that has since become shorter puts the page there. Undoing a move from 3 to 0 takes the
        // page from 0 to 3 and leaves 0 in the step for redo.
        const size_t to = std::min(step.to, pages.size() - 1);
        COnePage page = std::move(pages[from]);
        pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(from));
        pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(to), std::move(page));
        step.to = from;
        touched.push_back(step.id);
    }
    void operator()(CopiesStep& step)
    {
        std::swap(Find(pages, step.id)->m_nCopies, step.copies);
        touched.push_back(step.id);
    }
    void operator()(PresenceStep& step)
    {
        // A step without pages is in its other form: its ids are to be taken out. The places are
        // sorted because TakeOutOf needs them ascending, and its result, pages and no ids,
        // replaces the step.
        if (step.pages.empty()) {
            std::vector<size_t> places;
            for (const uint64_t id : step.ids)
                places.push_back(PlaceOf(pages, id));
            std::sort(places.begin(), places.end());
            step = TakeOutOf(pages, places);
            return;
        }
        // Inserted in ascending order, each page lands on its old place: b from 1 and d from 3 go
        // back into [a c] as [a b c], then [a b c d]. A place past the end becomes the end.
        for (auto& [place, page] : step.pages) {
            const uint64_t id = page.m_queue.id;
            pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(std::min(place, pages.size())), std::move(page));
            step.ids.push_back(id);
            change.added.push_back(id);
            touched.push_back(id);
        }
        // Empty pages turn the step back into the form that takes its ids out.
        step.pages.clear();
    }
};

} // namespace

// Two pages' curves, names and page numbers, boxes and extents change places.
void SwapContent(COnePage& a, COnePage& b)
{
    // The id and other queue data, the copies and the source are not exchanged; they stay with the
    // page in the list.
    std::swap(a.m_Curves, b.m_Curves);
    std::swap(a.m_strName, b.m_strName);
    std::swap(a.m_nPageNo, b.m_nPageNo);
    std::swap(a.m_nMaxX, b.m_nMaxX);
    std::swap(a.m_nMinX, b.m_nMinX);
    std::swap(a.m_nMaxY, b.m_nMaxY);
    std::swap(a.m_nMinY, b.m_nMinY);
    std::swap(a.m_nPenMaxX, b.m_nPenMaxX);
    std::swap(a.m_nPenMaxY, b.m_nPenMaxY);
    std::swap(a.m_nCutMaxX, b.m_nCutMaxX);
    std::swap(a.m_nCutMaxY, b.m_nCutMaxY);
}

bool SameContent(const COnePage& a, const COnePage& b)
{
    // Compares the same fields that SwapContent exchanges. The two must stay in step: a field only
    // swapped would let an edit pass as no change, and one only compared would not come back on
    // undo.
    return a.m_Curves == b.m_Curves && a.m_strName == b.m_strName && a.m_nPageNo == b.m_nPageNo &&
        a.m_nMaxX == b.m_nMaxX && a.m_nMinX == b.m_nMinX && a.m_nMaxY == b.m_nMaxY && a.m_nMinY == b.m_nMinY &&
        a.m_nPenMaxX == b.m_nPenMaxX && a.m_nPenMaxY == b.m_nPenMaxY && a.m_nCutMaxX == b.m_nCutMaxX &&
        a.m_nCutMaxY == b.m_nCutMaxY;
}

PresenceStep Arrived(std::vector<uint64_t> ids)
{
    return {.pages = {}, .ids = std::move(ids)};
}

// The places must be ascending, distinct and within the list. All pages are moved out before the
// first erase, and the erasing runs from the last place back, so that no place shifts before it is
// used.
PresenceStep TakeOutOf(std::vector<COnePage>& pages, const std::vector<size_t>& places)
{
    PresenceStep step;
    step.pages.reserve(places.size());
    for (const size_t place : places)
        step.pages.emplace_back(place, std::move(pages[place]));
    for (auto place = places.rbegin(); place != places.rend(); ++place)
        pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(*place));
    return step;
}

void PageHistory::Push(PageCommand command)
{
    // A command without steps leaves the redo stack alone; any other makes it useless and clears
    // it.
    if (command.steps.empty())
        return;
    m_redo.clear();
    // Inside a group the steps are appended in order, so one undo reverses them all from the last.
    if (m_group) {
        std::move(command.steps.begin(), command.steps.end(), std::back_inserter(m_group->steps));
        return;
    }
    m_undo.push_back(std::move(command));
    while (m_undo.size() > kUndoSteps)
        m_undo.pop_front();
}

// Groups nest: the outermost names the command.
void PageHistory::BeginGroup(CommandName name)
{
    if (m_groupDepth++ == 0)
        m_group = PageCommand{name, {}};
}

void PageHistory::EndGroup()
{
    // An EndGroup without a BeginGroup is ignored, and an inner one only lowers the depth.
    if (m_groupDepth == 0 || --m_groupDepth > 0)
        return;
    PageCommand group = std::move(*m_group);
    // The group must be closed before the push, or Push would gather the steps into it again.
    m_group.reset();
    Push(std::move(group));
}

void PageHistory::DropStale(const std::vector<COnePage>& pages)
{
    DropStaleOf(m_undo, pages, true);
    DropStaleOf(m_redo, pages, false);
}

std::optional<CommandName> PageHistory::NextUndo(const std::vector<COnePage>& pages)
{
    // Dropped first, so that the name belongs to a command whose pages are all there.
    DropStale(pages);
    return m_undo.empty() ? std::nullopt : std::optional(m_undo.back().name);
}

std::optional<CommandName> PageHistory::NextRedo(const std::vector<COnePage>& pages)
{
    DropStale(pages);
    return m_redo.empty() ? std::nullopt : std::optional(m_redo.back().name);
}

PageHistory::Step PageHistory::Undo(std::vector<COnePage>& pages, uint64_t worked)
{
    return Take(m_undo, m_redo, pages, worked, true);
}

PageHistory::Step PageHistory::Redo(std::vector<COnePage>& pages, uint64_t worked)
{
    return Take(m_redo, m_undo, pages, worked, false);
}

template <class From, class To>
PageHistory::Step PageHistory::Take(From& from, To& to, std::vector<COnePage>& pages, uint64_t worked, bool undo)
{
    DropStale(pages);
    if (from.empty())
        return {};
    Step step = Carry(from.back(), pages, worked, undo);
    // A command refused because of the page in work stays on its stack and can be tried again
    // later.
    if (step.outcome == Outcome::Done) {
        to.push_back(std::move(from.back()));
        from.pop_back();
    }
    return step;
}

// All or nothing: a command that would touch the page being worked is not begun.
PageHistory::Step PageHistory::Carry(PageCommand& command, std::vector<COnePage>& pages, uint64_t worked, bool undo)
{
    Step step{.outcome = Outcome::Done, .name = command.name, .change = {}};
    // Scratch for the check, which alters it; the list itself is still untouched when the command
    // is refused.
    Ids before = IdsOf(pages);
    if (worked != 0 && Check(command, before, worked, undo).touchesWorked) {
        step.outcome = Outcome::PageInWork;
        return step;
    }
    std::vector<uint64_t> touched;
    Walk(command, undo, StepCarrier{pages, step.change, touched});
    const Ids present = IdsOf(pages);
    // The first page touched that is still in the list is the one to show, since a later step of
    // the same command may have taken an earlier one out.
    const auto shown =
        std::find_if(touched.begin(), touched.end(), [&present](uint64_t id) { return present.contains(id); });
    if (shown != touched.end())
        step.change.shown = *shown;
    return step;
}

} // namespace vantrel
