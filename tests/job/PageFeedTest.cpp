// The page queue with a feed (a cutting room's station takes its pages so): the fed page is
// started when the list has none of its own, before any page of the list while it is held, is
// never saved with the queue, and leaves the list at its end, whatever the end, told to the feed.
#include "Process.h"
#include "RunnerRig.h"

#include "link/LinkState.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Hands out its pages one at a time, each once asked for, and notes every call.
class ListFeed : public PageFeed {
public:
    std::optional<COnePage> Next(StartRequest) override
    {
        if (pages.empty())
            return std::nullopt;
        COnePage page = std::move(pages.front());
        pages.erase(pages.begin());
        told.push_back("next " + page.m_strName);
        return page;
    }
    void Started(const COnePage& page) override { told.push_back("started " + page.m_strName); }
    void Ended(const PageEnd& end) override
    {
        told.push_back("ended " + end.page.m_strName);
        outcomes.push_back(end.result.outcome);
    }
    void Removed() override { told.push_back("removed"); }

    std::vector<COnePage> pages;
    std::vector<std::string> told;
    std::vector<PageOutcome> outcomes;
};

COnePage Named(COnePage page, const std::string& name, int copies = 1)
{
    page.m_strName = name;
    page.m_nCopies = copies;
    return page;
}

class FeedTest : public RunnerRig, public ::testing::Test {
protected:
    explicit FeedTest(RigOptions options = {.machineSpeed = 1.0})
        : RunnerRig([&] {
              options.pageEnded = [this](const PageEnd& end) { ownEnds.push_back(end.page.m_strName); };
              return options;
          }())
    {
        queue.SetFeed(&feed);
    }

    // The operator's start; true when a page went out.
    bool Start()
    {
        return frame.Ui([this] {
            runner.OnStartPage(StartRequest::Operator);
            return runner.IsJobRunning();
        });
    }

    // The pages the saved queue lists, by name.
    std::vector<std::string> SavedNames()
    {
        queue.Flush();
        const std::string bytes = ReadText(QueueFile());
        SavedQueue saved;
        EXPECT_TRUE(ReadQueue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, saved).ok);
        std::vector<std::string> names;
        for (const COnePage& page : saved.pages)
            names.push_back(page.m_strName);
        return names;
    }

    ListFeed feed;
    std::vector<std::string> ownEnds;
};

} // namespace

// Every end a start can have, each of a page with copies to go: the page is gone from the list
// after it, its copies left to the feed, and its end told to the feed alone.
TEST_F(FeedTest, FedPageLeavesTheListAtEveryEnd)
{
    struct Case {
        std::string name;
        std::function<void()> during; // once the machine works
        PageOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"finished", [this] { sim.machine->ForceState(mstate::Finished); }, PageOutcome::Done},
        {"memory error", [this] { sim.machine->ForceState(mstate::MemoryError); }, PageOutcome::Failed},
        {"stopped", [this] { sim.machine->ForceState(mstate::Stopped); }, PageOutcome::Cancelled},
        {"restarted", [this] { sim.machine->Restart(); }, PageOutcome::Interrupted},
    };
    LinkUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.machine->ForceState(mstate::Ready);
        link.Close();
        ASSERT_TRUE(
            WaitUi([this] { return link.Command(cmd::QueryState) == kLinkOk && state.MachineState == mstate::Ready; }));
        frame.Ui([&] { feed.pages = {Named(PenLine(2, 80000), c.name, 3)}; });
        const int done = frame.pagesDone;
        ASSERT_TRUE(Start());
        ASSERT_TRUE(WaitUi([this] { return state.MachineState == mstate::Working; }));
        EXPECT_EQ(SavedNames(), std::vector<std::string>{});
        c.during();
        ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == done + 1 && !runner.IsJobRunning(); }));
        frame.Ui([&] {
            EXPECT_TRUE(doc.Pages().empty());
            ASSERT_FALSE(feed.outcomes.empty());
            EXPECT_EQ(feed.outcomes.back(), c.outcome);
            EXPECT_EQ(feed.told.back(), "ended " + c.name);
        });
    }
    EXPECT_TRUE(ownEnds.empty());
    EXPECT_EQ(feed.outcomes.size(), cases.size());
}

// The list's own page waits while a fed page is held; the fed page, removed by the operator before
// its start, is told as removed; a fed page that does not fit the table ends as refused.
TEST_F(FeedTest, HeldFedPageGoesFirstAndIsRemovedOrRefusedAsAWhole)
{
    LinkUp();
    frame.Ui([&] { feed.pages = {Named(PenLine(3), "fed"), Named(PenLine(2, 100001), "wide")}; });
    frame.Ui([&] {
        ASSERT_NE(queue.NextPage(StartRequest::Operator), nullptr);
        doc.AddPages({Named(PenLine(4), "own")}, PageCommandKind::AddFiles);
    });
    EXPECT_EQ(SavedNames(), std::vector<std::string>{"own"});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1 && !runner.IsJobRunning(); }));
    frame.Ui([&] {
        ASSERT_EQ(doc.Pages().size(), 1u);
        EXPECT_EQ(doc.Pages()[0].m_strName, "own");
        EXPECT_EQ(sim.machine->LastPage()->count, 3);
    });

    frame.Ui([&] {
        doc.DeleteAllPages();
        feed.pages.insert(feed.pages.begin(), Named(PenLine(5), "unwanted"));
        ASSERT_NE(queue.NextPage(StartRequest::Operator), nullptr);
        doc.DeleteAllPages();
    });
    EXPECT_FALSE(Start()) << "the wide page does not fit";
    frame.Ui([&] {
        EXPECT_TRUE(doc.Pages().empty());
        const std::vector<std::string> told = {"next fed",       "started fed", "ended fed", "next unwanted",
                                               "removed",        "next wide",   "ended wide"};
        EXPECT_EQ(feed.told, told);
        EXPECT_EQ(feed.outcomes.back(), PageOutcome::Refused);
    });
    EXPECT_TRUE(ownEnds.empty());
}
