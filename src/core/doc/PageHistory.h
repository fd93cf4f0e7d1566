#pragma once

#include "model/Page.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

// The operator's changes of the page list as commands that can be undone and redone. The rules,
// as an undo stack's should be written down:
//
// - A command is made by the document's operation that carried out the change, right after it,
//   from what the change replaced. It is made of steps, each holding the other side of what it
//   changed: a page's content as it was, pages out of the list, the place a page came from, a
//   count of copies. Carrying a step out exchanges what it holds with what the list holds, so
//   the same act redoes it and, done again, undoes it: a command redoes its steps in order and
//   undoes them in the reverse order.
// - Steps name pages by their number (PageQueueState::id), which each page keeps for the run,
//   never by their place: the queue adds, counts and removes pages between commands.
// - The history owns the pages and contents its steps hold. A page the list gave up is destroyed
//   with the last command that holds it.
// - A command that names a page the list no longer holds (the queue removed it once its last copy
//   was cut) can no longer be carried out: it is dropped before the next undo or redo, together
//   with nothing else, since no other command depends on the place of that page.
// - The page being worked is the machine's: no undo or redo takes it out of the list, moves it or
//   changes its content. Such a step is refused whole, and the command stays where it is.
// - A new command clears what could be redone. At most kUndoSteps commands are kept; the oldest go.
namespace vantrel {

// What an operator's change was, for the names of the Edit menu's undo and redo.
enum class PageCommandKind : uint8_t {
    AddFiles,
    OpenArchive,
    TestPlot,
    CutAgain,
    DeletePage,
    ClearList,
    MoveToFront,
    ChangeCopies,
    Edit, // one of the plot view's edits (PageEdit)
};

// The edits of the plot view, each on the selected curves of one page but the last three.
enum class PageEdit : uint8_t {
    OptimiseDirection,
    Reverse,
    ConvertToPen,
    ConvertToFullCut,
    ConvertToHalfCut,
    DeleteSelected,
    DeletePenCurves,
    DeleteCutCurves,
    MoveToCorner, // CalcBoundingBox, MoveToLeft, MoveToBottom
    Smooth,
    SplitAtCorners, // at corners sharper than 45 degrees
};

struct CommandName {
    PageCommandKind kind{};
    PageEdit edit{}; // which, for PageCommandKind::Edit

    bool operator==(const CommandName&) const = default;
};

// What a change did to the list, for the document's listener.
struct PageListChange {
    std::vector<uint64_t> edited; // pages whose content changed
    std::vector<uint64_t> added;  // pages that came into the list
    // After an undo or a redo: a page it changed that is in the list, for the views to show.
    std::optional<uint64_t> shown;
};

// The content of a page, which the operator's edits and the imports change: everything but its
// copies, its place in the queue and its source.
void SwapContent(COnePage& a, COnePage& b);
bool SameContent(const COnePage& a, const COnePage& b);

// A page's content, the other side of the page `id`.
struct ContentStep {
    uint64_t id;
    COnePage other;
};
// Pages with their places in the list (ascending), out of the list while the step holds them.
struct PresenceStep {
    std::vector<std::pair<size_t, COnePage>> pages;
    std::vector<uint64_t> ids; // the pages', while they are in the list
};
// The place the page `id` goes to.
struct MoveStep {
    uint64_t id;
    size_t to;
};
struct CopiesStep {
    uint64_t id;
    int copies;
};
using PageStep = std::variant<ContentStep, PresenceStep, MoveStep, CopiesStep>;

struct PageCommand {
    CommandName name;
    std::vector<PageStep> steps;
};

// Pages that come into the list, as a presence step that holds none of them.
PresenceStep Arrived(std::vector<uint64_t> ids);
// The pages at these places (ascending) taken out of the list, as a presence step that holds them.
PresenceStep TakeOutOf(std::vector<COnePage>& pages, const std::vector<size_t>& places);

class PageHistory {
public:
    static constexpr size_t kUndoSteps = 100;

    enum class Outcome : uint8_t {
        Done,
        Nothing,    // nothing to undo or redo
        PageInWork, // the command would take away, move or change the page being worked
    };
    struct Step {
        Outcome outcome = Outcome::Nothing;
        CommandName name;
        PageListChange change;
    };

    // A command carried out just now; a command without steps changed nothing and is not kept.
    // Between Begin and End every command pushed joins one command of the kind given to Begin.
    void Push(PageCommand command);
    void BeginGroup(CommandName name);
    void EndGroup();

    // The name of the command Undo or Redo would carry out on these pages, if any.
    std::optional<CommandName> NextUndo(const std::vector<COnePage>& pages);
    std::optional<CommandName> NextRedo(const std::vector<COnePage>& pages);
    // `worked` is the number of the page being worked, 0 for none.
    Step Undo(std::vector<COnePage>& pages, uint64_t worked);
    Step Redo(std::vector<COnePage>& pages, uint64_t worked);
    size_t UndoCount() const { return m_undo.size(); }

private:
    void DropStale(const std::vector<COnePage>& pages);
    // The next command of `from` carried out, and kept in `to` once it was.
    template <class From, class To>
    Step Take(From& from, To& to, std::vector<COnePage>& pages, uint64_t worked, bool undo);
    static Step Carry(PageCommand& command, std::vector<COnePage>& pages, uint64_t worked, bool undo);

    std::deque<PageCommand> m_undo;  // oldest first
    std::vector<PageCommand> m_redo; // the next to redo last
    std::optional<PageCommand> m_group;
    int m_groupDepth = 0;
};

} // namespace vantrel
