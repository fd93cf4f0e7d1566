#include "settings/SettingsStore.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::TempDir;

namespace {

// Binary mode keeps CR LF pairs as they are, so a comparison with the bytes a test wrote is exact.
// A file that cannot be opened gives an empty string rather than a failure.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char* kDefaultFile = "[Para]\n"
                                     "BGColor=0\n"
                                     "FRColor=61440\n"
                                     "PenColor=16711680\n"
                                     "FcColor=255\n"
                                     "HcColor=65535\n"
                                     "DispSizeX=1200\n"
                                     "DispSizeY=900\n"
                                     "Language=0\n"
                                     "SharpAngleCompensite=20\n"
                                     "StartEndCompensite=20\n"
                                     "AutoDelPlt=0\n"
                                     "AutoStartWork=0\n"
                                     "FirstPageConfirm=0\n"
                                     "DataDir=\n"
                                     "PLTSCALE=1000\n"
                                     "PLTFilePageLen=0\n"
                                     "FCPenNumber=4\n"
                                     "HCPenNumber=9\n"
                                     "DisplayStartAndDir=1\n"
                                     "DisplaySequence=1\n"
                                     "AutoMoveToLeft=1\n"
                                     "AutoMoveToBottom=1\n"
                                     "YStartPlotPos=40\n"
                                     "XPltExportScale=1000\n"
                                     "YPltExportScale=1000\n"
                                     "MachineIP=-620648256\n"
                                     "ConnectViaNet=0\n"
                                     "FindOutline=0\n"
                                     "CutUpAtSA=0\n"
                                     "[View]\n"
                                     "ShowPlacement=0\n"
                                     "ShowKnifePath=0\n"
                                     "ShowEstimate=0\n"
                                     "ShowProgress=0\n"
                                     "ExplainMessages=0\n"
                                     "ShowPageState=1\n"
                                     "FollowWork=1\n"
                                     "[Link]\n"
                                     "MachinePort=5737\n"
                                     "[Resume]\n"
                                     "ResumeOverlap=2\n"
                                     "[CutPlan]\n"
                                     "Order=0\n"
                                     "Grouping=0\n"
                                     "Simplify=0\n"
                                     "[ImportTools]\n"
                                     "DxfLayerTools=1:4,11:4,4:2,80:2,81:2,82:2,83:2,7:1,8:1,14:1,15:1\n"
                                     "DxfOtherLayerTool=1\n"
                                     "SvgColorTools=#FF0000:4,#0000FF:2\n"
                                     "SvgOtherColorTool=1\n"
                                     "[RecentFiles]\n"
                                     "File1=\n"
                                     "File2=\n"
                                     "File3=\n"
                                     "File4=\n"
                                     "File5=\n"
                                     "File6=\n"
                                     "File7=\n"
                                     "File8=\n";

// The saved records of one program run, loaded from a folder of their own.
struct Records {
    // Both structs travel together through every call, since the keys of one file are spread over
    // them: FCPenNumber is in settings, BGColor in display.
    CSettings settings;
    CSetDisp display;

    Result Load(const TempDir& dir) { return LoadSettings(settings, display, dir.Path().string()); }
    Result Save() const { return SaveSettings(settings, display); }
    // An unknown key gives "?" instead of ending the test, so a lookup before and after a refused
    // change can be compared even for a name that does not exist.
    std::string Get(std::string_view key) const { return GetSettingByKey(settings, display, key).value_or("?"); }
};

} // namespace

TEST(SettingsStore, NoFileGivesEveryDefaultAndSavesAllKeysInOrder)
{
    TempDir dir;
    Records run;
    ASSERT_TRUE(run.Load(dir).ok());
    EXPECT_EQ(run.settings.MachineIP, -620648256);
    EXPECT_EQ(run.display.HcColor, RgbColor(255, 255, 0));
    // The scale and height have no key in the expected file, so they are checked in memory only.
    EXPECT_EQ(run.display.View.scale, 0.01);
    EXPECT_EQ(run.display.View.height, 400);

    ASSERT_TRUE(run.Save().ok());
    EXPECT_EQ(ReadFile(dir.Path() / "setting.ini"), kDefaultFile);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file is left";
}

TEST(SettingsStore, ReadsAWindowsFileAndKeepsWhatItDoesNotOwn)
{
    TempDir dir;
    dir.Write("setting.ini", "\xEF\xBB\xBF[Other]\r\n"
                             "BGColor=7\r\n"
                             "\r\n"
                             "[ para ]\r\n"
                             "; a note\r\n"
                             "  FCPenNumber = 3 \r\n"
                             "fcpennumber=8\r\n"
                             "HCPenNumber=junk\r\n"
                             "PLTFilePageLen=99999999999\r\n"
                             "YStartPlotPos=\r\n"
                             "DataDir = \"/data/plt files/\"\r\n"
                             "MyOwnKey=keep me\r\n"
                             "MachineIP=3674319040\r\n"
                             "[Para]\r\n"
                             "CutUpAtSA=1\r\n"
                             "[Tail]\r\n"
                             "x=1");
    Records run;
    ASSERT_TRUE(run.Load(dir).ok());
    EXPECT_EQ(run.display.BGColor, 0);             // other sections do not count
    EXPECT_EQ(run.settings.FCPenNumber, 3);        // blanks trimmed, the first of two wins
    EXPECT_EQ(run.settings.HCPenNumber, 0);        // junk reads as 0
    EXPECT_EQ(run.settings.PLTFilePageLen, 1215752191); // wrapped modulo 2^32
    EXPECT_EQ(run.settings.YStartPlotPos, 40);     // an empty value gives the default
    EXPECT_EQ(run.settings.DataDir, "/data/plt files/");
    EXPECT_EQ(run.settings.MachineIP, -620648256);
    EXPECT_EQ(run.settings.CutUpAtSA, 0);          // only the first "Para" section counts
    EXPECT_EQ(run.display.DispSizeX, 1200);

    ASSERT_TRUE(run.Save().ok());
    const std::string saved = ReadFile(dir.Path() / "setting.ini");
    EXPECT_TRUE(saved.starts_with("[Other]\nBGColor=7\n\n[Para]\nBGColor=0\n")) << saved;
    EXPECT_TRUE(saved.ends_with("CutUpAtSA=0\n; a note\nMyOwnKey=keep me\n[Para]\nCutUpAtSA=1\n[Tail]\nx=1\n[View]\n"
                                "ShowPlacement=0\nShowKnifePath=0\nShowEstimate=0\nShowProgress=0\nExplainMessages=0\n"
                                "ShowPageState=1\nFollowWork=1\n[Link]\nMachinePort=5737\n[Resume]\nResumeOverlap=2\n"
                                "[CutPlan]\nOrder=0\nGrouping=0\nSimplify=0\n"
                                "[ImportTools]\nDxfLayerTools=1:4,11:4,4:2,80:2,81:2,82:2,83:2,7:1,8:1,14:1,15:1\n"
                                "DxfOtherLayerTool=1\nSvgColorTools=#FF0000:4,#0000FF:2\nSvgOtherColorTool=1\n"
                                "[RecentFiles]\nFile1=\nFile2=\nFile3=\nFile4=\nFile5=\nFile6=\nFile7=\nFile8=\n"))
        << saved;
    EXPECT_EQ(saved.find("fcpennumber"), std::string::npos);

    Records again;
    ASSERT_TRUE(again.Load(dir).ok());
    for (std::string_view key : SettingKeyNames())
        EXPECT_EQ(again.Get(key), run.Get(key)) << key;
}

// The view menu's choices live in their own section, wherever it stands in the file; the "Para"
// section keeps exactly its own keys.
TEST(SettingsStore, ViewChoicesKeepASectionOfTheirOwn)
{
    TempDir dir;
    dir.Write("setting.ini", "[View]\nShowKnifePath=1\nMine=2\n[Para]\nFCPenNumber=5\nShowEstimate=1\n");
    Records run;
    ASSERT_TRUE(run.Load(dir).ok());
    EXPECT_EQ(run.display.ShowKnifePath, 1);
    EXPECT_EQ(run.display.ShowEstimate, 0); // a Para key of that name is not the view's
    run.display.ShowProgress = 1;
    ASSERT_TRUE(run.Save().ok());
    const std::string saved = ReadFile(dir.Path() / "setting.ini");
    EXPECT_TRUE(saved.starts_with("[View]\nShowPlacement=0\nShowKnifePath=1\nShowEstimate=0\nShowProgress=1\n"
                                  "ExplainMessages=0\nShowPageState=1\nFollowWork=1\nMine=2\n[Para]\nBGColor=0\n"))
        << saved;
    EXPECT_EQ(SettingKeyNames().back(), "CutUpAtSA");
    EXPECT_EQ(SettingKeyNames(kViewSection).size(), 7u);

    Records again;
    ASSERT_TRUE(again.Load(dir).ok());
    EXPECT_EQ(again.display.ShowProgress, 1);
    EXPECT_EQ(again.display.ShowKnifePath, 1);
}

// The newest first, each once, eight at most; a list that shrank leaves no older entry in the
// file, a path with a line break is not written, and the port outside 1 to 65535 is the default.
TEST(SettingsStore, RecentFilesAndThePortKeepSectionsOfTheirOwn)
{
    TempDir dir;
    dir.Write("setting.ini", "[RecentFiles]\nFile1=/a.plt\nFile3=\"/c d.dxf \"\nFile9=/ignored\n[Link]\nMachinePort=70000\n");
    Records run;
    ASSERT_TRUE(run.Load(dir).ok());
    EXPECT_EQ(run.settings.RecentFiles, (std::vector<std::string>{"/a.plt", "/c d.dxf "}));
    EXPECT_EQ(run.settings.MachinePortNumber(), 5737);
    run.settings.MachinePort = 9100;
    EXPECT_EQ(run.settings.MachinePortNumber(), 9100);
    for (int i = 0; i < 10; ++i)
        run.settings.RememberFile("/f" + std::to_string(i));
    run.settings.RememberFile("/f5");
    EXPECT_EQ(run.settings.RecentFiles,
              (std::vector<std::string>{"/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/f2"}));
    run.settings.RecentFiles = {"/x.svg", "/bad\nname", "/c d.dxf "};
    ASSERT_TRUE(run.Save().ok());
    const std::string saved = ReadFile(dir.Path() / "setting.ini");
    EXPECT_NE(saved.find("[RecentFiles]\nFile1=/x.svg\nFile2=\"/c d.dxf \"\nFile3=\nFile4=\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Link]\nMachinePort=9100\n"), std::string::npos) << saved;

    Records again;
    ASSERT_TRUE(again.Load(dir).ok());
    EXPECT_EQ(again.settings.RecentFiles, (std::vector<std::string>{"/x.svg", "/c d.dxf "}));
    EXPECT_EQ(again.settings.MachinePort, 9100);
}

// The cut plan's keys in a section of their own, after the resume's; a key of the same name in
// "Para" is not the plan's.
TEST(SettingsStore, CutPlanKeepsASectionOfItsOwn)
{
    TempDir dir;
    dir.Write("setting.ini", "[CutPlan]\nOrder=1\nGrouping=2\nSimplify=25\n[Para]\nOrder=0\n");
    Records run;
    ASSERT_TRUE(run.Load(dir).ok());
    EXPECT_EQ(run.settings.Order, 1);
    EXPECT_EQ(run.settings.Grouping, 2);
    EXPECT_EQ(run.settings.Simplify, 25);
    EXPECT_EQ(SettingKeyNames(kCutPlanSection), (std::vector<std::string_view>{"Order", "Grouping", "Simplify"}));
    ASSERT_TRUE(run.Save().ok());
    EXPECT_TRUE(ReadFile(dir.Path() / "setting.ini").starts_with("[CutPlan]\nOrder=1\nGrouping=2\nSimplify=25\n[Para]\n"));
}

// The room's section is written once a room is set, and kept, emptied, once it was there; a station
// working alone keeps its file without it.
TEST(SettingsStore, RoomKeepsASectionOfItsOwnOnceSet)
{
    TempDir dir;
    Records run;
    ASSERT_TRUE(run.Load(dir).ok());
    ASSERT_TRUE(run.Save().ok());
    EXPECT_EQ(ReadFile(dir.Path() / "setting.ini").find("[Room]"), std::string::npos);
    run.settings.RoomConnection = "host=cutserver dbname=room user=vantrel";
    run.settings.RoomStation = "north";
    ASSERT_TRUE(run.Save().ok());
    EXPECT_TRUE(ReadFile(dir.Path() / "setting.ini")
                    .ends_with("[Room]\nConnection=host=cutserver dbname=room user=vantrel\nStation=north\n"));
    Records again;
    ASSERT_TRUE(again.Load(dir).ok());
    EXPECT_EQ(again.settings.RoomConnection, "host=cutserver dbname=room user=vantrel");
    EXPECT_EQ(again.settings.RoomStation, "north");
    again.settings.RoomConnection.clear();
    again.settings.RoomStation.clear();
    ASSERT_TRUE(again.Save().ok());
    EXPECT_TRUE(ReadFile(dir.Path() / "setting.ini").ends_with("[Room]\nConnection=\nStation=\n"));
}

TEST(SettingsStore, MachineIPRoundTripsAsSignedDecimal)
{
    // The first part of the address goes in the lowest byte: 192 + 168 * 256 + 1 * 65536 + 219 *
    // 16777216 = 3674319040, which is -620648256 as a signed 32-bit number.
    static_assert(PackIPv4(192, 168, 1, 219) == -620648256);
    TempDir dir;
    Records run;
    // A freshly built record holds an address ending in 218, whereas loading an empty folder gives
    // 219. The two defaults differ, so this check has to stand before Load.
    EXPECT_EQ(run.settings.MachineIP, PackIPv4(192, 168, 1, 218));
    ASSERT_TRUE(run.Load(dir).ok());
    ASSERT_TRUE(SetSettingByKey(run.settings, run.display, "MachineIP", "127.0.0.1").ok());
    // Dotted text is accepted as input but read back as a number: 127 + 1 * 16777216 = 16777343.
    EXPECT_EQ(run.Get("MachineIP"), "16777343");
    ASSERT_TRUE(SetSettingByKey(run.settings, run.display, "MachineIP", "192.168.1.219").ok());
    ASSERT_TRUE(run.Save().ok());
    // The newlines on both sides make the match a whole line, so a longer number or a longer key
    // name cannot pass.
    EXPECT_NE(ReadFile(dir.Path() / "setting.ini").find("\nMachineIP=-620648256\n"), std::string::npos);

    Records again;
    ASSERT_TRUE(again.Load(dir).ok());
    EXPECT_EQ(again.settings.MachineIP, -620648256);
}

TEST(SettingsStore, SetByKeyTakesExactNamesAndWholeValues)
{
    const struct {
        const char* key;
        const char* value;
        bool ok;
    } cases[] = {
        {"FCPenNumber", "3", true},
        {"Language", "1", true},
        {"Language", "-1", false}, // each takes the values its dialog accepts
        {"FCPenNumber", "-7", false},
        {"PLTFilePageLen", "3001", false},
        {"BGColor", "16777216", false},
        {"DataDir", "/srv/plt/", true},
        {"MachineIP", "-620648256", true},
        {"fcpennumber", "3", false},
        {"NoSuchKey", "3", false},
        {"ConfirmNextPage", "1", false}, // never saved, so not a setting
        {"FCPenNumber", "", false},
        {"FCPenNumber", "3x", false},
        {"FCPenNumber", " 3", false},
        {"FCPenNumber", "2147483648", false},
        {"MachineIP", "192.168.1.256", false},
        {"MachineIP", "192.168.1", false},
        {"MachineIP", "1.2.3.4.5", false},
        {"DataDir", "/srv/a\nBGColor=5/", false},
        {"Grouping", "2", true},
        {"Simplify", "1000", true},
        {"Order", "2", false},
        {"Grouping", "-1", false},
        {"Simplify", "1001", false},
    };
    for (const auto& c : cases) {
        Records run;
        const std::string before = run.Get(c.key);
        const Result result = SetSettingByKey(run.settings, run.display, c.key, c.value);
        EXPECT_EQ(result.ok(), c.ok) << c.key << "=" << c.value;
        if (result.ok()) {
            EXPECT_EQ(run.Get(c.key), c.value);
        } else {
            EXPECT_NE(result.message.find(c.key), std::string::npos) << result.message;
            EXPECT_EQ(run.Get(c.key), before);
        }
    }
}

TEST(SettingsStore, ADataDirThatWouldBreakTheFileIsNotSaved)
{
    TempDir dir;
    const std::string old = "[Para]\r\nFCPenNumber=5\r\n";
    dir.Write("setting.ini", old);
    Records run;
    ASSERT_TRUE(run.Load(dir).ok());
    // Assigning the field directly goes round the check in SetSettingByKey, so it is Save that has
    // to refuse the line break.
    run.settings.DataDir = "/srv/a\n/";
    const Result result = run.Save();
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message.find("DataDir"), std::string::npos) << result.message;
    // The old text has CR LF ends and a single key, so even a save that only normalised the file
    // would show up here.
    EXPECT_EQ(ReadFile(dir.Path() / "setting.ini"), old);
}

// setting.ini as whatever a user may have made of it. A file that cannot be read gives the
// defaults and is never overwritten; one that can is written through a link, keeps its mode, and
// is left alone when it is read-only. Nothing blocks.
TEST(SettingsStore, EveryKindOfSettingsFile)
{
    namespace fs = std::filesystem;
    const std::string old = "[Para]\nFCPenNumber=5\n";
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
        bool loads;          // the file's value is read
        bool saves;          // the save goes through
        const char* says;    // in the message of a failure
        const char* holder;  // the file that holds the settings, "" when there is none
        fs::perms perms;     // its permissions afterwards
    };
    // The returned function runs after this call is over, so it copies the name, the mode and the
    // text instead of referring to them.
    const auto regular = [old](const char* name, fs::perms perms) {
        return [=](const TempDir& dir) {
            dir.Write(name, old);
            fs::permissions(dir.Path() / name, perms);
        };
    };
    const Case cases[] = {
        {"regular 0600", regular("setting.ini", fs::perms(0600)), true, true, "", "setting.ini", fs::perms(0600)},
        {"link to a file elsewhere",
         [&](const TempDir& dir) {
             // The link's target is relative and is resolved from the folder that holds the link.
             // The mode 0640 belongs to the target, which is the file the save has to keep intact.
             fs::create_directory(dir.Path() / "shared");
             regular("shared/setting.ini", fs::perms(0640))(dir);
             fs::create_symlink("shared/setting.ini", dir.Path() / "setting.ini");
         },
         true, true, "", "shared/setting.ini", fs::perms(0640)},
        {"read-only", regular("setting.ini", fs::perms(0444)), true, false, "read-only", "setting.ini", fs::perms(0444)},
        {"FIFO", [](const TempDir& dir) { ::mkfifo((dir.Path() / "setting.ini").c_str(), 0600); }, false, false,
         "a FIFO", "", fs::perms::none},
        {"folder", [](const TempDir& dir) { fs::create_directory(dir.Path() / "setting.ini"); }, false, false,
         "a folder", "", fs::perms::none},
    };
    ::alarm(20); // a FIFO that blocked would hang the test; it ends instead
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        // symlink_status looks at the entry itself and does not follow a link. Taken before the
        // load and compared after the save, it shows that a link was not replaced by a regular
        // file, nor a FIFO or folder by anything else.
        const fs::file_type type = fs::symlink_status(dir.Path() / "setting.ini").type();
        Records run;
        const Result loaded = run.Load(dir);
        EXPECT_EQ(loaded.ok(), c.loads) << loaded.message;
        EXPECT_EQ(run.settings.FCPenNumber, c.loads ? 5 : 4);
        // 6 differs from both the file's 5 and the default 4, so finding it on disk proves that
        // this save wrote it.
        run.settings.FCPenNumber = 6;
        const Result saved = run.Save();
        EXPECT_EQ(saved.ok(), c.saves) << saved.message;
        if (!saved.ok()) {
            EXPECT_NE(saved.message.find(c.says), std::string::npos) << saved.message;
        }
        EXPECT_EQ(fs::symlink_status(dir.Path() / "setting.ini").type(), type);
        // The FIFO and the folder name no holder and are skipped; opening the FIFO for reading
        // here would block.
        if (*c.holder) {
            const std::string text = ReadFile(dir.Path() / c.holder);
            // Works in both directions: the new value has to be there after a successful save and
            // must be absent after a refused one.
            EXPECT_EQ(text.find("FCPenNumber=6") != std::string::npos, c.saves) << text;
            // Unlike symlink_status, status follows links, so this is the mode of the file that
            // holds the text.
            EXPECT_EQ(fs::status(dir.Path() / c.holder).permissions(), c.perms);
        }
    }
    ::alarm(0);
}
