/*
 * Converts the two settings records to the text of setting.ini and back, and reads or sets one
 * setting by its key name. A table of keys drives loading, saving, defaults and access by name;
 * the import tools and the recent files sit outside it and have their own conversions. Loading
 * settles the folders first, because the file's path is built from them, then parses the text once
 * and fills the records from it. Saving reads the file again, carries its text through one rewrite
 * per section and writes the result in one go. There is no lock here, so callers must keep to the
 * thread rules of the records.
 */
#include "settings/SettingsStore.h"

#include "base/Files.h"
#include "settings/IniText.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>
#include <variant>

namespace vantrel {

namespace {

using SettingsInt = std::atomic<int32_t> CSettings::*;
using SettingsText = std::string CSettings::*;
using DisplayInt = int32_t CSetDisp::*;
using DisplayAtomicInt = std::atomic<int32_t> CSetDisp::*;

// The values a setting takes by name, as its editing dialog accepts them; the file is read as it
// stands.
struct SettingRange {
    // A key that names no range takes the whole int32 range. Text keys carry these limits too, but
    // they are not looked at for them.
    int32_t low = std::numeric_limits<int32_t>::min();
    int32_t high = std::numeric_limits<int32_t>::max();
};

constexpr SettingRange kSwitch{0, 1};
constexpr SettingRange kColour{0, 0xFFFFFF};
constexpr SettingRange kAnyNumber{};

// One row of the table: the key's name in the file and the record member it stands for. The
// variant has an alternative for each kind of member, because one record keeps its integers atomic
// and the other has both plain and atomic ones. A field of another type needs a new alternative
// here and a branch in the code that visits it.
struct SettingKey {
    std::string_view name;
    std::variant<SettingsInt, SettingsText, DisplayInt, DisplayAtomicInt> field;
    int32_t defaultValue = 0; // the text key defaults to the empty text
    SettingRange range{};
    std::string_view section = kSettingsSection;
};

// Every saved setting, in the order it is written. Reading, writing and setting by name all
// go through this table.
constexpr SettingKey kKeys[] = {
    {"BGColor", &CSetDisp::BGColor, RgbColor(0, 0, 0), kColour},
    {"FRColor", &CSetDisp::FRColor, RgbColor(0, 240, 0), kColour},
    {"PenColor", &CSetDisp::PenColor, RgbColor(0, 0, 255), kColour},
    {"FcColor", &CSetDisp::FcColor, RgbColor(255, 0, 0), kColour},
    {"HcColor", &CSetDisp::HcColor, RgbColor(255, 255, 0), kColour},
    {"DispSizeX", &CSetDisp::DispSizeX, 1200, {500, 10000}},
    {"DispSizeY", &CSetDisp::DispSizeY, 900, {500, 10000}},
    {"Language", &CSetDisp::Language, 0, kSwitch},
    {"SharpAngleCompensite", &CSettings::SharpAngleCompensite, 20, {0, 80}},
    {"StartEndCompensite", &CSettings::StartEndCompensite, 20, {0, 80}},
    {"AutoDelPlt", &CSettings::AutoDelPlt, 0, kSwitch},
    {"AutoStartWork", &CSettings::AutoStartWork, 0, kSwitch},
    {"FirstPageConfirm", &CSettings::FirstPageConfirm, 0, kSwitch},
    {"DataDir", &CSettings::DataDir},
    {"PLTSCALE", &CSettings::PLTSCALE, 1000, {900, 1100}},
    {"PLTFilePageLen", &CSettings::PLTFilePageLen, 0, {0, 3000}},
    {"FCPenNumber", &CSettings::FCPenNumber, 4, {0, 9}},
    {"HCPenNumber", &CSettings::HCPenNumber, 9, {0, 9}},
    {"DisplayStartAndDir", &CSettings::DisplayStartAndDir, 1, kSwitch},
    {"DisplaySequence", &CSettings::DisplaySequence, 1, kSwitch},
    {"AutoMoveToLeft", &CSettings::AutoMoveToLeft, 1, kSwitch},
    {"AutoMoveToBottom", &CSettings::AutoMoveToBottom, 1, kSwitch},
    {"YStartPlotPos", &CSettings::YStartPlotPos, 40, {0, 200}},
    {"XPltExportScale", &CSettings::XPltExportScale, 1000, {100, 10000}},
    {"YPltExportScale", &CSettings::YPltExportScale, 1000, {100, 10000}},
    {"MachineIP", &CSettings::MachineIP, PackIPv4(192, 168, 1, 219), kAnyNumber},
    {"ConnectViaNet", &CSettings::ConnectViaNet, 0, kSwitch},
    {"FindOutline", &CSettings::FindOutline, 0, kSwitch},
    {"CutUpAtSA", &CSettings::CutUpAtSA, 0, kSwitch},
    {"ShowPlacement", &CSetDisp::ShowPlacement, 0, kSwitch, kViewSection},
    {"ShowKnifePath", &CSetDisp::ShowKnifePath, 0, kSwitch, kViewSection},
    {"ShowEstimate", &CSetDisp::ShowEstimate, 0, kSwitch, kViewSection},
    {"ShowProgress", &CSetDisp::ShowProgress, 0, kSwitch, kViewSection},
    {"ExplainMessages", &CSetDisp::ExplainMessages, 0, kSwitch, kViewSection},
    {"ShowPageState", &CSetDisp::ShowPageState, 1, kSwitch, kViewSection},
    {"FollowWork", &CSetDisp::FollowWork, 1, kSwitch, kViewSection},
    {"MachinePort", &CSettings::MachinePort, kDefaultMachinePort, {1, 65535}, kLinkSection},
    {"ResumeOverlap", &CSettings::ResumeOverlap, 2, {0, 100}, kResumeSection},
    {"Order", &CSettings::Order, 0, kSwitch, kCutPlanSection},
    {"Grouping", &CSettings::Grouping, 0, {0, 2}, kCutPlanSection},
    {"Simplify", &CSettings::Simplify, 0, {0, kMostSimplify}, kCutPlanSection},
    {"Connection", &CSettings::RoomConnection, 0, {}, kRoomSection},
    {"Station", &CSettings::RoomStation, 0, {}, kRoomSection},
};

// The sections SaveSettings fills from the table, in the order it rewrites them. A section used in
// the table but left out here would be loaded and never saved.
constexpr std::string_view kSections[] = {kSettingsSection, kViewSection, kLinkSection, kResumeSection,
                                          kCutPlanSection, kRoomSection};

// Must match the name in the table: it is by this name that the parser and the error text allow
// the form a.b.c.d.
constexpr std::string_view kMachineIPKey = "MachineIP";

// The keys of the section "ImportTools" (settings/ImportTools.h), in the order written.
constexpr std::string_view kImportToolKeys[] = {kDxfLayerToolsKey, kDxfOtherLayerToolKey, kSvgColorToolsKey,
                                                kSvgOtherColorToolKey};
// setting.ini is a few hundred bytes; anything far larger is not ours to load into memory.
constexpr size_t kMaxSettingsFileBytes = 1 << 20;

// The reference and const are stripped first because callers pass decltype of a lambda parameter,
// which is a reference and, when reading, a const one.
template <class Field>
constexpr bool kIsText = std::is_same_v<std::remove_cvref_t<Field>, std::string>;

// These four overloads let one call serve every row: both records are passed, and the class of the
// member pointer picks the one that is used. The const pair serves callers that hold the records
// as const, such as ValueText.
template <class Field>
Field& FieldIn(CSettings& s, CSetDisp&, Field CSettings::*member) { return s.*member; }
template <class Field>
Field& FieldIn(CSettings&, CSetDisp& d, Field CSetDisp::*member) { return d.*member; }
template <class Field>
const Field& FieldIn(const CSettings& s, const CSetDisp&, Field CSettings::*member) { return s.*member; }
template <class Field>
const Field& FieldIn(const CSettings&, const CSetDisp& d, Field CSetDisp::*member) { return d.*member; }

// Calls `use` with the record field that `key` names: a std::string, an int32_t or an atomic.
template <class Settings, class Display, class Use>
void WithField(const SettingKey& key, Settings& s, Display& d, Use&& use)
{
    // The lambda is compiled for every alternative of the variant, so `use` must be valid for text
    // and for integers alike. That is why its callers branch with if constexpr and not with a
    // plain if.
    std::visit([&](auto member) { use(FieldIn(s, d, member)); }, key.field);
}

// The search goes by name alone and ignores the section, so a name must be unique over the whole
// table; with a duplicate, the first row would answer for both. The match is exact, including
// case.
const SettingKey* FindKey(std::string_view name)
{
    const auto it = std::find_if(std::begin(kKeys), std::end(kKeys),
                                 [&](const SettingKey& k) { return k.name == name; });
    return it == std::end(kKeys) ? nullptr : it;
}

std::string ValueText(const SettingKey& key, const CSettings& s, const CSetDisp& d)
{
    std::string text;
    WithField(key, s, d, [&](const auto& field) {
        // The cast in the number branch reads an atomic through its conversion and leaves a plain
        // int32_t as it is, so one line serves both.
        if constexpr (kIsText<decltype(field)>)
            text = field;
        else
            text = std::to_string(static_cast<int32_t>(field));
    });
    return text;
}

// A key missing from the file, or present with an empty value, gives the default; any other
// value is read as the Windows profile reader reads it.
void ReadKey(const SettingKey& key, const IniText& ini, CSettings& s, CSetDisp& d)
{
    const std::optional<std::string> raw = ini.Find(key.section, key.name);
    WithField(key, s, d, [&](auto& field) {
        if constexpr (kIsText<decltype(field)>)
            field = raw.value_or(std::string());
        else
            field = raw && !raw->empty() ? ProfileInt(*raw) : key.defaultValue;
    });
}

// Every field in the table is assigned, from the file or from its default, so no earlier value
// lasts through a load. The fields change one after another, and another thread may see some new
// and some still old.
void ReadAllKeys(const IniText& ini, CSettings& s, CSetDisp& d)
{
    for (const SettingKey& key : kKeys)
        ReadKey(key, ini, s, d);
}

// The file holds one key=value per line, so a break inside a value would cut it short and turn the
// rest into a line of its own.
bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::optional<int32_t> ParseWholeNumber(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text. "12mm" stops at the "m" and is refused, as are an
    // empty text, a leading space or plus sign, and 2147483648, which is one past the int32
    // maximum.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "a.b.c.d", each part a decimal byte.
std::optional<int32_t> ParseIPv4(std::string_view text)
{
    uint8_t bytes[4] = {};
    // Exactly three dots are needed, so the loop below finds four parts and no text is left over
    // after the last.
    if (std::count(text.begin(), text.end(), '.') != std::size(bytes) - 1)
        return std::nullopt;
    for (uint8_t& byte : bytes) {
        const std::string_view part = text.substr(0, text.find('.'));
        // Parsing straight into a byte makes 256 an overflow error, so no separate range check is
        // needed. A leading zero does not mean octal: "010" is 10.
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), byte);
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        text.remove_prefix(std::min(part.size() + 1, text.size()));
    }
    return PackIPv4(bytes[0], bytes[1], bytes[2], bytes[3]);
}

constexpr const char* kNumberExpected = "a whole number in the int32 range";
constexpr const char* kAddressExpected = "a whole number in the int32 range or an address a.b.c.d";

std::optional<int32_t> ParseSettingNumber(const SettingKey& key, std::string_view value)
{
    const std::optional<int32_t> number = ParseWholeNumber(value);
    return !number && key.name == kMachineIPKey ? ParseIPv4(value) : number;
}

Result BadValue(const SettingKey& key, std::string_view value, const char* expected)
{
    return Result::Failure("bad value \"" + std::string(value) + "\" for " + std::string(key.name) +
                           ": expected " + expected);
}

// No file is no failure: every key then has its default.
Result ReadSettingsFile(const std::string& path, std::string& text)
{
    const Result read = ReadWholeFile(path, kMaxSettingsFileBytes, text);
    // Only the code for a missing file becomes success. Other failures pass through, so that
    // LoadSettings can report them and SaveSettings can stop before it replaces a file it could
    // not read.
    return read.code == kFileMissing ? Result{} : read;
}

std::string ImportToolText(const ImportToolMaps& tools, std::string_view key)
{
    if (key == kDxfLayerToolsKey)
        return LayerToolsText(tools.dxfLayers);
    if (key == kDxfOtherLayerToolKey)
        return std::to_string(tools.dxfOtherLayers);
    if (key == kSvgColorToolsKey)
        return ColorToolsText(tools.svgColors);
    // The last key is not tested for, so any other name would end here as well. Callers must pass
    // a key from kImportToolKeys.
    return std::to_string(tools.svgOtherColors);
}

// Sets one import-tool key from its text; false, with the reason, when the text is not a value.
bool SetImportTool(ImportToolMaps& tools, std::string_view key, std::string_view value, std::string& error)
{
    if (key == kDxfLayerToolsKey) {
        // The text is parsed in full before the map is replaced, so a bad value leaves the earlier
        // map as it was. ReadImportTools relies on this to keep its defaults.
        auto layers = ParseLayerTools(value, error);
        if (layers)
            tools.dxfLayers = std::move(*layers);
        return layers.has_value();
    }
    if (key == kSvgColorToolsKey) {
        auto colors = ParseColorTools(value, error);
        if (colors)
            tools.svgColors = std::move(*colors);
        return colors.has_value();
    }
    const std::optional<int32_t> tool = ParseWholeNumber(value);
    // The order matters: the number may be looked at only once it is known to be there.
    if (!tool || !IsTool(*tool)) {
        error = "expected the tool 1, 2 or 4";
        return false;
    }
    (key == kDxfOtherLayerToolKey ? tools.dxfOtherLayers : tools.svgOtherColors) = *tool;
    return true;
}

const std::string_view* FindImportToolKey(std::string_view name)
{
    const auto it = std::find_if(std::begin(kImportToolKeys), std::end(kImportToolKeys),
                                 [&](std::string_view k) { return k == name; });
    return it == std::end(kImportToolKeys) ? nullptr : it;
}

// A missing key, or one whose value does not read, keeps the default.
void ReadImportTools(const IniText& ini, ImportToolMaps& tools)
{
    // The defaults go in first and each key that reads well replaces its own part, so one bad key
    // does not affect the other three.
    tools = DefaultImportTools();
    for (const std::string_view key : kImportToolKeys) {
        std::string ignored;
        if (const std::optional<std::string> raw = ini.Find(kImportToolsSection, key))
            SetImportTool(tools, key, *raw, ignored);
    }
}

// Indexes count from 0 and key names from 1: index 0, the newest file, is "File1".
std::string RecentFileKey(size_t index)
{
    return "File" + std::to_string(index + 1);
}

// Empty and missing keys are passed over.
std::vector<std::string> ReadRecentFiles(const IniText& ini)
{
    // Gaps close up on reading: with File1 and File3 set and File2 empty, the list has two
    // entries, which the next save writes as File1 and File2.
    std::vector<std::string> files;
    for (size_t i = 0; i < kMaxRecentFiles; ++i)
        if (std::optional<std::string> path = ini.Find(kRecentFilesSection, RecentFileKey(i)); path && !path->empty())
            files.push_back(std::move(*path));
    return files;
}

// Every key is written, the unused ones empty, so that a shorter list leaves no older entry
// behind. A path that holds a line break cannot be written and is left out.
std::vector<IniEntry> RecentFileEntries(const std::vector<std::string>& files)
{
    std::vector<IniEntry> entries;
    // Counts the keys used, not the paths seen, so a path left out makes no gap. Of three paths
    // whose second holds a line break, the first and third become File1 and File2, and File3 to
    // File8 are written empty.
    size_t next = 0;
    for (const std::string& path : files)
        if (next < kMaxRecentFiles && !HasLineBreak(path))
            entries.push_back({RecentFileKey(next++), ProfileText(path)});
    while (next < kMaxRecentFiles)
        entries.push_back({RecentFileKey(next++), std::string()});
    return entries;
}

} // namespace

void SetDefaults(CSettings& settings, CSetDisp& display)
{
    // The keys go through the same code as a real file, which keeps the table the one place for
    // their defaults. The import tools and the recent files are not in the table and are reset
    // separately; the program's folders stay as they are.
    ReadAllKeys(IniText(""), settings, display);
    settings.ImportTools = DefaultImportTools();
    settings.RecentFiles.clear();
}

Result LoadSettings(CSettings& settings, CSetDisp& display,
                            std::optional<std::string_view> programDir)
{
    Result paths;
    if (programDir)
        settings.MakePathsIn(*programDir);
    else
        paths = settings.MakePaths();
    // Without the folders there is no path to read from, but the records are still filled, so a
    // caller that carries on after the error has usable values.
    if (!paths.ok()) {
        SetDefaults(settings, display);
        return paths;
    }
    // Has to come after the paths are set, since they say where the font files belong.
    settings.WriteFontFiles();

    std::string text;
    // A read error does not end the load here. It is held back and returned last, after every key,
    // tool and recent file has been given a value.
    const Result read = ReadSettingsFile(settings.SettingsFilePath(), text);
    const IniText ini(text);
    ReadAllKeys(ini, settings, display);
    ReadImportTools(ini, settings.ImportTools);
    settings.RecentFiles = ReadRecentFiles(ini);
    return read;
}

Result SaveSettings(const CSettings& settings, const CSetDisp& display)
{
    const std::string path = settings.SettingsFilePath();
    // Tested before the file is read or written, so a refusal leaves it untouched.
    if (HasLineBreak(settings.DataDir))
        return Result::Failure("not saved to " + path + ": DataDir holds a line break");
    std::string old;
    // The file is read afresh because it may hold sections and keys the records know nothing of.
    // If it cannot be read the save stops, as writing without that text would lose them.
    if (Result read = ReadSettingsFile(path, old); !read.ok())
        return Result::Failure("not saved, the old file is kept: " + read.message);

    std::string text = std::move(old);
    for (const std::string_view section : kSections) {
        std::vector<IniEntry> entries;
        // Becomes true when some key of the section has a value; only the room's section depends
        // on it. If that section is already in the file it is rewritten even when both values are
        // empty, so that cleared values replace the old ones.
        bool set = false;
        for (const SettingKey& key : kKeys)
            if (key.section == section) {
                entries.push_back({std::string(key.name), ProfileText(ValueText(key, settings, display))});
                set = set || !entries.back().value.empty();
            }
        // A station that works alone keeps a file without the room's section.
        if (section == kRoomSection && !set && !IniText(text).HasSection(section))
            continue;
        // Each pass parses the result of the one before, so the rewrites add up in `text` while
        // the file on disk stays unchanged until the single write at the end.
        text = IniText(text).Rewrite(section, entries);
    }
    std::vector<IniEntry> tools;
    for (const std::string_view key : kImportToolKeys)
        tools.push_back({std::string(key), ProfileText(ImportToolText(settings.ImportTools, key))});
    text = IniText(text).Rewrite(kImportToolsSection, tools);
    return WriteFileSafely(path, IniText(text).Rewrite(kRecentFilesSection, RecentFileEntries(settings.RecentFiles)));
}

void CopySettings(const CSettings& from, CSettings& to)
{
    for (const SettingKey& key : kKeys) {
        std::visit(
            [&](auto member) {
                // An atomic cannot be copied from another atomic, so its value is loaded and then
                // stored. Members of the display record match neither branch and are passed over.
                // Each field is copied by itself, so the result need not show one single moment if
                // another thread is changing settings, and the strings must not change during the
                // copy.
                if constexpr (std::is_same_v<decltype(member), SettingsInt>)
                    to.*member = (from.*member).load();
                else if constexpr (std::is_same_v<decltype(member), SettingsText>)
                    to.*member = from.*member;
            },
            key.field);
    }
    // The folders and the kind of copy are worked out at start and have no row in the table, so
    // they are copied by hand; a new one has to be added here.
    to.ExeDir = from.ExeDir;
    to.FontHzPath = from.FontHzPath;
    to.FontEnPath = from.FontEnPath;
    to.Copy = from.Copy;
    to.ConfigDir = from.ConfigDir;
    to.DataHome = from.DataHome;
    to.StateDir = from.StateDir;
    to.ShareDir = from.ShareDir;
}

std::vector<std::string_view> SettingKeyNames(std::string_view section)
{
    // The views point at the constant key names, so they stay valid after the call. A section with
    // no fixed keys in either list, such as the recent files, gives an empty result.
    std::vector<std::string_view> names;
    for (const SettingKey& key : kKeys)
        if (key.section == section)
            names.push_back(key.name);
    if (section == kImportToolsSection)
        names.assign(std::begin(kImportToolKeys), std::end(kImportToolKeys));
    return names;
}

Result SetSettingByKey(CSettings& settings, CSetDisp& display, std::string_view name,
                               std::string_view value)
{
    // The import tools are looked up first, as they have their own parser and no row in the table.
    // Either way only the record in memory changes; the file follows with the next SaveSettings.
    if (const std::string_view* toolKey = FindImportToolKey(name)) {
        std::string error;
        if (HasLineBreak(value) || !SetImportTool(settings.ImportTools, *toolKey, value, error))
            return Result::Failure("bad value \"" + std::string(value) + "\" for " + std::string(*toolKey) + ": " + error);
        return {};
    }
    const SettingKey* key = FindKey(name);
    if (!key)
        return Result::Failure("unknown setting \"" + std::string(name) + "\"");
    // Starts as success and is replaced only by a branch that refuses the value, and such a branch
    // leaves the field as it was.
    Result result;
    WithField(*key, settings, display, [&](auto& field) {
        if constexpr (kIsText<decltype(field)>) {
            if (HasLineBreak(value))
                result = BadValue(*key, value, "text on one line");
            else
                field = value;
        } else if (const std::optional<int32_t> number = ParseSettingNumber(*key, value)) {
            // Both limits are allowed values. For PLTSCALE, 1100 is stored, while 1200 gives
            // "PLTSCALE takes 900 to 1100, not 1200".
            if (*number < key->range.low || *number > key->range.high)
                result = Result::Failure(std::string(key->name) + " takes " + std::to_string(key->range.low) + " to " +
                                         std::to_string(key->range.high) + ", not " + std::string(value));
            else
                field = *number;
        } else {
            result = BadValue(*key, value, key->name == kMachineIPKey ? kAddressExpected : kNumberExpected);
        }
    });
    return result;
}

std::optional<std::string> GetSettingByKey(const CSettings& settings, const CSetDisp& display,
                                           std::string_view name)
{
    if (const std::string_view* toolKey = FindImportToolKey(name))
        return ImportToolText(settings.ImportTools, *toolKey);
    const SettingKey* key = FindKey(name);
    if (!key)
        return std::nullopt;
    // MachineIP comes back as its signed number, not as a.b.c.d; SetSettingByKey accepts that form
    // again.
    return ValueText(*key, settings, display);
}

} // namespace vantrel
