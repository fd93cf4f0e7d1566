#include "settings/Settings.h"

#include "base/Log.h"

#include <filesystem>
#include <system_error>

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

// The drop folder's files are imported and deleted, so it must be an existing folder given by
// an absolute path (a relative one would depend on where the program was started) and never
// the program's own folder, under any spelling of its path.
bool IsUsableDataDir(const std::string& dataDir, const std::string& exeDir)
{
    if (dataDir.size() < kMinDataDirLength || !dataDir.starts_with('/') || dataDir == exeDir)
        return false;
    const std::string folder = WithoutFinalSlash(dataDir);
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return false;
    return !fs::equivalent(folder, exeDir, error);
}

void WriteFontIfMissing(std::span<const uint8_t> bytes, const std::string& path)
{
    std::error_code ignored; // a name that cannot be checked is tried; a failed write is logged
    if (!bytes.empty() && !fs::exists(fs::symlink_status(path, ignored)))
        WriteResourceToFile(bytes, path);
}

} // namespace

Result CSettings::MakePaths()
{
    std::error_code error;
    const fs::path exe = fs::read_symlink(kSelfExeLink, error);
    if (error)
        return Result::Failure(std::string("cannot find the program's folder from ") + kSelfExeLink + ": " +
                               error.message());
    MakePathsIn(exe.parent_path().string());
    return {};
}

void CSettings::MakePathsIn(std::string_view programDir)
{
    ExeDir = programDir;
    if (!ExeDir.ends_with('/'))
        ExeDir += '/';
    FontHzPath = ExeDir + std::string(kChineseFontFileName);
    FontEnPath = ExeDir + std::string(kLatinFontFileName);
}

void CSettings::WriteFontFiles(const FontResources& fonts) const
{
    WriteFontIfMissing(fonts.latin, FontEnPath);
    WriteFontIfMissing(fonts.chinese, FontHzPath);
}

Result CSettings::EnsureDataDir()
{
    const std::string plotDir = ExeDir + std::string(kDefaultDataDirName);
    if (DataDir.empty())
        DataDir = plotDir;
    if (IsUsableDataDir(DataDir, ExeDir)) {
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

} // namespace vantrel
