// The map of the program against the tree: the sources as they stand agree with it, and every kind
// of change that makes it untrue fails with the line to write.
#include "MapCheck.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace vantrel;
using namespace vantrel::mapcheck;

namespace fs = std::filesystem;

namespace {

const fs::path kSource = VANTREL_SOURCE_DIR;

// Puts the findings into one text, so that one search covers them all and a failure can print them
// together.
std::string Joined(const std::vector<std::string>& findings)
{
    std::string text;
    for (const std::string& finding : findings)
        text += finding + "\n";
    return text;
}

// The map and the sources it speaks of, copied to be changed.
void CopyTree(const fs::path& to)
{
    // copy_file creates no folders, so the one for the map has to exist first.
    fs::create_directories(to / "docs");
    fs::copy_file(kSource / kMapFile, to / kMapFile);
    for (const char* folder : {"src", "tools"})
        fs::copy(kSource / folder, to / folder, fs::copy_options::recursive);
}

// Creates the folders and the file when they are missing, which lets the new area's case build
// src/core/nest from nothing.
void Append(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // map is checked.
    std::ofstream(file, std::ios::app) << text;
}

// Changes the first occurrence only. Text that is not found is a failure, since the case would
// otherwise check a tree that was never changed.
void Replace(const fs::path& file, const std::string& from, const std::string& to)
{
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    // The file is emptied on opening, which is why its whole text was read beforehand.
    std::ofstream(file, std::ios::trunc) << text;
}

} // namespace

TEST(MapCheck, TreeAgreesWithTheMap)
{
    const std::vector<std::string> findings = CheckMap(kSource);
    EXPECT_TRUE(findings.empty()) << Joined(findings);
}

// Each change on its own copy of the tree, and the finding it must give: what to write, where, and
// why.
TEST(MapCheck, AnEdgeAddedOnPurposeFailsWithTheLineToWrite)
{
    // Each string in expected must occur somewhere in the findings; further findings do not fail
    // the case.
    struct Case {
        std::string name;
        std::function<void(const fs::path& root)> change;
        std::vector<std::string> expected;
    };
    // The expected lines are complete rows of the map's table, ready to be written there. An
    // include of a job header in model, for instance, asks for the row with job added and names
    // the file that caused it.
    const std::vector<Case> cases = {
        {"an include between areas",
         [](const fs::path& root) { Append(root / "src/core/model/Page.cpp", "#include \"job/JobRunner.h\"\n"); },
         {"should read\n    | model | base, job |", "model uses job: src/core/model/Page.cpp:"}},
        {"a link between areas",
         [](const fs::path& root) {
             // Linking counts as use even without an include: vantrel_settings alone brings
             // settings into the row of link.
             Replace(root / "src/core/link/CMakeLists.txt", "vantrel_link PUBLIC vantrel_link_wire",
                     "vantrel_link PUBLIC vantrel_link_wire vantrel_settings");
         },
         {"| link | model, base, settings |", "src/core/link/CMakeLists.txt links vantrel_settings"}},
        {"a new area",
         [](const fs::path& root) {
             // The new area links vantrel_doc but includes headers of both doc and model, and the
             // suggested row names both: uses are gathered from the includes as well as the links.
             Append(root / "src/core/nest/Nest.cpp", "#include \"doc/VantrelDoc.h\"\n#include \"model/Page.h\"\n");
             Append(root / "src/core/nest/CMakeLists.txt",
                    "add_library(vantrel_nest STATIC Nest.cpp)\n"
                    "target_link_libraries(vantrel_nest PUBLIC vantrel_doc)\n");
         },
         {"src/core/nest has no line in the table",
          "add, below the lines of what it uses,\n    | nest | doc, model |"}},
        {"a line the tree no longer bears out",
         [](const fs::path& root) {
             // The opposite direction: the sources stay as they are and the map claims a use of
             // hpgl that nothing bears out.
             Replace(root / kMapFile, "| link | model, base |", "| link | model, base, hpgl |");
         },
         {"should read\n    | link | model, base |", "the map says link uses hpgl, but nothing in src/core/link does"}},
        {"a circle in the table",
         [](const fs::path& root) {
             // The row of model already names base, so letting base use model closes the circle
             // base -> model -> base.
             Replace(root / kMapFile, "| base | (the C++ library and POSIX only) |", "| base | model |");
         },
         {"the areas use each other in a circle: base -> model -> base"}},
        {"an edge between the shell's areas",
         [](const fs::path& root) { Append(root / "src/gui/view/PathSlider.cpp", "#include \"app/MainFrame.h\"\n"); },
         {"| view | app |", "view uses app: src/gui/view/PathSlider.cpp:"}},
        {"a program linking another library",
         [](const fs::path& root) {
             // The library is put first in the link line, yet the expected row has it last: known
             // entries keep their order and a new one is added at the end.
             Replace(root / "tools/cli/CMakeLists.txt", "PRIVATE vantrel_record",
                     "PRIVATE vantrel_link vantrel_record");
         },
         {"| `vantrel-cli` | vantrel_doc, vantrel_hpgl, vantrel_job, vantrel_record, vantrel_room, vantrel_settings, vantrel_link "
          "|"}},
        {"the core including Qt",
         [](const fs::path& root) { Append(root / "src/core/base/Files.cpp", "#include <QString>\n"); },
         {"src/core/base/Files.cpp:", "the core includes \"QString\""}},
        {"one folder name in both halves",
         [](const fs::path& root) { Append(root / "src/gui/record/Shown.h", "#pragma once\n"); },
         {"src/core/record and src/gui/record: both halves have a folder of this name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each pass, so one case's change cannot add findings to the next.
        test::TempDir dir;
        CopyTree(dir.Path());
        c.change(dir.Path());
        // The copy is checked by the same call as the real tree, so a case differs from the
        // agreeing tree by its one change.
        const std::string findings = Joined(CheckMap(dir.Path()));
        for (const std::string& expected : c.expected)
            EXPECT_NE(findings.find(expected), std::string::npos) << expected << "\nin\n" << findings;
    }
}
