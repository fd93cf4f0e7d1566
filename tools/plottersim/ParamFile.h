#pragma once

#include "link/MachinePara.h"

#include <array>
#include <filesystem>
#include <string>

// The simulated machine keeps its parameter block in a file: the 60 bytes exactly as they travel.
namespace vantrel::sim {

using ParaBytes = std::array<uint8_t, kParaWireSize>;

// A machine fresh from the factory: 40 pulses per mm, exact one-metre output, a 2500 x 1600 mm
// table, no knife offsets, no squareness correction, speeds and pressures mid-range.
MachinePara DefaultMachinePara();

// Reads the block; a missing file is created with the defaults. False, with the reason, when the
// file cannot be read or written or is not 60 bytes long.
bool LoadOrCreateParams(const std::filesystem::path& file, ParaBytes& out, std::string& error);

// Replaces the file's content in one step (written beside it, then renamed).
bool SaveParams(const std::filesystem::path& file, const ParaBytes& bytes, std::string& error);

} // namespace vantrel::sim
