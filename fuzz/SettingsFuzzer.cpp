// setting.ini as the program reads it at start-up and writes it back at exit: whatever the file
// holds, the settings read from it survive a save and a second start unchanged, and a save that
// fails leaves the file as it was.
#include "FuzzSupport.h"

#include "settings/IniText.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <fstream>
#include <iterator>
#include <optional>

using namespace vantrel;

namespace {

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Records {
    CSettings settings;
    CSetDisp display;
};

std::optional<std::string> Value(const Records& r, std::string_view key)
{
    return GetSettingByKey(r.settings, r.display, key);
}

// Every text on one line written for our keys reads back as written, whatever else the file holds.
void CheckRewriteReadsBack(std::string_view text)
{
    const IniText ini(text);
    std::vector<IniEntry> entries;
    std::vector<std::string> values;
    for (const std::string_view key : SettingKeyNames()) {
        const std::optional<std::string> found = ini.Find(kSettingsSection, key);
        const bool oneLine = found && found->find_first_of("\r\n") == std::string::npos;
        values.push_back(oneLine ? *found : std::string());
        entries.push_back({std::string(key), ProfileText(values.back())});
    }
    const IniText rewritten(ini.Rewrite(kSettingsSection, entries));
    for (size_t i = 0; i < entries.size(); ++i)
        FUZZ_REQUIRE(rewritten.Find(kSettingsSection, entries[i].key) == values[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckRewriteReadsBack(text);

    const std::string dir = fuzz::ScratchDir().string();
    const std::string path = fuzz::WriteScratchFile(std::string(kSettingsFileName), {data, size});
    Records first;
    FUZZ_REQUIRE(LoadSettings(first.settings, first.display, dir).ok());
    const Result saved = SaveSettings(first.settings, first.display);
    if (!saved.ok()) {
        FUZZ_REQUIRE(!saved.message.empty());
        FUZZ_REQUIRE(FileText(path) == text);
        return 0;
    }
    Records second;
    FUZZ_REQUIRE(LoadSettings(second.settings, second.display, dir).ok());
    for (const std::string_view section : {kSettingsSection, kViewSection})
        for (const std::string_view key : SettingKeyNames(section))
            FUZZ_REQUIRE(Value(first, key) == Value(second, key));
    return 0;
}
