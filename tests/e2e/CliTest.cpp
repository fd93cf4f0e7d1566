// vantrel-cli as a script would run it: the JSON it prints and its exit codes.
#include "ArchiveWriter.h"
#include "RunCommand.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using vantrel::test::TempDir;

using CliRun = vantrel::test::CommandRun;

CliRun Cli(const std::string& args)
{
    return vantrel::test::RunCommand(std::string(VANTREL_CLI) + " " + args);
}

class CliTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, std::string_view bytes) { return "'" + dir.Write(name, bytes) + "'"; }
    TempDir dir;
};

} // namespace

TEST_F(CliTest, ImportPrintsEveryLoadAndThePages)
{
    const std::string plot = Write("a.plt", "IN;SP4;PU5000,3000;PD9000,3000,9000,6000;");
    const std::string tiny = Write("tiny.plt", "IN;");
    const CliRun run = Cli("import " + plot + " " + tiny);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "{\"loads\":[{\"file\":\"" + dir.Path().string() + "/a.plt\",\"result\":0},"
                       "{\"file\":\"" + dir.Path().string() + "/tiny.plt\",\"result\":-2}],"
                       "\"pages\":[{\"name\":\"a.plt\",\"pageNo\":1,\"copies\":1,\"box\":[0,0,4000,3000],"
                       "\"penMax\":[0,0],\"cutMax\":[4000,3000],"
                       "\"curves\":[{\"kind\":4,\"points\":[[0,0],[4000,0],[4000,3000]]}]}]}\n");
}

TEST_F(CliTest, SettingsChangeTheImportAndSummaryCounts)
{
    const std::string plot = Write("b.plt", "IN;SP3;PU0,0;PD100,0;SP1;PU0,10;PD9000,10;");
    const CliRun run = Cli("import --set FCPenNumber=3 --set PLTFilePageLen=101 --summary " + plot);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\"pages\":3,\"curves\":2,\"points\":4}"), std::string::npos) << run.out;
}

// The command line takes drawings through the same door as plot files, tools from --set.
TEST_F(CliTest, ImportTakesDxfAndSvgDrawings)
{
    const std::string dxf = Write("cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nOUTLINE\n10\n0\n20\n0\n11\n10\n21\n0\n"
                                             "0\nENDSEC\n0\nEOF\n");
    const std::string svg = Write("pen.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10mm\" height=\"10mm\" "
                                             "viewBox=\"0 0 10 10\"><line x2=\"5\" stroke=\"green\"/></svg>");
    const std::string bad = Write("bad.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0 0 L q\"/></svg>");
    const CliRun run = Cli("import --set DxfLayerTools=outline:4 " + dxf + " " + svg + " " + bad);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\"result\":0},{\"file\":\"" + dir.Path().string() + "/pen.svg\",\"result\":0},"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"result\":-5}"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"name\":\"cut.dxf\",\"pageNo\":1,\"copies\":1,\"box\":[0,0,400,0],\"penMax\":[0,0],"
                           "\"cutMax\":[400,0],\"curves\":[{\"kind\":4,\"points\":[[0,0],[400,0]]}]}"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"name\":\"pen.svg\""), std::string::npos) << run.out;
}

TEST_F(CliTest, BadArgumentsExitTwo)
{
    for (const std::string args : {"", "import", "import --set NoSuchKey=1 x.plt", "import --set FCPenNumber=x x.plt",
                                   "import --bogus x.plt", "fly x.plt", "export x.plt"})
        EXPECT_EQ(Cli(args).exitCode, 2) << args;
}

TEST_F(CliTest, ExportWritesTheListAndSaysHowMuch)
{
    const std::string plot = Write("c.plt", "IN;SP1;PU0,0;PD100,0,100,100;");
    const std::string out = (dir.Path() / "out.plt").string();
    const CliRun run = Cli("export -o '" + out + "' " + plot);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "{\"pages\":1,\"bytes\":36}\n");
    EXPECT_EQ(Cli("export -o '" + (dir.Path() / "none" / "x.plt").string() + "' " + plot).exitCode, 1);
}

TEST_F(CliTest, OpenArchivePrintsItsPagesOrTheError)
{
    vantrel::COnePage page;
    page.m_strName = "p";
    page.m_nPageNo = 2;
    page.m_Curves.emplace_back().m_pPoints = {{1, 2}, {3, 4}};
    const auto bytes = vantrel::test::WritePageArchive({page});
    const std::string archive = Write("list.arc", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const CliRun good = Cli("open-archive " + archive);
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_NE(good.out.find("\"curves\":[{\"kind\":1,\"points\":[[1,2],[3,4]]}]"), std::string::npos) << good.out;

    const CliRun bad = Cli("open-archive " + Write("bad.arc", "not an archive"));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out.rfind("{\"error\":\"damaged page archive", 0), 0u) << bad.out;
}

namespace {

// The number after "key": in text, from position at on.
double NumberAfter(const std::string& text, const std::string& key, size_t at = 0)
{
    const size_t found = text.find("\"" + key + "\":", at);
    return found == std::string::npos ? -1.0 : std::stod(text.substr(found + key.size() + 3));
}

} // namespace

// Two files, a page each: every page's time is its transfer and its cut, the total their sum. A
// slower knife makes the cut longer and leaves the transfer alone.
TEST_F(CliTest, EstimatePrintsEveryPageAndTheTotal)
{
    const std::string square = Write("sq.plt", "IN;SP4;PU0,0;PD4000,0,4000,4000,0,4000,0,0;");
    const std::string pen = Write("pen.plt", "IN;SP1;PU0,0;PD8000,0;");
    const CliRun run = Cli("estimate " + square + " " + pen);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.out.rfind("{\"pages\":[{\"index\":0,\"points\":", 0), 0u) << run.out;
    const size_t second = run.out.find("{\"index\":1,");
    ASSERT_NE(second, std::string::npos) << run.out;
    double sum = 0;
    for (const size_t at : {size_t{0}, second}) {
        const double seconds = NumberAfter(run.out, "seconds", at);
        EXPECT_NEAR(seconds, NumberAfter(run.out, "transferSeconds", at) + NumberAfter(run.out, "cutSeconds", at), 0.0015);
        EXPECT_EQ(NumberAfter(run.out, "blocks", at), 1);
        sum += seconds;
    }
    EXPECT_NEAR(NumberAfter(run.out, "seconds", run.out.rfind("]")), sum, 0.0015);

    const CliRun slow = Cli("estimate --para fullCutSpeed=10 --para fullCutDelay=200 " + square);
    ASSERT_EQ(slow.exitCode, 0);
    // 400 mm of cut at 100 instead of 500 mm/s: 3.2 s more.
    EXPECT_GT(NumberAfter(slow.out, "cutSeconds"), NumberAfter(run.out, "cutSeconds") + 3.2);
    EXPECT_EQ(NumberAfter(slow.out, "transferSeconds"), NumberAfter(run.out, "transferSeconds"));
    EXPECT_EQ(Cli("estimate --para boost=3 " + square).exitCode, 2);
    EXPECT_EQ(Cli("estimate --para drawSpeed=300 " + square).exitCode, 2);
    EXPECT_EQ(Cli("estimate " + Write("empty.plt", "IN;")).exitCode, 1);
}
