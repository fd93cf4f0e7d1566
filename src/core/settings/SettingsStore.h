#pragma once

#include "base/Result.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// setting.ini: the saved fields of CSettings and CSetDisp as key=value lines in the section
// "Para", integers as signed decimal, "DataDir" as its raw text; the view menu's choices in the
// section "View", the TCP port in "Link", the resume's overlap in "Resume", the cut plan's in
// "CutPlan", the import tools (settings/ImportTools.h) in "ImportTools", the recent files in
// "RecentFiles" and the cutting room in "Room". The file is read once at start-up and written once
// at exit; in between the records are the truth.
namespace vantrel {

inline constexpr std::string_view kSettingsSection = "Para";
// The view menu's choices, which the "Para" section does not name: after it, in the same file.
inline constexpr std::string_view kViewSection = "View";
// The machine link's settings that "Para" does not name: the TCP port.
inline constexpr std::string_view kLinkSection = "Link";
// The File menu's recent files, "File1" (the newest) to "File8", each a path as it stands.
inline constexpr std::string_view kRecentFilesSection = "RecentFiles";
// How a page that stopped part way is resumed: "ResumeOverlap", the mm of path cut again before
// the place it certainly came to.
inline constexpr std::string_view kResumeSection = "Resume";
// The cut plan's settings (model/CutPath.h CutPlanSettings); the largest simplification
// tolerance, micrometres.
inline constexpr std::string_view kCutPlanSection = "CutPlan";
inline constexpr int32_t kMostSimplify = 1000;
// The cutting room (CSettings::RoomConnection and RoomStation).
inline constexpr std::string_view kRoomSection = "Room";

// Start-up: sets the program's paths (from `programDir`, a portable copy's folder, else from the
// running program), writes missing font files, then reads every key from setting.ini in
// ConfigDir (beside a portable program). A
// missing file or key gives the default without complaint; a file that exists but cannot be
// read gives every default and an error.
Result LoadSettings(CSettings& settings, CSetDisp& display,
                            std::optional<std::string_view> programDir = std::nullopt);

// Exit: writes every key, in the fixed order, to setting.ini beside the program. Other sections
// and unknown keys already in the file are kept (after our keys, in their own order), as the
// Windows profile functions keep them. The file is replaced whole or not at all: a failure
// leaves the old file and is reported.
Result SaveSettings(const CSettings& settings, const CSetDisp& display);

// Every saved setting at its default, as with no setting.ini at all.
void SetDefaults(CSettings& settings, CSetDisp& display);

// Every saved field of `from` and its program paths into `to`, for a thread that works on a copy.
void CopySettings(const CSettings& from, CSettings& to);

// The saved keys of a section in the order they are written.
std::vector<std::string_view> SettingKeyNames(std::string_view section = kSettingsSection);

// Sets one saved setting by its exact key name from text: a whole decimal number in the int32
// range, for "MachineIP" also an address "a.b.c.d", for "DataDir" any text on one line.
Result SetSettingByKey(CSettings& settings, CSetDisp& display, std::string_view key,
                               std::string_view value);

// The text a saved setting is written as; nullopt for an unknown key.
std::optional<std::string> GetSettingByKey(const CSettings& settings, const CSetDisp& display,
                                           std::string_view key);

} // namespace vantrel
