#include "settings/Settings.h"

#include "base/Log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSelfExeLink = "/proc/self/exe";
// The shortest data directory kept: the root of a drive on the system the file format comes
// from ("C:\"); here any absolute folder is at least this long.
constexpr size_t kMinDataDirLength = 3;

std::string WithoutFinalSlash(std::string_view folder)
{
    if (folder.ends_with('/'))
        folder.remove_suffix(1);
    return std::string(folder);
}

std::string WithFinalSlash(std::string folder)
{
    if (!folder.ends_with('/'))
        folder += '/';
    return folder;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return WithFinalSlash(home);
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
        return WithFinalSlash(user->pw_dir);
    return "/";
}

// $variable/vantrel/ when the variable holds an absolute path (the XDG rule: anything else is
// ignored), otherwise HOME/underHome/vantrel/.
std::string XdgFolder(const char* variable, std::string_view underHome)
{
    const char* value = std::getenv(variable);
    const std::string base = value && value[0] == '/' ? WithFinalSlash(value) : HomeFolder() + std::string(underHome);
    return base + std::string(kProgramName) + "/";
}

// Makes every missing folder of the path with mode 0700, as the XDG folders are made.
void MakeOwnFolders(const std::string& folder)
{
    std::string path;
    for (const fs::path& part : fs::path(WithoutFinalSlash(folder))) {
        path = path.empty() || path == "/" ? path + part.string() : path + "/" + part.string();
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            Log(LogLevel::Warning, "cannot make the folder " + path + ": " + std::error_code(errno, std::generic_category()).message());
            return;
        }
    }
}

// The drop folder's files are imported and deleted, so it must be an existing folder given by
// an absolute path (a relative one would depend on where the program was started) and never
// the program's own folder, nor one where the program keeps its own files, under any spelling of
// its path.
bool IsUsableDataDir(const std::string& dataDir, const CSettings& settings)
{
    if (dataDir.size() < kMinDataDirLength || !dataDir.starts_with('/'))
        return false;
    std::error_code error;
    return fs::is_directory(WithoutFinalSlash(dataDir), error) && !settings.IsOwnFolder(dataDir);
}

void WriteFontIfMissing(std::span<const uint8_t> bytes, const std::string& path)
{
    std::error_code ignored; // a name that cannot be checked is tried; a failed write is logged
    if (!bytes.empty() && !path.empty() && !fs::exists(fs::symlink_status(path, ignored)))
        WriteResourceToFile(bytes, path);
}

} // namespace

CopyKind CopyKindOf(const std::string& programDir)
{
    std::error_code error;
    if (fs::equivalent(WithoutFinalSlash(programDir), VANTREL_INSTALL_BINDIR, error))
        return CopyKind::Installed;
    return ::access(programDir.c_str(), W_OK) == 0 ? CopyKind::Portable : CopyKind::Installed;
}

Result CSettings::MakePaths()
{
    std::error_code error;
    const fs::path exe = fs::read_symlink(kSelfExeLink, error);
    if (error)
        return Result::Failure(std::string("cannot find the program's folder from ") + kSelfExeLink + ": " +
                               error.message());
    const std::string folder = exe.parent_path().string();
    MakePathsIn(folder, CopyKindOf(folder));
    return {};
}

void CSettings::MakePathsIn(std::string_view programDir, CopyKind kind)
{
    ExeDir = WithFinalSlash(std::string(programDir));
    Copy = kind;
    if (kind == CopyKind::Portable) {
        FontHzPath = ExeDir + std::string(kChineseFontFileName);
        FontEnPath = ExeDir + std::string(kLatinFontFileName);
        ConfigDir = DataHome = StateDir = ShareDir = ExeDir;
        return;
    }
    FontHzPath.clear();
    FontEnPath.clear();
    ConfigDir = XdgFolder("XDG_CONFIG_HOME", ".config/");
    DataHome = XdgFolder("XDG_DATA_HOME", ".local/share/");
    StateDir = XdgFolder("XDG_STATE_HOME", ".local/state/");
    ShareDir = WithFinalSlash((fs::path(ExeDir) / VANTREL_SHARE_FROM_BIN).lexically_normal().string());
    for (const std::string* folder : {&ConfigDir, &DataHome, &StateDir})
        MakeOwnFolders(*folder);
}

void CSettings::WriteFontFiles(const FontResources& fonts) const
{
    WriteFontIfMissing(fonts.latin, FontEnPath);
    WriteFontIfMissing(fonts.chinese, FontHzPath);
}

bool CSettings::IsOwnFolder(const std::string& folder) const
{
    std::error_code error;
    for (const std::string* own : {&ExeDir, &ConfigDir, &DataHome, &StateDir})
        if (!own->empty() && (WithFinalSlash(folder) == *own || fs::equivalent(WithoutFinalSlash(folder), *own, error)))
            return true;
    return false;
}

Result CSettings::EnsureDataDir()
{
    const std::string plotDir = DataHome + std::string(kDefaultDataDirName);
    if (DataDir.empty())
        DataDir = plotDir;
    if (IsUsableDataDir(DataDir, *this)) {
        if (!DataDir.ends_with('/'))
            DataDir += '/';
        return {};
    }

    if (DataDir != plotDir)
        Log(LogLevel::Info, "DataDir " + DataDir + " is missing, too short or the program's own folder; " + plotDir +
                                " is used instead");
    DataDir = plotDir;
    const std::string folder = WithoutFinalSlash(plotDir);
    std::error_code error;
    if (fs::is_directory(folder, error))
        return {};
    if (fs::exists(fs::symlink_status(folder, error)))
        return Result::Failure("the data folder " + folder + " exists but is not a folder");
    if (!fs::create_directory(folder, error) && error)
        return Result::Failure("cannot create the data folder " + folder + ": " + error.message());
    return {};
}

uint16_t CSettings::MachinePortNumber() const
{
    const int32_t port = MachinePort;
    return port >= 1 && port <= UINT16_MAX ? static_cast<uint16_t>(port) : static_cast<uint16_t>(kDefaultMachinePort);
}

void CSettings::RememberFile(std::string path)
{
    std::erase(RecentFiles, path);
    RecentFiles.insert(RecentFiles.begin(), std::move(path));
    if (RecentFiles.size() > kMaxRecentFiles)
        RecentFiles.resize(kMaxRecentFiles);
}

} // namespace vantrel
