// Failure messages that say what to do: the failure's own text first, as it always was, then the
// advice in the language shown, and only while the view menu asks for it.
#include "RunnerRig.h"

#include "job/RunnerMessages.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

bool HasChinese(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

class RunnerMessagesTest : public RunnerRig, public ::testing::Test {};

} // namespace

// Each advice in English has no Chinese in it, and each in Chinese is a different text.
TEST(RunnerMessages, AdviceIsInOneLanguage)
{
    const auto fit = [](PageCheck check, PageExtents extents, HeadPosition start) {
        return PageFit{.check = check, .extents = extents, .start = start, .tableMmX = 2500, .tableMmY = 1600,
                       .pulsesPerMmX = 40.0, .pulsesPerMmY = 40.0};
    };
    const auto advice = [&](bool english) {
        return std::vector<std::string>{
            SendFailedAdvice(kPageTransferFailed, english),
            SendFailedAdvice(kPageHeaderFailed, english),
            PageCheckAdvice(fit(PageCheck::OutofSizeX, {120000, 0}, {400, 0}), english),
            PageCheckAdvice(fit(PageCheck::OutofSizeY, {0, 80000}, {0, 400}), english),
            PageCheckAdvice(fit(PageCheck::DataOverflow, {}, {}), english),
            MemoryErrorAdvice(english),
            LinkLostAdvice("192.168.1.218:5737", english),
        };
    };
    const std::vector<std::string> english = advice(true);
    const std::vector<std::string> chinese = advice(false);
    for (size_t i = 0; i < english.size(); ++i) {
        SCOPED_TRACE(english[i]);
        EXPECT_FALSE(english[i].empty());
        EXPECT_FALSE(HasChinese(english[i]));
        EXPECT_TRUE(HasChinese(chinese[i]));
    }
    EXPECT_NE(english[2].find("3000 mm wide"), std::string::npos);
    EXPECT_NE(english[2].find("2490 mm left"), std::string::npos);
    EXPECT_NE(chinese[3].find("高 2000 mm"), std::string::npos);
    EXPECT_NE(english[4].find("524286"), std::string::npos);
    EXPECT_NE(english[6].find("192.168.1.218:5737"), std::string::npos);
    EXPECT_EQ(SendFailedAdvice(0, true), "");
    EXPECT_EQ(WithAdvice("OutofSize X", ""), "OutofSize X");
}

// A page too wide for the table: the message keeps the check's text (the page's mark) and, asked
// for, adds the page's size against the table in the language shown.
TEST_F(RunnerMessagesTest, TableCheckSaysThePageSizeAgainstTheTable)
{
    LinkUp();
    for (const int language : {1, 0}) {
        display.Language = language;
        display.ExplainMessages = language; // English explained, Chinese as it always was
        frame.Ui([&] { SetPages({PenLine(2, 120000)}); });
        frame.Ui([&] { runner.OnStartPage(StartRequest::Operator); });
        const std::string message = frame.Messages().back();
        const std::string mark = frame.Ui([&] { return doc.Pages().front().m_queue.mark.text; });
        // The mark in the language shown, its sizes in whole mm as the list gives them.
        if (language == 1) {
            EXPECT_EQ(mark.rfind("OutofSize X: 3000*", 0), 0u) << mark;
            EXPECT_EQ(message.rfind(mark + "\n\nWith its margin and the knife offsets the page is 3000 mm wide", 0), 0u)
                << message;
        } else {
            EXPECT_EQ(mark.rfind("X 向超出机台：从起点 (0, 0) 起需要 3000*", 0), 0u) << mark;
            EXPECT_EQ(message, mark);
        }
    }
}
