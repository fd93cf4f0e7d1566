#pragma once

#include "record/Recorder.h"
#include "base/Result.h"

#include <string>
#include <string_view>

// The knife-life limits: a section of setting.ini of their own, after "Para", so that "Para" keeps
// its keys and their order. Each limit is whole metres of the tool's travel since its blade (or
// pen) was changed; 0, the default, means no reminder.
//
//   [KnifeLife]
//   PenLimit=0
//   HalfCutLimit=0
//   FullCutLimit=0
namespace vantrel {

inline constexpr std::string_view kKnifeLifeSection = "KnifeLife";
inline constexpr std::array<std::string_view, kWearingToolCount> kKnifeLimitKeys = {"PenLimit", "HalfCutLimit",
                                                                                   "FullCutLimit"};
// A limit above this (a thousand kilometres) is taken as this.
inline constexpr int32_t kMaxKnifeLimit = 1000000;

// Missing keys, a missing file and values below 0 give 0; a file that cannot be read is an error.
Result LoadKnifeLimits(const std::string& iniPath, KnifeLimits& limits);
// Rewrites the section at once, keeping every other line of the file.
Result SaveKnifeLimits(const std::string& iniPath, const KnifeLimits& limits);

} // namespace vantrel
