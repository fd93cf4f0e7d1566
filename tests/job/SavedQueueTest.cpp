// The saved queue follows every change of the operator's, its undo and its redo: the queue is the
// document's listener, so no caller has to remember to save it.
#include "Process.h"
#include "RunnerRig.h"

#include "job/QueueFile.h"

#include <fstream>

using namespace vantrel;
using namespace vantrel::test;

namespace {

class SavedQueueTest : public RunnerRig, public ::testing::Test {
protected:
    // The file on the disk holds the list as it stands.
    void ExpectSaved(const char* when)
    {
        SCOPED_TRACE(when);
        frame.Ui([&] {
            queue.Flush();
            EXPECT_EQ(ReadText(QueueFile()), WriteQueue(doc.Pages(), {}));
        });
    }
};

COnePage Named(const char* name, int32_t length)
{
    COnePage page = PenLine(3, length);
    page.m_strName = name;
    page.m_Curves[0].m_bSelected = 1;
    return page;
}

} // namespace

TEST_F(SavedQueueTest, FollowsEveryChangeItsUndoAndItsRedo)
{
    const std::string plot = dir.Write("again.plt", "IN;SP1;PU0,0;PD400,0;");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add",
         [&] {
             doc.AddPages({Named("a.plt", 10), Named("b.plt", 20)}, PageCommandKind::AddFiles);
         }},
        {"import", [&] { ASSERT_EQ(doc.ImportPltFile(plot), kImportLoaded); }},
        {"cut again", [&] { doc.AddPages({Named("again.plt", 30)}, PageCommandKind::CutAgain); }},
        {"copies", [&] { doc.SetCopies(0, 4); }},
        {"move to front", [&] { ASSERT_TRUE(doc.MoveToFront(2)); }},
        {"convert", [&] { ASSERT_TRUE(doc.EditPage(1, PageEdit::ConvertToFullCut)); }},
        {"reverse", [&] { ASSERT_TRUE(doc.EditPage(1, PageEdit::Reverse)); }},
        {"delete", [&] { ASSERT_TRUE(doc.DeletePage(0)); }},
        {"clear", [&] { doc.DeleteAllPages(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        frame.Ui(change);
        ExpectSaved("done");
        frame.Ui([&] { ASSERT_EQ(doc.Undo().outcome, PageHistory::Outcome::Done); });
        ExpectSaved("undone");
        frame.Ui([&] { ASSERT_EQ(doc.Redo().outcome, PageHistory::Outcome::Done); });
        ExpectSaved("redone");
    }
}

// A dropped file's page deleted by the operator lets the file go, which is told once; brought back
// by undo, the page is the operator's own, and its file is not told of again when it leaves.
TEST(SavedQueue, APageOfADroppedFileBroughtBackKeepsNoClaimOnTheFileLetGo)
{
    std::vector<std::string> left;
    RunnerRig rig(
        {.fileLeft = [&left](const ClaimedFile&, const PageSource& source) { left.push_back(source.dropName); }});
    std::ofstream(rig.DataDir() / "drop.plt") << "IN;SP1;PU0,0;PD100,0;";
    for (int scan = 0; scan < 3; ++scan)
        rig.ScanDataFolder();
    rig.frame.Ui([&] {
        ASSERT_EQ(rig.doc.Pages().size(), 1u);
        ASSERT_FALSE(rig.doc.Pages()[0].m_queue.claim.empty());
        ASSERT_TRUE(rig.doc.DeletePage(0));
        ASSERT_EQ(rig.doc.Undo().outcome, PageHistory::Outcome::Done);
        ASSERT_EQ(rig.doc.Pages().size(), 1u);
        EXPECT_TRUE(rig.doc.Pages()[0].m_queue.claim.empty());
        ASSERT_TRUE(rig.doc.DeletePage(0));
    });
    EXPECT_EQ(left, std::vector<std::string>{"drop.plt"});
}
