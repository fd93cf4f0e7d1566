/*
 * Loads the shared sample plots through the reader and checks what comes out. One test applies
 * rules that hold for any plot to all of them; the other looks up files by name and compares them
 * with known labels, kinds and counts. Both load the whole corpus first and are skipped when there
 * is none.
 */
#include "HpglTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct CorpusFile {
    std::string name;
    LoadOutcome out;
};

std::vector<CorpusFile> LoadCorpus()
{
    std::vector<CorpusFile> files;
    for (const auto& path : HpglCorpusFiles())
        files.push_back({path.filename().string(), LoadPath(path.string())});
    return files;
}

// The pointer leads into the given vector and is valid only as long as that lives unchanged. A
// missing name gives null, which callers assert against before use.
const CorpusFile* Find(const std::vector<CorpusFile>& files, const std::string& name)
{
    const auto it =
        std::find_if(files.begin(), files.end(), [&](const CorpusFile& f) { return f.name == name; });
    return it == files.end() ? nullptr : &*it;
}

// A kind without curves has no entry, so comparing the whole map also proves that no other kind
// occurs.
std::map<int, int> CurvesByKind(const std::vector<COnePage>& pages)
{
    std::map<int, int> count;
    for (const COnePage& page : pages)
        for (const CCurve& curve : page.m_Curves)
            ++count[curve.m_nKind];
    return count;
}

TEST(HpglCorpus, EveryFileLoadsIntoSoundPages)
{
    const std::vector<CorpusFile> files = LoadCorpus();
    if (files.empty())
        GTEST_SKIP() << "the shared plot corpus is not present";
    for (const CorpusFile& file : files) {
        // Adds the file name to each failure below, as the checks themselves do not show it.
        SCOPED_TRACE(file.name);
        ASSERT_EQ(file.out.result, kHpglLoaded) << file.out.error;
        EXPECT_EQ(file.out.fileName, file.name);
        for (std::size_t i = 0; i < file.out.pages.size(); ++i) {
            const COnePage& page = file.out.pages[i];
            EXPECT_EQ(page.m_strName, file.name);
            // Numbers run from 1 without gaps, in list order.
            EXPECT_EQ(page.m_nPageNo, static_cast<int>(i) + 1);
            EXPECT_FALSE(page.m_Curves.empty());
            for (const CCurve& curve : page.m_Curves) {
                // A curve needs two points to draw a line; shorter ones must not leave the reader.
                ASSERT_GE(curve.m_pPoints.size(), 2u);
                for (const Point p : curve.m_pPoints)
                    ASSERT_TRUE(std::abs(p.x) <= kCoordLimit && std::abs(p.y) <= kCoordLimit);
            }
        }
    }
}

TEST(HpglCorpus, KnownFacts)
{
    const std::vector<CorpusFile> files = LoadCorpus();
    if (files.empty())
        GTEST_SKIP() << "the shared plot corpus is not present";

    const CorpusFile* pages = Find(files, "three-pages-pg-crlf.plt");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->out.pages.size(), 3u);
    // Asserted before the label at index 2 is read, so a short list fails here and does not cause
    // a read past its end.
    ASSERT_EQ(pages->out.labels.size(), 3u);
    EXPECT_EQ(pages->out.labels[2].text, "Page 3");
    EXPECT_EQ(pages->out.labels[2].position, (Point{200, 600}));

    const CorpusFile* terminators = Find(files, "label-dt-terminator-esc.plt");
    ASSERT_NE(terminators, nullptr);
    std::vector<std::string> texts;
    for (const SeenLabel& label : terminators->out.labels)
        texts.push_back(label.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Thu 01 May 2003 5:34 PM  R.C.Pasco",
                                               "Term WILL NOT print.", "Term WILL print.",
                                               "This label is terminated by 0x03 here:"}));

    const CorpusFile* multipen = Find(files, "rs-analyzer-multipen-labels.plt");
    ASSERT_NE(multipen, nullptr);
    // Looking up an absent kind in the returned map gives 0, so the check fails cleanly if the
    // file has no such curve.
    EXPECT_GT(CurvesByKind(multipen->out.pages)[kKindFullCut], 0);
    EXPECT_GT(CurvesByKind(multipen->out.pages)[kKindPen], 0);

    // IN;SP1; then one pair per PU or PD: each of the 54,667 PD adds the point it starts from and
    // the point it reaches, and each of the 3,972 PU with coordinates starts a curve.
    const CorpusFile* large = Find(files, "svg-export-noten-large.plt");
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(large->out.pages.size(), 1u);
    EXPECT_EQ(CurvesByKind(large->out.pages), (std::map<int, int>{{kKindPen, 3972}}));
    std::size_t points = 0;
    for (const CCurve& curve : large->out.pages[0].m_Curves)
        points += curve.m_pPoints.size();
    // That is 109,334 points. A PD after the first in its curve repeats the point where the last
    // one ended, 54,667 - 3,972 = 50,695 times in all, so the count also shows that the reader
    // leaves repeated points in place.
    EXPECT_EQ(points, 2u * 54667u);
}

} // namespace
