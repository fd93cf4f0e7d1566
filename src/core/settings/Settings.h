#pragma once

#include "base/Result.h"
#include "settings/EmbeddedFonts.h"
#include "settings/ImportTools.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// An IPv4 address as `MachineIP` holds it: the four bytes in network order from the lowest byte
// up, so 192.168.1.219 is PackIPv4(192, 168, 1, 219) and reads as -620648256.
constexpr int32_t PackIPv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return static_cast<int32_t>(uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16 | uint32_t{d} << 24);
}

// Before setting.ini is read the record holds this address; reading replaces it with the
// file's value or the default 192.168.1.219.
inline constexpr int32_t kPresetMachineIP = PackIPv4(192, 168, 1, 218);

inline constexpr std::string_view kSettingsFileName = "setting.ini";
inline constexpr std::string_view kLogFileName = "vantrel.log"; // the window's log, beside setting.ini
inline constexpr std::string_view kLatinFontFileName = "fon_en.bin";
inline constexpr std::string_view kChineseFontFileName = "fon_hz.bin";
inline constexpr std::string_view kDefaultDataDirName = "plot/";
inline constexpr std::string_view kProgramName = "vantrel"; // names an installed copy's folders
// The machine's TCP port when the settings name none (the link's own number, link/Protocol.h).
inline constexpr int32_t kDefaultMachinePort = 5737;
// The File menu lists this many files last added or opened, the newest first.
inline constexpr size_t kMaxRecentFiles = 8;

// Where this copy keeps its files, decided once at start (MakePaths). A portable copy, whose
// program folder the user may write, keeps everything beside the program: setting.ini, the log,
// the stroke-font files, the data folder, the page queue and the production record. An installed
// copy (its folder not writable, or the folder the build installs programs to) writes nothing
// there: settings in $XDG_CONFIG_HOME/vantrel/, the data folder, queue and record in
// $XDG_DATA_HOME/vantrel/, the log in $XDG_STATE_HOME/vantrel/ (each with its XDG default under
// HOME), reads the stroke fonts built into it, and reads its own files (test plots, the English
// catalog, the parameter guide) from <prefix>/share/vantrel/ beside its bin folder.
enum class CopyKind { Portable, Installed };

// The kind of copy whose program sits in this folder: installed when it is the folder the build
// installs programs to, or when this user may not write it.
CopyKind CopyKindOf(const std::string& programDir);

// The software settings record. One instance lives for the whole run: filled from setting.ini
// at start-up, changed in memory by the dialogs and menu commands, written back at exit
// (settings/SettingsStore.h holds the keys, their defaults and their order).
//
// Folders always end with "/". The worker threads read the flags and the link settings while
// the user-interface thread may change them, so every integer field is atomic; the strings
// belong to the user-interface thread.
class CSettings {
public:
    std::string DataDir;    // the drop folder of the job runner
    std::string ExeDir;     // the program's own folder
    std::string FontHzPath; // ExeDir + "fon_hz.bin"; empty: the built-in font (an installed copy)
    std::string FontEnPath; // ExeDir + "fon_en.bin"; the same
    CopyKind Copy = CopyKind::Portable;
    std::string ConfigDir; // setting.ini
    std::string DataHome;  // the default data folder, the page queue, the production record
    std::string StateDir;  // the log
    std::string ShareDir;  // what the program only reads: test plots, the English catalog, the guide
    std::atomic<int32_t> ConnectViaNet{0};
    std::atomic<int32_t> AutoStartWork{0};
    std::atomic<int32_t> FirstPageConfirm{0};
    std::atomic<int32_t> AutoDelPlt{0};
    std::atomic<int32_t> DisplayStartAndDir{0};
    std::atomic<int32_t> AutoMoveToLeft{0};
    std::atomic<int32_t> AutoMoveToBottom{0};
    std::atomic<int32_t> DisplaySequence{0};
    std::atomic<int32_t> FindOutline{0};
    std::atomic<int32_t> CutUpAtSA{0};
    std::atomic<int32_t> SharpAngleCompensite{0}; // plotter units
    std::atomic<int32_t> StartEndCompensite{0};   // plotter units
    std::atomic<int32_t> MachineIP{kPresetMachineIP};
    std::atomic<int32_t> PLTFilePageLen{0}; // mm
    std::atomic<int32_t> FCPenNumber{0};
    std::atomic<int32_t> HCPenNumber{0};
    std::atomic<int32_t> YStartPlotPos{0};   // mm
    std::atomic<int32_t> PLTSCALE{0};
    std::atomic<int32_t> XPltExportScale{0}; // per mille
    std::atomic<int32_t> YPltExportScale{0}; // per mille
    // The cut plan (model/CutPath.h CutPlanSettings), saved in a section of its own after "Para".
    std::atomic<int32_t> Order{0};
    std::atomic<int32_t> Grouping{0};
    std::atomic<int32_t> Simplify{0}; // micrometres
    // Saved in sections of their own, after "Para". MachinePort is read with every connection,
    // ResumeOverlap (mm of path) at every resume; the rest belongs to the user-interface thread.
    std::atomic<int32_t> MachinePort{kDefaultMachinePort};
    std::atomic<int32_t> ResumeOverlap{0};
    ImportToolMaps ImportTools = DefaultImportTools();
    std::vector<std::string> RecentFiles; // paths as the file system takes them, the newest first
    // The cutting room, in the section "Room": where its database is (a libpq connection string,
    // URI or service name, never with a password; empty: no room, the station works alone) and
    // this station's name in it (empty: the host's name). Read at start-up.
    std::string RoomConnection;
    std::string RoomStation;

    // Sets ExeDir to the folder of the running program (from /proc/self/exe), decides the kind
    // of copy, and sets the other folders from it. An installed copy's own folders are made
    // (mode 0700) when missing; one that cannot be made is logged, and whatever needs it fails
    // with its own message.
    Result MakePaths();
    // The same for a program folder and a kind given by the caller; a missing final "/" is
    // added.
    void MakePathsIn(std::string_view programDir, CopyKind kind = CopyKind::Portable);

    // Writes each font whose file is missing from the given bytes. An empty resource is not
    // written, and a failed write is not reported: the stroke-font reader then finds no file.
    void WriteFontFiles(const FontResources& fonts = BuiltInFonts()) const;

    // Makes DataDir an existing folder other than the program's own (and an installed copy's
    // own folders), falling back to the "plot" folder in DataHome and creating it when missing.
    // Fails only when that folder cannot be created.
    Result EnsureDataDir();

    // MachinePort as a port number; a value outside 1 to 65535 gives the default.
    uint16_t MachinePortNumber() const;
    // The path goes to the head of RecentFiles, once, and the list keeps kMaxRecentFiles.
    void RememberFile(std::string path);
    // The program's folder or, in an installed copy, one of its own folders, under any spelling:
    // never a data folder, whose files are taken in and deleted.
    bool IsOwnFolder(const std::string& folder) const;

    std::string SettingsFilePath() const { return ConfigDir + std::string(kSettingsFileName); }
    std::string LogFilePath() const { return StateDir + std::string(kLogFileName); }
};

} // namespace vantrel
