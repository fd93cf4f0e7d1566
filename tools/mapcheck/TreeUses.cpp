// What the tree shows: the includes of every area's files and the link lists of every CMake file.
#include "MapCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace vantrel::mapcheck {

namespace fs = std::filesystem;

namespace {

const fs::path kCore = "src/core";
const fs::path kShell = "src/gui";
const fs::path kTools = "tools";

// One include line: the text between its delimiters, whether those were quotes rather than angle
// brackets, and its line number counted from 1.
struct Include {
    std::string path;
    bool quoted = false;
    size_t line = 0;
};

// A file that cannot be opened reads as empty text, so it yields no includes and no CMake calls.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsSource(const fs::path& file)
{
    const std::string ext = file.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".hpp";
}

// The folder must exist, or the iterator throws; callers check that first or pass an area found on
// disk. Directory order is unspecified, so the result is sorted: the edges keep the first place
// found, and the sort makes that the same place on every run.
std::vector<fs::path> FilesUnder(const fs::path& folder, bool (*wanted)(const fs::path&))
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && wanted(entry.path()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The folders directly under `half` that hold sources: its areas. An emptied folder a move left
// behind is none.
std::set<std::string> AreasOf(const fs::path& half)
{
    // A missing half gives an empty set; without the check the directory iterator would throw.
    std::set<std::string> areas;
    if (fs::is_directory(half))
        for (const fs::directory_entry& entry : fs::directory_iterator(half))
            if (entry.is_directory() && !FilesUnder(entry.path(), IsSource).empty())
                areas.insert(entry.path().filename().string());
    return areas;
}

// Reads line by line, without running the preprocessor, and allows blanks before and after the
// '#'. For '#  include "link/B.h"', hash is 0, word is 3, and the path kept is link/B.h with
// quoted set. An include through a macro has no delimiter and is passed over.
std::vector<Include> IncludesOf(const fs::path& file)
{
    std::vector<Include> includes;
    std::istringstream in(ReadText(file));
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#')
            continue;
        const size_t word = line.find_first_not_of(" \t", hash + 1);
        if (word == std::string::npos || line.compare(word, 7, "include") != 0)
            continue;
        const size_t open = line.find_first_of("\"<", word + 7);
        // Without an opening delimiter, close becomes npos too, so the one test below covers both
        // cases; open + 1 would otherwise wrap to 0 and search from the start of the line.
        const size_t close = open == std::string::npos ? open : line.find_first_of("\">", open + 1);
        if (close != std::string::npos)
            includes.push_back({line.substr(open + 1, close - open - 1), line[open] == '"', number});
    }
    return includes;
}

// The folder a quoted include names first, when it is an area of either half.
std::string AreaNamed(const Include& include, const std::set<std::string>& areas)
{
    // "link/B.h" gives "link" if that is in areas. A quoted path without a slash names no folder,
    // and the empty result stands for no area.
    const size_t slash = include.path.find('/');
    if (!include.quoted || slash == std::string::npos)
        return {};
    const std::string first = include.path.substr(0, slash);
    return areas.contains(first) ? first : std::string();
}

std::string Where(const fs::path& root, const fs::path& file, size_t line)
{
    return fs::relative(file, root).generic_string() + ":" + std::to_string(line);
}

// One CMake command, its arguments split at blanks, comments left out.
struct CMakeCall {
    std::string name;
    std::vector<std::string> args;
};

// Finds each '(' and takes the word directly before it as the command and the text up to the next
// ')' as arguments. "add_library(job STATIC A.cpp)" gives the name add_library and the arguments
// job, STATIC and A.cpp.
std::vector<CMakeCall> CMakeCalls(const std::string& text)
{
    std::string plain;
    std::istringstream in(text);
    // Where a line has no '#', find gives npos and substr keeps the whole line. The newline is put
    // back so that the last word of a line does not run into the first of the next.
    for (std::string line; std::getline(in, line);)
        plain += line.substr(0, line.find('#')) + "\n";
    std::vector<CMakeCall> calls;
    for (size_t at = 0; (at = plain.find('(', at)) != std::string::npos;) {
        size_t start = at;
        // Walks back over the command's name. The cast matters because isalnum is undefined for a
        // negative char, which a byte outside ASCII can be.
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(plain[start - 1])) || plain[start - 1] == '_'))
            --start;
        const size_t end = plain.find(')', at);
        if (end == std::string::npos)
            break;
        CMakeCall call{plain.substr(start, at - start), {}};
        std::istringstream args(plain.substr(at + 1, end - at - 1));
        for (std::string arg; args >> arg;)
            call.args.push_back(arg);
        // A parenthesis with a blank or other sign before it has no name and makes no call.
        if (!call.name.empty())
            calls.push_back(std::move(call));
        // Goes on from the closing parenthesis, so a '(' among the arguments does not start a call
        // of its own.
        at = end;
    }
    return calls;
}

bool IsCMakeFile(const fs::path& file)
{
    return file.filename() == "CMakeLists.txt";
}

// The check for arguments lets callers take args[0], the target's name, without testing again.
bool IsTarget(const CMakeCall& call)
{
    return (call.name == "add_library" || call.name == "add_executable") && !call.args.empty();
}

// The core's libraries, each with its area.
std::map<std::string, std::string> CoreLibraries(const fs::path& root, const std::set<std::string>& areas)
{
    std::map<std::string, std::string> libraries;
    for (const std::string& area : areas)
        if (const fs::path file = root / kCore / area / "CMakeLists.txt"; fs::exists(file))
            for (const CMakeCall& call : CMakeCalls(ReadText(file)))
                if (IsTarget(call))
                    libraries[call.args[0]] = area;
    return libraries;
}

// For each target a CMake file makes, the core libraries it links.
std::map<std::string, Uses> LinksOf(const fs::path& root, const fs::path& file,
                                    const std::map<std::string, std::string>& libraries)
{
    const std::vector<CMakeCall> calls = CMakeCalls(ReadText(file));
    std::set<std::string> own;
    for (const CMakeCall& call : calls)
        if (IsTarget(call))
            own.insert(call.args[0]);
    std::map<std::string, Uses> links;
    for (const CMakeCall& call : calls) {
        if (call.name != "target_link_libraries" || call.args.empty() || !own.contains(call.args[0]))
            continue;
        for (size_t i = 1; i < call.args.size(); ++i)
            if (libraries.contains(call.args[i]))
                links[call.args[0]].try_emplace(call.args[i],
                                                fs::relative(file, root).generic_string() + " links " + call.args[i]);
    }
    return links;
}

void ReadCoreArea(const fs::path& root, const std::string& area, const std::set<std::string>& core,
                  const std::set<std::string>& shell, const std::map<std::string, std::string>& libraries,
                  TreeUses& tree)
{
    // Makes the entry even when the area uses nothing, so that the area still counts as one that
    // needs a row in the map.
    Uses& uses = tree.core[area];
    for (const fs::path& file : FilesUnder(root / kCore / area, IsSource))
        for (const Include& include : IncludesOf(file)) {
            const std::string to = AreaNamed(include, core);
            if (!to.empty() && to != area)
                uses.try_emplace(to, Where(root, file, include.line) + " includes \"" + include.path + "\"");
            // A quoted path is matched against the shell's folders; an angle-bracket path counts
            // as Qt when it starts with a capital Q, as <QString> does.
            if (!AreaNamed(include, shell).empty() || (!include.quoted && include.path.starts_with('Q')))
                tree.findings.push_back(Where(root, file, include.line) + ": the core includes \"" + include.path +
                                        "\", a header of the shell or of Qt; the core never does");
        }
    // Comes after the includes: try_emplace keeps the first place, so an edge shown both ways is
    // reported by its include, and the link list adds only what no include showed.
    if (const fs::path file = root / kCore / area / "CMakeLists.txt"; fs::exists(file))
        for (const auto& [target, links] : LinksOf(root, file, libraries))
            for (const auto& [library, where] : links)
                if (const std::string& to = libraries.at(library); to != area)
                    uses.try_emplace(to, where);
}

// Records edges between shell areas only; what the shell takes from the core shows up through the
// link lists in ReadPrograms.
void ReadShellArea(const fs::path& root, const std::string& area, const std::set<std::string>& shell, TreeUses& tree)
{
    Uses& uses = tree.shell[area];
    for (const fs::path& file : FilesUnder(root / kShell / area, IsSource))
        for (const Include& include : IncludesOf(file))
            if (const std::string to = AreaNamed(include, shell); !to.empty() && to != area)
                uses.try_emplace(to, Where(root, file, include.line) + " includes \"" + include.path + "\"");
}

void ReadPrograms(const fs::path& root, const std::map<std::string, std::string>& libraries, TreeUses& tree)
{
    for (const fs::path& folder : {root / kShell, root / kTools})
        if (fs::is_directory(folder))
            for (const fs::path& file : FilesUnder(folder, IsCMakeFile))
                for (auto& [target, links] : LinksOf(root, file, libraries))
                    tree.programs[target].merge(links);
}

} // namespace

TreeUses ReadTree(const fs::path& root)
{
    TreeUses tree;
    // Both sets of areas are needed before any file is read, since a core include is checked
    // against the shell's folders as well.
    const std::set<std::string> core = AreasOf(root / kCore);
    const std::set<std::string> shell = AreasOf(root / kShell);
    for (const std::string& area : core)
        if (shell.contains(area))
            tree.findings.push_back("src/core/" + area + " and src/gui/" + area +
                                    ": both halves have a folder of this name, and an include names the folder "
                                    "alone; rename the shell's");
    // Gathered over all core areas first, because an area may link a library of one that is read
    // after it.
    const std::map<std::string, std::string> libraries = CoreLibraries(root, core);
    for (const std::string& area : core)
        ReadCoreArea(root, area, core, shell, libraries, tree);
    for (const std::string& area : shell)
        ReadShellArea(root, area, shell, tree);
    ReadPrograms(root, libraries, tree);
    return tree;
}

} // namespace vantrel::mapcheck
