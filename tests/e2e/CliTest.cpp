// vantrel-cli as a script would run it: the JSON it prints and its exit codes.
#include "ArchiveWriter.h"
#include "RunCommand.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

namespace {

using vantrel::test::TempDir;

using CliRun = vantrel::test::CommandRun;

// A file that cannot be opened gives an empty string, so a comparison with expected contents fails
// instead of throwing.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments are shell text, so paths in them must come quoted. The result's out holds standard
// output; a test that wants the messages on standard error has to redirect them itself.
CliRun Cli(const std::string& args)
{
    return vantrel::test::RunCommand(std::string(VANTREL_CLI) + " " + args);
}

class CliTest : public ::testing::Test {
protected:
    // Returns the path already in single quotes, ready for a command line. Where the bare path is
    // needed, as in an expected message, call dir.Write instead.
    std::string Write(const std::string& name, std::string_view bytes) { return "'" + dir.Write(name, bytes) + "'"; }
    TempDir dir;
};

} // namespace

TEST_F(CliTest, ImportPrintsEveryLoadAndThePages)
{
    const std::string plot = Write("a.plt", "IN;SP4;PU5000,3000;PD9000,3000,9000,6000;");
    const std::string tiny = Write("tiny.plt", "IN;");
    const CliRun run = Cli("import " + plot + " " + tiny);
    EXPECT_EQ(run.exitCode, 1); // tiny.plt is not read; the JSON is printed all the same
    EXPECT_EQ(run.out, "{\"loads\":[{\"file\":\"" + dir.Path().string() + "/a.plt\",\"result\":0,\"ignored\":{}},"
                       "{\"file\":\"" + dir.Path().string() + "/tiny.plt\",\"result\":-2,\"ignored\":{}}],"
                       "\"pages\":[{\"name\":\"a.plt\",\"pageNo\":1,\"copies\":1,\"box\":[0,0,4000,3000],"
                       "\"penMax\":[0,0],\"cutMax\":[4000,3000],"
                       "\"curves\":[{\"kind\":4,\"points\":[[0,0],[4000,0],[4000,3000]]}]}]}\n");
}

TEST_F(CliTest, SettingsChangeTheImportAndSummaryCounts)
{
    // Split at 4040 units: the short line is the first page, the long one the second; the length
    // between them catches no curve and makes no page.
    const std::string plot = Write("b.plt", "IN;SP3;PU0,0;PD100,0;SP1;PU0,10;PD9000,10;");
    // A page length of 101 at 40 units to the millimetre is the split at 4040. With --summary the
    // curves come as counts: two lines of two points each make the 4 points.
    const CliRun run = Cli("import --set FCPenNumber=3 --set PLTFilePageLen=101 --summary " + plot);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\"pages\":2,\"curves\":2,\"points\":4}"), std::string::npos) << run.out;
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
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("\"result\":0,\"ignored\":{}},{\"file\":\"" + dir.Path().string() + "/pen.svg\",\"result\":0,\"ignored\":{}},"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"result\":-5,\"ignored\":{}}"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"name\":\"cut.dxf\",\"pageNo\":1,\"copies\":1,\"box\":[0,0,400,0],\"penMax\":[0,0],"
                           "\"cutMax\":[400,0],\"curves\":[{\"kind\":4,\"points\":[[0,0],[400,0]]}]}"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"name\":\"pen.svg\""), std::string::npos) << run.out;
}

TEST_F(CliTest, ImportCountsTheInstructionsItIgnored)
{
    // FT stands here with one, no and two parameters and counts 3 all the same. RO comes before PM
    // in the plot but after it in the output, which is sorted by name. IN, SP, PU and PD are
    // carried out and so not counted.
    const std::string plot = Write("d.plt", "IN;SP1;FT3;PU0,0;PD100,0;FT;LT2;RO45;PM0;VS10;FT1,2;");
    const CliRun run = Cli("import --summary " + plot);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\"result\":0,\"ignored\":{\"FT\":3,\"LT\":1,\"PM\":1,\"RO\":1,\"VS\":1}}"),
              std::string::npos) << run.out;
}

TEST_F(CliTest, LoadFailuresNameTheFileOnce)
{
    const std::string tiny = dir.Write("tiny.plt", "IN;");
    const std::string svg = dir.Write("bad.svg", "<svg");
    const CliRun run = vantrel::test::RunCommand("{ " + std::string(VANTREL_CLI) + " import '" + tiny + "' '" + svg +
                                                 "' 2>&1 >/dev/null; }");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.starts_with("vantrel-cli: " + tiny + ": 3 bytes")) << run.out;
    EXPECT_TRUE(run.out.find("\nvantrel-cli: " + svg + ": SVG: ") != std::string::npos) << run.out;
}

// The conventions of a command-line tool: --version, help per command, errors that say what is
// wrong, --opt=value and --, options a command does not take refused, and the exit codes 0 done,
// 1 the work failed (the JSON still printed), 2 the command line was wrong.
TEST_F(CliTest, CommandLineConventions)
{
    const std::string plot = Write("p.plt", "IN;SP1;PU0,0;PD100,0;");
    const std::string missing = "'" + (dir.Path() / "missing.plt").string() + "'";
    struct Case {
        std::string args;
        int exitCode;
        std::vector<std::string> out; // each on stdout
        std::vector<std::string> err; // each on stderr
    };
    const Case cases[] = {
        {"--version", 0, {"vantrel-cli 0."}, {}},
        {"--help", 0, {"import", "open-archive", "estimate", "watch", "log", "COMMAND --help"}, {}},
        {"import --help", 0, {"vantrel-cli import", "--summary", "--set KEY=VALUE", "FCPenNumber", "DxfLayerTools"}, {}},
        {"estimate -h", 0, {"--para NAME=VALUE", "xPulsesPerMm", "fullCutDelay"}, {}},
        {"send --help " + plot, 0, {"--ip", "--host", "--port", "--db"}, {}},
        {"log --help", 0, {"--since", "--json", "--file"}, {}},
        {"", 2, {}, {"Usage: vantrel-cli"}},
        {"fly " + plot, 2, {}, {"unknown command \"fly\""}},
        {"import", 2, {}, {"vantrel-cli import: FILE is required"}},
        {"send " + plot, 2, {}, {"--ip is required", "Run 'vantrel-cli send --help'"}},
        {"log --port 7", 2, {}, {"--port is not an option of log"}},
        {"send --ip 127.0.0.1 --set MachineIP=10.0.0.1 " + plot, 2, {}, {"given with --ip"}},
        {"watch --ip 127.0.0.1 --set MachinePort=6000", 2, {}, {"given with --port"}},
        {"import --para drawSpeed=1 " + plot, 2, {}, {"--para is not an option of import"}},
        {"log " + plot, 2, {}, {"unexpected argument"}},
        {"export -o a.plt -o b.plt " + plot, 2, {}, {"-o may be given once"}},
        {"import --set NoSuchKey=1 " + plot, 2, {}, {"NoSuchKey"}},
        {"import --set FCPenNumber " + plot, 2, {}, {"--set: takes NAME=VALUE"}},
        {"estimate --para boost=3 " + plot, 2, {}, {"no machine parameter \"boost\""}},
        {"log --since yesterday", 2, {}, {"\"yesterday\" is not YYYY-MM-DD"}},
        {"import --set FCPenNumber=-7 " + plot, 2, {}, {"FCPenNumber takes 0 to 9, not -7"}},
        {"estimate --para xPulsesPerMm=0 " + plot, 2, {}, {"xPulsesPerMm takes a number above 0, not \"0\""}},
        {"estimate --para yPulsesPerMm=nan " + plot, 2, {}, {"yPulsesPerMm takes a number above 0"}},
        {"estimate --para fullCutSpeed=0 " + plot, 2, {}, {"fullCutSpeed takes 1 to 100, not \"0\""}},
        {"prepare --para squareness=49 " + plot, 2, {}, {"squareness takes 50 to 150"}},
        {"import --set=FCPenNumber=1 --summary -- " + plot, 0, {"\"points\":2}"}, {}},
        {"import --summary " + missing, 1, {"\"result\":1", "\"pages\":0"}, {"missing.plt"}},
        {"estimate " + missing, 1, {"\"seconds\":0.000,\"travelMetres\":0.000,\"cutMetres\":0.000}"}, {"missing.plt"}},
        {"prepare " + plot + " " + missing, 1, {"\"result\":\"ok\""}, {"missing.plt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = Cli(c.args);
        const CliRun err = vantrel::test::RunCommand("{ cd '" + dir.Path().string() + "' && " + VANTREL_CLI + " " +
                                                     c.args + " 2>&1 >/dev/null; }");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << err.out;
        for (const std::string& text : c.out)
            EXPECT_NE(run.out.find(text), std::string::npos) << text << " not in: " << run.out;
        for (const std::string& text : c.err)
            EXPECT_NE(err.out.find(text), std::string::npos) << text << " not in: " << err.out;
        if (c.exitCode == 2) {
            EXPECT_EQ(run.out, "") << "a wrong command line prints nothing on stdout";
        }
    }
}

// "-" is standard input among the files, once, and standard output as the export's target.
TEST_F(CliTest, DashIsTheStandardStreams)
{
    const std::string plot = Write("p.plt", "IN;SP1;PU0,0;PD100,0,100,100;");
    const std::string cli = VANTREL_CLI;
    const CliRun in = vantrel::test::RunCommand("cat " + plot + " | " + cli + " import --summary -");
    EXPECT_EQ(in.exitCode, 0);
    EXPECT_EQ(in.out, "{\"loads\":[{\"file\":\"-\",\"result\":0,\"ignored\":{}}],\"pages\":1,\"curves\":1,\"points\":3}\n");
    const CliRun out = vantrel::test::RunCommand("cat " + plot + " | " + cli + " export -o - " + plot + " -");
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.out, "IN;SP0;PU0,0;PD0,0,100,0,100,100;PG;IN;SP0;PU0,0;PD0,0,100,0,100,100;PG;");
    EXPECT_EQ(vantrel::test::RunCommand(cli + " import - - </dev/null").exitCode, 2);
    const CliRun empty = vantrel::test::RunCommand("{ " + cli + " import - </dev/null 2>&1 >/dev/null; }");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out.rfind("vantrel-cli: -: 0 bytes", 0), 0u) << empty.out;
}

TEST_F(CliTest, ExportWritesTheListAndSaysHowMuch)
{
    const std::string plot = Write("c.plt", "IN;SP1;PU0,0;PD100,0,100,100;");
    const std::string out = (dir.Path() / "out.plt").string();
    const CliRun run = Cli("export -o '" + out + "' " + plot);
    EXPECT_EQ(run.exitCode, 0);
    // The 36 bytes are the length of the text that ExportTargets expects from the same plot.
    EXPECT_EQ(run.out, "{\"pages\":1,\"bytes\":36}\n");
    EXPECT_EQ(Cli("export -o '" + (dir.Path() / "none" / "x.plt").string() + "' " + plot).exitCode, 1);
}

// The export's target as a user or another program may have left it. Nothing is written unless
// every input was read; a link is written through, atomically at the file it names; what is not
// a regular file, or is read-only, is refused with a message and left as it is; the target keeps
// its mode; and a write that fails half way (here: the file size limit) leaves no temporary file.
TEST_F(CliTest, ExportTargets)
{
    namespace fs = std::filesystem;
    const std::string plot = Write("in.plt", "IN;SP1;PU0,0;PD100,0,100,100;");
    std::string longPlot = "IN;SP1;PU0,0;PD";
    for (int i = 0; i < 500; ++i)
        longPlot += std::to_string(i) + "," + std::to_string(i % 2 * 1000) + ","; // a zigzag: no point drops out
    // The loop leaves a comma at the end, so one more pair is needed to complete the instruction.
    longPlot += "0,0;";
    // The 500 points take about 3,600 characters, well over the single block that ulimit -f 1
    // allows, be it 512 or 1024 bytes.
    const std::string bigPlot = Write("long.plt", longPlot);
    const std::string exported = "IN;SP0;PU0,0;PD0,0,100,0,100,100;PG;";
    const std::string old = "old contents";
    // Only returns the action; the file is made when the case runs it. The mode is set explicitly,
    // so the umask has no say in it.
    const auto regular = [&](const char* name, fs::perms perms) {
        return [=, this] {
            dir.Write(name, old);
            fs::permissions(dir.Path() / name, perms);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string args; // after -o TARGET
        int exitCode;
        const char* says;   // on stderr
        const char* holder; // the file that holds the export afterwards, or still the old contents
        fs::perms perms;
    };
    const Case cases[] = {
        {"regular 0600", regular("out", fs::perms(0600)), plot, 0, "", "out", fs::perms(0600)},
        {"link to a file in another folder",
         [&, this] {
             // The link's target is relative, so it is resolved from the folder the link is in. A
             // temporary file for it could then be left in real, which is why the search at the
             // end is recursive.
             fs::create_directory(dir.Path() / "real");
             regular("real/out", fs::perms(0640))();
             fs::create_symlink("real/out", dir.Path() / "out");
         },
         plot, 0, "", "real/out", fs::perms(0640)},
        {"read-only", regular("out", fs::perms(0444)), plot, 1, "read-only", "out", fs::perms(0444)},
        {"missing input", regular("out", fs::perms(0644)), plot + " '" + (dir.Path() / "missing.plt").string() + "'", 1,
         "nothing written", "out", fs::perms(0644)},
        {"input too short", regular("out", fs::perms(0644)), Write("tiny.plt", "IN;"), 1, "nothing written", "out",
         fs::perms(0644)},
        {"FIFO", [this] { ::mkfifo((dir.Path() / "out").c_str(), 0600); }, plot, 1, "a FIFO", "", {}},
        {"folder", [this] { fs::create_directory(dir.Path() / "out"); }, plot, 1, "a folder", "", {}},
        {"write fails half way", regular("out", fs::perms(0644)), bigPlot, 1, "File too large", "out", fs::perms(0644)},
    };
    // The cases share the fixture's folder, so out and real are removed before each one. The input
    // plots, written while the table was built, must stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename() == "out" || entry.path().filename() == "real")
                fs::remove_all(entry.path());
        c.make();
        // Taken before the export and without following a link, so that the check afterwards
        // notices a link replaced by a regular file.
        const fs::file_type type = fs::symlink_status(dir.Path() / "out").type();
        const std::string target = "'" + (dir.Path() / "out").string() + "' ";
        // A shell that ignores SIGXFSZ passes that on: past the limit a write fails with EFBIG.
        const std::string limit = c.args == bigPlot ? "ulimit -f 1; trap '' XFSZ; " : "";
        const CliRun run = vantrel::test::RunCommand("{ " + limit + VANTREL_CLI + " export -o " + target + c.args + " 2>&1; }");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        // An empty text is found at position 0, so the successful cases pass here whatever was
        // printed.
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(fs::symlink_status(dir.Path() / "out").type(), type);
        // A FIFO and a folder have no contents to compare; for them the unchanged type is the
        // check.
        if (*c.holder) {
            EXPECT_EQ(ReadFile(dir.Path() / c.holder), c.exitCode == 0 ? exported : old);
            EXPECT_EQ(fs::status(dir.Path() / c.holder).permissions(), c.perms);
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file is left";
    }
}

// As root a device node can be made: the export never replaces it.
TEST_F(CliTest, ExportNeverReplacesADevice)
{
    const std::string device = (dir.Path() / "null").string();
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "this user may not make device nodes";
    EXPECT_EQ(Cli("export -o '" + device + "' " + Write("in.plt", "IN;SP1;PU0,0;PD100,0;")).exitCode, 1);
    // An export that renamed a finished file over the node would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_character_file(device));
}

TEST_F(CliTest, OpenArchivePrintsItsPagesOrTheError)
{
    vantrel::COnePage page;
    page.m_strName = "p";
    page.m_nPageNo = 2;
    // The curve's kind is not set, so the 1 expected below is its default.
    page.m_Curves.emplace_back().m_pPoints = {{1, 2}, {3, 4}};
    const auto bytes = vantrel::test::WritePageArchive({page});
    // The length is given because a view made from the pointer alone would stop at the first zero
    // byte.
    const std::string archive = Write("list.arc", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const CliRun good = Cli("open-archive " + archive);
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_NE(good.out.find("\"curves\":[{\"kind\":1,\"points\":[[1,2],[3,4]]}]"), std::string::npos) << good.out;

    const CliRun bad = Cli("open-archive " + Write("bad.arc", "not an archive"));
    EXPECT_EQ(bad.exitCode, 1);
    // Finding the text at position 0 means the output starts with it: the error is JSON on
    // standard output too, with exit code 1.
    EXPECT_EQ(bad.out.rfind("{\"error\":\"" + dir.Path().string() + "/bad.arc: damaged page archive", 0), 0u) << bad.out;
}

namespace {

// The number after "key": in text, from position at on.
double NumberAfter(const std::string& text, const std::string& key, size_t at = 0)
{
    // The quotes make the key match whole, and the 3 skips both of them and the colon. A missing
    // key gives -1.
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
    // Each page travels 40 mm up to the margin first. The square: 400 mm of cut, then 100 mm back
    // to the lower right; the pen line: 200 mm drawn, and it ends at the lower right.
    EXPECT_NEAR(NumberAfter(run.out, "cutMetres"), 0.4, 0.01);
    EXPECT_NEAR(NumberAfter(run.out, "travelMetres"), 0.14, 0.01);
    EXPECT_NEAR(NumberAfter(run.out, "cutMetres", second), 0.2, 1e-6);
    EXPECT_NEAR(NumberAfter(run.out, "travelMetres", second), 0.04, 1e-6);
    EXPECT_NEAR(NumberAfter(run.out, "cutMetres", run.out.rfind("]")), 0.6, 0.01);

    const CliRun slow = Cli("estimate --para fullCutSpeed=10 --para fullCutDelay=200 " + square);
    ASSERT_EQ(slow.exitCode, 0);
    // 400 mm of cut at 100 instead of 500 mm/s: each side takes about 1 s instead of about 0.36 s.
    EXPECT_GT(NumberAfter(slow.out, "cutSeconds"), NumberAfter(run.out, "cutSeconds") + 2.5);
    EXPECT_EQ(NumberAfter(slow.out, "transferSeconds"), NumberAfter(run.out, "transferSeconds"));
    EXPECT_EQ(Cli("estimate --para boost=3 " + square).exitCode, 2);
    EXPECT_EQ(Cli("estimate --para drawSpeed=300 " + square).exitCode, 2);
    EXPECT_EQ(Cli("estimate " + Write("empty.plt", "IN;")).exitCode, 1);
}
