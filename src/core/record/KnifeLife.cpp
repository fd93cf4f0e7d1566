/*
 * Keeps the limits as text in one ini section, indexed by tool; loading and saving both clamp to 0
 * up to kMaxKnifeLimit, so no larger number gets through either way.
 */
#include "record/KnifeLife.h"

#include "base/Files.h"
#include "settings/IniText.h"

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

// The same cap as setting.ini's own reader.
constexpr size_t kMaxIniBytes = 1 << 20;

} // namespace

Result LoadKnifeLimits(const std::string& iniPath, KnifeLimits& limits)
{
    limits = {};
    std::string text;
    if (const Result read = ReadWholeFile(iniPath, kMaxIniBytes, text); !read.ok())
        return read.code == kFileMissing ? Result{} : read;
    const IniText ini(text);
    for (size_t tool = 0; tool < kWearingToolCount; ++tool)
        if (const std::optional<std::string> value = ini.Find(kKnifeLifeSection, kKnifeLimitKeys[tool]))
            limits[tool] = std::clamp(ProfileInt(*value), 0, kMaxKnifeLimit);
    return {};
}

Result SaveKnifeLimits(const std::string& iniPath, const KnifeLimits& limits)
{
    std::string old;
    // A missing file counts as empty text, but another read error stops here: a rewrite from empty
    // text would lose the other sections.
    if (Result read = ReadWholeFile(iniPath, kMaxIniBytes, old); !read.ok() && read.code != kFileMissing)
        return read;
    std::vector<IniEntry> entries;
    for (size_t tool = 0; tool < kWearingToolCount; ++tool) {
        // Clamped before the cast, as a double beyond int32_t has no defined conversion; the
        // fraction is dropped, so 1500.9 becomes 1500.
        const auto metres = static_cast<int32_t>(std::clamp(limits[tool], 0.0, double{kMaxKnifeLimit}));
        entries.push_back({std::string(kKnifeLimitKeys[tool]), std::to_string(metres)});
    }
    return WriteFileSafely(iniPath, IniText(old).Rewrite(kKnifeLifeSection, entries));
}

} // namespace vantrel
