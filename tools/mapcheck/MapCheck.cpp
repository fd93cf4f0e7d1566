// The map's tables against what the tree shows, and what to change where they differ.
#include "MapCheck.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace vantrel::mapcheck {

namespace {

std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The cell's text without what stands in parentheses, and without backticks.
std::string Bare(std::string_view cell)
{
    std::string bare;
    int depth = 0;
    for (const char c : cell) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth == 0 && c != ')' && c != '`')
            bare += c;
    }
    return Trimmed(bare);
}

// The cell's items, split at the commas outside parentheses, each as written.
std::vector<std::string> Items(std::string_view cell)
{
    std::vector<std::string> items(1);
    int depth = 0;
    for (const char c : cell) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0)
            items.emplace_back();
        else
            items.back() += c;
    }
    for (std::string& item : items)
        item = Trimmed(item);
    std::erase_if(items, [](const std::string& item) { return Bare(item).empty(); });
    return items;
}

std::vector<std::string> Cells(std::string_view line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (const char c : line.substr(1)) {
        if (c == '|') {
            cells.push_back(Trimmed(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    return cells;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string Line(const std::string& name, const std::vector<std::string>& items)
{
    return "| " + name + " | " + (items.empty() ? "" : Joined(items) + " ") + "|";
}

std::string At(size_t line)
{
    return std::string(kMapFile) + ":" + std::to_string(line);
}

// The names of a new row, in the order the table's rows go from the last up, as the map writes
// them: the areas an area builds on come after the nearer ones.
std::vector<std::string> InTableOrder(const Uses& uses, const Table& table)
{
    std::vector<std::string> names;
    for (const auto& [name, where] : uses)
        names.push_back(name);
    const auto rank = [&table](const std::string& name) {
        const auto row =
            std::find_if(table.rows.begin(), table.rows.end(), [&name](const TableRow& r) { return r.name == name; });
        return row == table.rows.end() ? -1 : -static_cast<int>(row - table.rows.begin());
    };
    std::stable_sort(names.begin(), names.end(),
                     [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return names;
}

// The row as it should read: the items the tree does not show taken out, those it shows added at
// the end.
std::string Mended(const TableRow& row, const Uses& uses)
{
    std::vector<std::string> items = Items(Cells(row.text).at(1));
    std::erase_if(items, [&uses](const std::string& item) { return !uses.contains(Bare(item)); });
    for (const auto& [name, where] : uses)
        if (std::find(row.uses.begin(), row.uses.end(), name) == row.uses.end())
            items.push_back(name);
    return Line(Cells(row.text).at(0), items);
}

void CheckRow(const TableRow& row, const Uses& uses, const std::string& what, std::vector<std::string>& findings)
{
    std::string why;
    for (const auto& [name, where] : uses)
        if (std::find(row.uses.begin(), row.uses.end(), name) == row.uses.end())
            why += "\n  " + row.name + " uses " + name + ": " + where;
    for (const std::string& name : row.uses)
        if (!uses.contains(name))
            why += "\n  the map says " + row.name + " uses " + name + ", but nothing in " + what + " does";
    if (!why.empty())
        findings.push_back(At(row.line) + ": the line\n    " + row.text + "\n  should read\n    " + Mended(row, uses) +
                           why);
}

// How the findings of one table name what its rows stand for: "src/core/" + name, "the CMake
// target " + name.
struct Named {
    std::string prefix;
    std::string kind; // what the tree would have to hold for a row: "src/core", "a CMake target"
};

// Every name that `required` says must have a row has one that agrees with the tree, and no row
// names what the tree does not have.
void CheckTable(const Table& table, const std::map<std::string, Uses>& tree, const Named& named,
                const std::function<bool(const Uses&)>& required, std::vector<std::string>& findings)
{
    if (table.line == 0) {
        findings.push_back(std::string(kMapFile) + ": no table begins with \"" + table.title + "\"");
        return;
    }
    std::set<std::string> rows;
    for (const TableRow& row : table.rows) {
        rows.insert(row.name);
        const auto found = tree.find(row.name);
        if (found == tree.end() || !required(found->second))
            findings.push_back(At(row.line) + ": there is no " + named.prefix + row.name + " that " + named.kind +
                               " would show; remove the line\n    " + row.text);
        else
            CheckRow(row, found->second, named.prefix + row.name, findings);
    }
    for (const auto& [name, uses] : tree)
        if (!rows.contains(name) && required(uses))
            findings.push_back(At(table.line) + ": " + named.prefix + name +
                               " has no line in the table that begins here; add, below the lines of what it "
                               "uses,\n    " +
                               Line(name, InTableOrder(uses, table)));
}

void CheckAcyclic(const Table& table, std::vector<std::string>& findings)
{
    std::map<std::string, std::vector<std::string>> edges;
    for (const TableRow& row : table.rows)
        edges[row.name] = row.uses;
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<bool(const std::string&)> visit = [&](const std::string& name) {
        if (state[name] == 2)
            return false;
        path.push_back(name);
        if (state[name] == 1)
            return true;
        state[name] = 1;
        for (const std::string& next : edges[name])
            if (visit(next))
                return true;
        state[name] = 2;
        path.pop_back();
        return false;
    };
    for (const TableRow& row : table.rows)
        if (visit(row.name)) {
            std::string cycle;
            for (auto it = std::find(path.begin(), path.end() - 1, path.back()); it != path.end(); ++it)
                cycle += (cycle.empty() ? "" : " -> ") + *it;
            findings.push_back(At(table.line) + ": the areas use each other in a circle: " + cycle);
            return;
        }
}

std::string ReadMap(const std::filesystem::path& root)
{
    std::ifstream in(root / kMapFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

Table ReadTable(const std::string& map, const std::string& title)
{
    Table table{title, 0, {}};
    std::istringstream in(map);
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (table.line == 0) {
            if (Trimmed(line) == title)
                table.line = number;
            continue;
        }
        if (!line.starts_with('|'))
            break;
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() < 2 || cells[0].starts_with("---"))
            continue;
        TableRow row{Bare(cells[0]), {}, line, number};
        for (const std::string& item : Items(cells[1]))
            row.uses.push_back(Bare(item));
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::vector<std::string> CheckMap(const std::filesystem::path& root)
{
    const std::string map = ReadMap(root);
    if (map.empty())
        return {(root / kMapFile).string() + ": cannot be read"};
    TreeUses tree = ReadTree(root);
    std::vector<std::string> findings = std::move(tree.findings);
    const Table core = ReadTable(map, kCoreTable);
    const auto every = [](const Uses&) { return true; };
    CheckTable(core, tree.core, {"src/core/", "the folder"}, every, findings);
    CheckAcyclic(core, findings);
    const Table shell = ReadTable(map, kShellTable);
    CheckTable(shell, tree.shell, {"src/gui/", "the folder"}, every, findings);
    CheckAcyclic(shell, findings);
    // Only a program that links a library of the core has a row; one that links only another
    // program's library (plottersim on plottersim_lib) comes with it.
    CheckTable(
        ReadTable(map, kProgramTable), tree.programs, {"the CMake target ", "a CMake file of src/gui or tools"},
        [](const Uses& uses) { return !uses.empty(); }, findings);
    return findings;
}

} // namespace vantrel::mapcheck
