/*
 * Hands out the two stroke fonts linked into the program as views of their bytes, and saves such
 * bytes to disk whole through WriteFileSafely.
 */
#include "settings/EmbeddedFonts.h"

#include "base/Files.h"
#include "base/Log.h"

#include <string_view>

namespace vantrel {

// Defined in the sources generated at build time from resources/fonts/fon_en.bin and
// resources/fonts/fon_hz.bin.
std::span<const uint8_t> LatinFontResource();
std::span<const uint8_t> ChineseFontResource();

FontResources BuiltInFonts()
{
    return {LatinFontResource(), ChineseFontResource()};
}

bool WriteResourceToFile(std::span<const uint8_t> bytes, const std::string& path)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Result written = WriteFileSafely(path, text);
    // The caller gets only a bool, so the reason for a failure is kept in the log alone.
    if (!written.ok())
        Log(LogLevel::Warning, "stroke font not written: " + written.message);
    return written.ok();
}

} // namespace vantrel
