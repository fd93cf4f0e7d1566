/*
 * Checks the plot text a document exports, and that importing it again gives the same drawing.
 * Pages go in through Add or ImportPltFile; Export writes them to a file in the test's folder,
 * compares the reported byte count with the file's size and returns the text. The exact-text tests
 * pin down tool headers and scaling. The round-trip tests read the export into a second document
 * and compare page lists, for the corpus after Normalised has evened out the joins the reader
 * makes.
 */
#include "HpglTestSupport.h"
#include "TestFiles.h"

#include "base/Files.h"
#include "doc/VantrelDoc.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantrel;
using vantrel::test::Describe;

namespace {

CCurve Curve(int kind, std::vector<Point> points)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = std::move(points);
    return c;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // An empty file puts nothing into s and sets its failbit, yet str() still gives the empty text
    // that the export of an empty list is compared with.
    s << in.rdbuf();
    return s.str();
}

class ExportTest : public ::testing::Test {
protected:
    ExportTest()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(dir.Path().string()); // the stroke fonts the import needs
        settings.WriteFontFiles();
    }

    std::string Export()
    {
        const std::string path = (dir.Path() / "out.plt").string();
        size_t bytes = 0;
        const Result r = doc.ExportPlt(path, &bytes);
        EXPECT_TRUE(r.ok()) << r.message;
        const std::string text = ReadAll(path);
        EXPECT_EQ(bytes, text.size());
        return text;
    }

    void Add(std::vector<CCurve> curves)
    {
        // The page goes in as it is, without the clean-up an import does, so empty pages and
        // curves with one point or none reach the exporter.
        COnePage page;
        page.m_Curves = std::move(curves);
        doc.AddPages({std::move(page)}, PageCommandKind::AddFiles);
    }

    CSettings settings;
    CSetDisp display;
    CVantrelDoc doc{settings};
    test::TempDir dir;
};

} // namespace

TEST_F(ExportTest, WritesPagesCurvesAndToolHeaders)
{
    EXPECT_EQ(Export(), "") << "an empty list gives an empty file";

    Add({Curve(kKindPen, {{0, 0}, {100, 0}, {100, 100}}), Curve(kKindFullCut, {{10, 10}, {20, 20}})});
    EXPECT_EQ(Export(), "IN;SP0;PU0,0;PD0,0,100,0,100,100;IN;SP4;PU10,10;PD10,10,20,20;PG;");

    doc.DeleteAllPages();
    Add({});
    // A header is written when the kind changes, even for a curve without points: the empty pen
    // curve adds nothing, the empty half cut leaves a bare IN;SP9; and the next pen curve needs
    // IN;SP0; again. The empty page before gives only PG;.
    Add({Curve(kKindPen, {{7, 8}}), Curve(kKindPen, {}), Curve(kKindHalfCut, {}), Curve(kKindPen, {{1, 2}, {3, 4}})});
    EXPECT_EQ(Export(), "PG;IN;SP0;PU7,8;PD7,8;IN;SP9;IN;SP0;PU1,2;PD1,2,3,4;PG;");
}

TEST_F(ExportTest, EveryPageStartsWithAToolHeader)
{
    // Both pages hold the same kind, so the second header shows that the tool is not carried over
    // a page break.
    Add({Curve(kKindFullCut, {{0, 0}, {1, 1}})});
    Add({Curve(kKindFullCut, {{0, 0}, {1, 1}})});
    EXPECT_EQ(Export(), "IN;SP4;PU0,0;PD0,0,1,1;PG;IN;SP4;PU0,0;PD0,0,1,1;PG;");
}

TEST_F(ExportTest, ScalesTruncateTowardZero)
{
    settings.XPltExportScale = 1016;
    settings.YPltExportScale = 1500;
    // Scales are in thousandths: 1000 * 1016 / 1000 = 1016, and -3 * 1500 / 1000 = -4.5 becomes
    // -4, where rounding down would give -5.
    Add({Curve(kKindPen, {{1000, -3}})});
    EXPECT_EQ(Export(), "IN;SP0;PU1016,-4;PD1016,-4;PG;");
}

TEST_F(ExportTest, AFileThatCannotBeWrittenChangesNothing)
{
    Add({Curve(kKindPen, {{0, 0}, {1, 1}})});
    const Result missingFolder = doc.ExportPlt((dir.Path() / "no" / "such.plt").string());
    EXPECT_FALSE(missingFolder.ok());
    EXPECT_NE(missingFolder.message.find("such.plt"), std::string::npos);

    const std::string existing = dir.Write("kept.plt", "old content");
    std::filesystem::permissions(existing, std::filesystem::perms::owner_read);
    EXPECT_EQ(doc.ExportPlt(existing).code, kFileRefused);
    EXPECT_EQ(ReadAll(existing), "old content");
    EXPECT_EQ(doc.Pages().size(), 1u);
}

// Export, import again: the same pages and kinds, named after the exported file and numbered
// from 1. Pen numbers stay apart from each other and from 0.
TEST_F(ExportTest, ExportThenImportGivesTheSamePages)
{
    const std::string source = dir.Write(
        "src.plt", "IN;SP9;PU0,0;PD100,0,100,100;SP4;PU500,500;PD900,500,900,900,500,500;PG;"
                   "SP1;PU10,10;PD20,10;PD20,40;SP4;PU0,0;PD0,50;");
    ASSERT_EQ(doc.ImportPltFile(source), 0);
    const std::string before = Describe(doc.Pages());
    const std::string exported = (dir.Path() / "again.plt").string();
    ASSERT_TRUE(doc.ExportPlt(exported).ok());

    // Imports add to the list, so a new document is needed to compare only what came back.
    CVantrelDoc again(settings);
    ASSERT_EQ(again.ImportPltFile(exported), 0);
    EXPECT_EQ(Describe(again.Pages()), before);
    for (const COnePage& page : again.Pages())
        EXPECT_EQ(page.m_strName, "again.plt");
}

// Reading an export back joins a curve to the one before it when both have the same tool and
// it begins where that one ends, and the reader's clean-up then drops the repeated join point
// and, where the two runs go on straight, the join itself. Doing the same to the original gives
// what the re-import must equal.
std::string Normalised(std::vector<COnePage> pages)
{
    std::string text;
    for (COnePage& page : pages) {
        std::vector<CCurve> joined;
        for (CCurve& c : page.m_Curves) {
            if (!joined.empty() && joined.back().m_nKind == c.m_nKind && !c.m_pPoints.empty() &&
                joined.back().m_pPoints.back() == c.m_pPoints.front()) {
                // Pen 0,0 10,0 followed by pen 10,0 20,0 becomes 0,0 10,0 10,0 20,0; the clean-up
                // below makes this 0,0 10,0 20,0 and then 0,0 20,0.
                auto& to = joined.back().m_pPoints;
                to.insert(to.end(), c.m_pPoints.begin(), c.m_pPoints.end());
                continue;
            }
            joined.push_back(std::move(c));
        }
        page.m_Curves = std::move(joined);
        page.RemoveDegenerate();
        page.RemoveCollinearPoints();
        // Numbers are left out, since the pieces of a page split at import are numbered from 1
        // again and need not match those of the re-import.
        page.m_nPageNo = 0;
        text += Describe({page}) + "\n";
    }
    return text;
}

TEST_F(ExportTest, CorpusFilesSurviveExportAndImport)
{
    const auto files = test::HpglCorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "the shared plot corpus is not present";
    for (const auto& file : files) {
        CVantrelDoc original(settings);
        ASSERT_EQ(original.ImportPltFile(file.string()), 0) << file;
        const std::string exported = (dir.Path() / "corpus.plt").string();
        ASSERT_TRUE(original.ExportPlt(exported).ok()) << file;
        CVantrelDoc again(settings);
        if (original.Pages().empty())
            continue; // an empty export is below the reader's minimum size
        ASSERT_EQ(again.ImportPltFile(exported), 0) << file;
        EXPECT_EQ(Normalised(again.Pages()), Normalised(original.Pages())) << file;
    }
}
