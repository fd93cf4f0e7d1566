#pragma once

#include "doc/ImportDoor.h"
#include "doc/PageHistory.h"
#include "hpgl/HpglFile.h"
#include "hpgl/PltExport.h"
#include "model/Page.h"
#include "model/PageArchive.h"
#include "model/ViewMap.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class CSettings;

// What an import does to the list, on a list of pages: normalise every page and drop those left
// without curves; split the last page by the page length when it is set.
void PreparePageList(std::vector<COnePage>& pages, const CSettings& settings);
void SplitByPageLength(std::vector<COnePage>& pages, const CSettings& settings);
void SplitLastPage(std::vector<COnePage>& pages, int32_t length);

// Reads the file at `path` through the import door into pages, as an import adds them to the list
// (normalised, those left without curves dropped, the last split by the page length), without
// touching any list: a worker thread may run it.
ImportedPages ImportPages(const std::string& path, const CSettings& settings);

// The one listener of the document: the page queue, which saves the list after every change and
// has the views shown afresh, and which knows the page being worked.
class PageListListener {
public:
    virtual ~PageListListener() = default;
    // After every change of the operator's, and after every undo and redo.
    virtual void ListChanged(const PageListChange& change) = 0;
    // The number of the page being worked (PageQueueState::id), 0 for none.
    virtual uint64_t WorkedPageId() const = 0;
};

// The document: the page list, index 0 being the next page to work. Settings are read at the
// moment each operation runs, so a change made in a dialog applies to the next import or export.
//
// One road for every change. The list and its pages change only through the operations below.
// Each of the operator's is one undoable command of the document's history (doc/PageHistory.h)
// and tells the one listener what changed; no caller saves the queue or refreshes a view after
// one. The page being worked (the listener's) is not the operator's to take: no command removes
// it, and none of the history's undoes or redoes removes, moves or changes it. The queue's own
// changes (its pages restored and dropped, copies counted, marks, pages cut to their last copy)
// are not the operator's: they are not undoable, the queue saves and shows them itself, and the
// history drops the commands of a page that left.
class CVantrelDoc {
public:
    explicit CVantrelDoc(const CSettings& settings) : m_settings(settings) {}
    CVantrelDoc(const CVantrelDoc&) = delete;
    CVantrelDoc& operator=(const CVantrelDoc&) = delete;

    void SetListener(PageListListener* listener) { m_listener = listener; }

    const std::vector<COnePage>& Pages() const { return m_Pages; }
    // The list's index of the page with this number.
    std::optional<size_t> IndexOf(uint64_t id) const;

    // The operator's changes, each one command.
    //
    // Reads a plot file, DXF or SVG drawing or page archive through the import door
    // (doc/ImportDoor.h); when it is read, appends its pages, runs PreparePages over the whole
    // list and splits the last page by the page length. Returns the ImportResult or
    // HpglLoadResult; on failure LastImportError says why and the list is unchanged.
    int ImportPltFile(const std::string& path);
    // The list as it stands is emptied first (the page being worked stays), even when the file
    // cannot be read: the test plots.
    int ReplaceWithPltFile(const std::string& path);
    // Replaces the page list (but the page being worked) with the pages of an archive; a damaged
    // archive changes nothing.
    Result OpenArchive(const std::string& path);
    // Appends pages made elsewhere (a page read again to cut it again).
    void AddPages(std::vector<COnePage> pages, PageCommandKind kind);
    // False for the page being worked, and for an index beyond the last page.
    bool DeletePage(size_t index);
    // Every page but the one being worked.
    void DeleteAllPages();
    // To the head of the list, or right behind the page being worked when one is; false when the
    // page is there already.
    bool MoveToFront(size_t index);
    void SetCopies(size_t index, int copies);
    // False when the edit changed nothing: no command is kept. SplitAtCorners works on page 0,
    // whatever index is given.
    bool EditPage(size_t index, PageEdit edit);

    // Commands made from here until the group ends are undone and redone as one, of this kind:
    // several files added at once.
    class CommandGroup {
    public:
        CommandGroup(CVantrelDoc& doc, PageCommandKind kind) : m_doc(doc) { m_doc.m_history.BeginGroup({kind}); }
        ~CommandGroup() { m_doc.m_history.EndGroup(); }
        CommandGroup(const CommandGroup&) = delete;
        CommandGroup& operator=(const CommandGroup&) = delete;

    private:
        CVantrelDoc& m_doc;
    };

    // The history. Undo and Redo tell the listener what they changed, when they changed it.
    std::optional<CommandName> NextUndo() { return m_history.NextUndo(m_Pages); }
    std::optional<CommandName> NextRedo() { return m_history.NextRedo(m_Pages); }
    PageHistory::Step Undo();
    PageHistory::Step Redo();

    // The selection is the view's, kept in the curves: no command, nothing saved.
    void ClearSelection(size_t page);
    // Each curve is tested with the map of its tool (ToolMaps::Same for the plain view).
    void ToggleCurveAt(size_t page, const ToolMaps& maps, Point screen);
    void SelectInRect(size_t page, const ToolMaps& maps, const ScreenRect& rect, bool crossing);

    // The queue's own changes (see above).
    //
    // Appends pages, each numbered; returns the index of the first.
    size_t TakeIn(std::vector<COnePage> pages);
    void TakeOut(size_t index);
    // Where a page stands in the queue, which the queue keeps.
    PageQueueState& QueueState(size_t index) { return m_Pages[index].m_queue; }
    // One copy fewer to cut; never below 0.
    void CountCopy(size_t index);

    const std::string& LastImportError() const { return m_lastImportError; }
    // The instructions the last import read and did not carry out, by mnemonic.
    const IgnoredCounts& LastImportIgnored() const { return m_lastImportIgnored; }
    // Imported pages carry the SHA-256 of their file's bytes for the production record; a
    // program that records nothing spares the second reading of every file.
    void HashImportedFiles(bool hash) { m_hashFiles = hash; }

    // Writes the whole list as one HP-GL file; a file that cannot be written changes nothing.
    // On success the file's size goes to `bytes` when given.
    Result ExportPlt(const std::string& path, size_t* bytes = nullptr) const;

private:
    int Import(const std::string& path, PageCommand& command);
    // Every page but the one being worked taken out, as a step of `command`.
    void TakeAllOut(PageCommand& command);
    // Keeps the command carried out just now and tells the listener.
    void Commit(PageCommand command);
    void Tell(const PageListChange& change);
    uint64_t WorkedPageId() const { return m_listener ? m_listener->WorkedPageId() : 0; }

    const CSettings& m_settings;
    std::vector<COnePage> m_Pages;
    PageHistory m_history;
    PageListListener* m_listener = nullptr;
    uint64_t m_nextId = 1;
    bool m_hashFiles = true;
    std::string m_lastImportError;
    IgnoredCounts m_lastImportIgnored;
};

} // namespace vantrel
