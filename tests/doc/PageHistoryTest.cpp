// The document's commands and their history: every operator's change undone and redone gives the
// list back byte for byte, the listener hears of each, and the page being worked and the pages
// the queue removed are kept out of the history's reach.
#include "ArchiveWriter.h"
#include "TestFiles.h"

#include "doc/VantrelDoc.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace vantrel;

namespace {

CCurve Curve(int kind, std::vector<Point> points, int selected = 0)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_bSelected = selected;
    c.m_pPoints = std::move(points);
    c.CalcBoundingBox();
    return c;
}

// A page for every edit to change something: a selected pen line (optimised, converted, deleted),
// a selected full-cut square with sharp corners (split at corners, reversed), a long half-cut
// zigzag (smoothed), all away from the corner (moved to it).
COnePage Page(const std::string& name, int32_t shift)
{
    COnePage page;
    page.m_strName = name;
    page.m_nPageNo = 1;
    const int32_t s = shift;
    page.m_Curves = {
        Curve(kKindPen, {{s, s + 3000}, {s + 1500, s + 3000}}, 1),
        Curve(kKindFullCut, {{s, s}, {s + 2000, s}, {s + 2000, s + 2000}, {s, s + 2000}, {s, s}}, 1),
        Curve(kKindHalfCut, {{s, s + 4000}, {s + 1000, s + 4100}, {s + 2000, s + 4000}, {s + 3000, s + 4100}}),
    };
    page.CalcBoundingBox();
    page.CalcToolExtents();
    return page;
}

// Every field of every page, in list order: what the saved queue, the views and a later cut read.
std::string Bytes(const CVantrelDoc& doc)
{
    std::ostringstream out;
    for (const COnePage& p : doc.Pages()) {
        out << p.m_queue.id << ' ' << p.m_strName << '#' << p.m_nPageNo << " x" << p.m_nCopies << " [" << p.m_nMinX
            << ',' << p.m_nMinY << ' ' << p.m_nMaxX << ',' << p.m_nMaxY << "] pen " << p.m_nPenMaxX << ','
            << p.m_nPenMaxY << " cut " << p.m_nCutMaxX << ',' << p.m_nCutMaxY << " from " << p.m_source.path << '\n';
        for (const CCurve& c : p.m_Curves) {
            out << "  k" << c.m_nKind << " s" << c.m_bSelected << " d" << c.m_nDirection << " l" << c.m_dLength << " ["
                << c.m_nMinX << ',' << c.m_nMinY << ' ' << c.m_nMaxX << ',' << c.m_nMaxY << "]";
            for (const Point pt : c.m_pPoints)
                out << ' ' << pt.x << ',' << pt.y;
            out << '\n';
        }
    }
    return out.str();
}

// The document's one listener as the queue is: it hears every change and names the page worked.
struct Listener : PageListListener {
    void ListChanged(const PageListChange& change) override { changes.push_back(change); }
    uint64_t WorkedPageId() const override { return worked; }

    std::vector<PageListChange> changes;
    uint64_t worked = 0;
};

class PageHistoryTest : public ::testing::Test {
protected:
    PageHistoryTest()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(dir.Path().string()); // the stroke fonts the import needs
        settings.WriteFontFiles();
        doc.SetListener(&listener);
        doc.AddPages({Page("a.plt", 100), Page("b.plt", 200), Page("c.plt", 300)}, PageCommandKind::AddFiles);
        doc.SetCopies(2, 3);
        listener.changes.clear();
    }

    uint64_t Id(size_t index) const { return doc.Pages()[index].m_queue.id; }

    CSettings settings;
    CSetDisp display;
    test::TempDir dir;
    Listener listener;
    CVantrelDoc doc{settings};
};

struct Command {
    const char* name;
    CommandName kind;
    std::function<void(CVantrelDoc&, test::TempDir&)> run;
};

std::string ArchiveOf(std::vector<COnePage> pages, test::TempDir& dir)
{
    test::ArchiveWriter writer;
    writer.PageList(pages);
    const auto& data = writer.Data();
    return dir.Write("pages.arc", std::string(data.begin(), data.end()));
}

Command Edit(const char* name, PageEdit edit, size_t page = 1)
{
    return {name, {PageCommandKind::Edit, edit}, [edit, page](CVantrelDoc& doc, test::TempDir&) {
                ASSERT_TRUE(doc.EditPage(page, edit));
            }};
}

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"add a file",
         {PageCommandKind::AddFiles},
         [](CVantrelDoc& doc, test::TempDir& dir) {
             ASSERT_EQ(doc.ImportPltFile(dir.Write("new.plt", "IN;SP1;PU0,0;PD400,0,400,400;")), kImportLoaded);
         }},
        {"a test plot",
         {PageCommandKind::TestPlot},
         [](CVantrelDoc& doc, test::TempDir& dir) {
             ASSERT_EQ(doc.ReplaceWithPltFile(dir.Write("test.plt", "IN;SP1;PU0,0;PD400,0;")), kImportLoaded);
         }},
        {"a page archive",
         {PageCommandKind::OpenArchive},
         [](CVantrelDoc& doc, test::TempDir& dir) {
             ASSERT_TRUE(doc.OpenArchive(ArchiveOf({Page("x.plt", 0), Page("y.plt", 50)}, dir)).ok());
         }},
        {"cut again",
         {PageCommandKind::CutAgain},
         [](CVantrelDoc& doc, test::TempDir&) { doc.AddPages({Page("again.plt", 0)}, PageCommandKind::CutAgain); }},
        {"delete",
         {PageCommandKind::DeletePage},
         [](CVantrelDoc& doc, test::TempDir&) { ASSERT_TRUE(doc.DeletePage(1)); }},
        {"clear", {PageCommandKind::ClearList}, [](CVantrelDoc& doc, test::TempDir&) { doc.DeleteAllPages(); }},
        {"move to front",
         {PageCommandKind::MoveToFront},
         [](CVantrelDoc& doc, test::TempDir&) { ASSERT_TRUE(doc.MoveToFront(2)); }},
        {"copies", {PageCommandKind::ChangeCopies}, [](CVantrelDoc& doc, test::TempDir&) { doc.SetCopies(0, 7); }},
        Edit("optimise direction", PageEdit::OptimiseDirection),
        Edit("reverse", PageEdit::Reverse),
        Edit("to pen", PageEdit::ConvertToPen),
        Edit("to full cut", PageEdit::ConvertToFullCut),
        Edit("to half cut", PageEdit::ConvertToHalfCut),
        Edit("delete selected", PageEdit::DeleteSelected),
        Edit("delete pen", PageEdit::DeletePenCurves),
        Edit("delete cuts", PageEdit::DeleteCutCurves),
        Edit("to the corner", PageEdit::MoveToCorner),
        Edit("smooth", PageEdit::Smooth),
        Edit("split at corners", PageEdit::SplitAtCorners, 0),
    };
    return commands;
}

} // namespace

// Each command changes the list; undone, the list is as it was to the byte; redone, as the command
// left it; and again. The listener hears of the command, its undo and its redo.
TEST_F(PageHistoryTest, EveryCommandUndoneAndRedoneGivesTheSameBytes)
{
    const std::string start = Bytes(doc);
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        CVantrelDoc fresh(settings);
        Listener heard;
        fresh.SetListener(&heard);
        fresh.AddPages({Page("a.plt", 100), Page("b.plt", 200), Page("c.plt", 300)}, PageCommandKind::AddFiles);
        fresh.SetCopies(2, 3);
        const std::string before = Bytes(fresh);
        heard.changes.clear();

        command.run(fresh, dir);
        const std::string after = Bytes(fresh);
        ASSERT_NE(after, before);
        ASSERT_EQ(fresh.NextUndo(), command.kind);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(fresh.Undo().outcome, PageHistory::Outcome::Done);
            EXPECT_EQ(Bytes(fresh), before);
            EXPECT_EQ(fresh.NextRedo(), command.kind);
            ASSERT_EQ(fresh.Redo().outcome, PageHistory::Outcome::Done);
            EXPECT_EQ(Bytes(fresh), after);
        }
        EXPECT_EQ(heard.changes.size(), 5u);
    }
    EXPECT_EQ(Bytes(doc), start);
}

// An import prepares the whole list again: a page it changed (here, moved to the left once the
// setting is on) comes back as it was when the import is undone, and the edited page is named.
TEST_F(PageHistoryTest, UndoingAnImportRestoresThePagesItPreparedAgain)
{
    settings.AutoMoveToLeft = 0;
    doc.DeleteAllPages();
    ASSERT_EQ(doc.ImportPltFile(dir.Write("far.plt", "IN;SP1;PU5000,0;PD6000,0;")), kImportLoaded);
    const std::string before = Bytes(doc);
    settings.AutoMoveToLeft = 1;
    listener.changes.clear();
    ASSERT_EQ(doc.ImportPltFile(dir.Write("near.plt", "IN;SP1;PU100,0;PD200,0;")), kImportLoaded);
    ASSERT_EQ(doc.Pages().size(), 2u);
    EXPECT_EQ(doc.Pages()[0].m_nMinX, 0);
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].edited, std::vector<uint64_t>{Id(0)});
    EXPECT_EQ(listener.changes[0].added, std::vector<uint64_t>{Id(1)});
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    EXPECT_EQ(Bytes(doc), before);
}

// Several files added at once are one command; a command that changed nothing is none.
TEST_F(PageHistoryTest, AGroupIsUndoneAsOneAndNothingChangedIsNoStep)
{
    doc.ClearSelection(2);
    const std::string before = Bytes(doc);
    {
        const CVantrelDoc::CommandGroup group(doc, PageCommandKind::AddFiles);
        doc.AddPages({Page("d.plt", 0)}, PageCommandKind::AddFiles);
        doc.AddPages({Page("e.plt", 0)}, PageCommandKind::AddFiles);
    }
    doc.SetCopies(0, doc.Pages()[0].m_nCopies);
    EXPECT_FALSE(doc.EditPage(2, PageEdit::Reverse)) << "nothing selected";
    ASSERT_EQ(doc.Pages().size(), 5u);
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    EXPECT_EQ(Bytes(doc), before);
}

// At least the last hundred commands are kept; a new command clears what could be redone.
TEST_F(PageHistoryTest, KeepsAHundredStepsAndANewCommandClearsTheRedo)
{
    for (int copies = 10; copies < 10 + 105; ++copies)
        doc.SetCopies(0, copies);
    int undone = 0;
    while (doc.Undo().outcome == PageHistory::Outcome::Done)
        ++undone;
    EXPECT_EQ(undone, static_cast<int>(PageHistory::kUndoSteps));
    EXPECT_EQ(doc.Pages()[0].m_nCopies, 14);
    ASSERT_TRUE(doc.NextRedo());
    doc.SetCopies(1, 9);
    EXPECT_FALSE(doc.NextRedo());
}

// The page being worked is the machine's: no command removes it, and no undo or redo takes it
// away, moves it or changes its curves; the refused command waits where it is until the page ends.
// Its copies may change, as the operator may change them while it runs.
TEST_F(PageHistoryTest, ThePageBeingWorkedIsNotUndoneFromUnderTheMachine)
{
    listener.worked = Id(0);
    EXPECT_FALSE(doc.DeletePage(0));
    ASSERT_TRUE(doc.DeletePage(1));
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    // Moved to the front, a page goes right behind the page being worked; clearing keeps it.
    ASSERT_TRUE(doc.MoveToFront(2));
    EXPECT_EQ(doc.Pages()[1].m_strName, "c.plt");
    doc.DeleteAllPages();
    ASSERT_EQ(doc.Pages().size(), 1u);
    EXPECT_EQ(doc.Pages()[0].m_queue.id, listener.worked);
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done) << "the clear";
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done) << "the move";
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done) << "copies";

    const std::string before = Bytes(doc);
    EXPECT_EQ(doc.Undo().outcome, PageHistory::Outcome::PageInWork) << "the add of the page being worked";
    EXPECT_EQ(Bytes(doc), before);
    EXPECT_EQ(doc.NextUndo(), CommandName{PageCommandKind::AddFiles});

    // Edited while it is worked, it keeps the edit until its end.
    ASSERT_TRUE(doc.EditPage(0, PageEdit::Reverse));
    EXPECT_EQ(doc.Undo().outcome, PageHistory::Outcome::PageInWork);
    listener.worked = 0;
    EXPECT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    EXPECT_EQ(Bytes(doc), before);
}

// A page the queue removed once its last copy was cut takes the commands that name it out of the
// history; the others are undone as before.
TEST_F(PageHistoryTest, CommandsOfAPageThatLeftTheListAreDropped)
{
    const uint64_t b = Id(1);
    doc.SetCopies(0, 5);
    ASSERT_TRUE(doc.EditPage(1, PageEdit::Reverse));
    doc.SetCopies(2, 8);
    ASSERT_TRUE(doc.DeletePage(1));
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    ASSERT_EQ(doc.IndexOf(b), 1u);
    doc.TakeOut(1);

    EXPECT_EQ(doc.NextRedo(), std::nullopt) << "the delete of the page that left";
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    EXPECT_EQ(doc.Pages()[1].m_nCopies, 3);
    EXPECT_EQ(doc.NextUndo(), CommandName{PageCommandKind::ChangeCopies})
        << "the reverse of the page that left is passed";
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    EXPECT_EQ(doc.Pages()[0].m_nCopies, 1);
    ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done);
    EXPECT_EQ(doc.Pages()[1].m_nCopies, 1);
    EXPECT_EQ(doc.NextUndo(), std::nullopt) << "the add named the page that left";
}
