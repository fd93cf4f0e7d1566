#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

// The two stroke fonts as bytes (their layout is documented beside the stroke-font reader).
struct FontResources {
    std::span<const uint8_t> latin;   // written to fon_en.bin
    std::span<const uint8_t> chinese; // written to fon_hz.bin
};

// The fonts compiled into the program from resources/fonts.
FontResources BuiltInFonts();

// Writes the bytes to a new file at `path`, replacing any file there; true only if every byte
// was written. The file appears whole or not at all.
bool WriteResourceToFile(std::span<const uint8_t> bytes, const std::string& path);

} // namespace vantrel
