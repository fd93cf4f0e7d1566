#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

// A folder of its own for one test, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes bytes to a file in the folder and returns its full path.
    std::string Write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

// The shared folder beside the repository (real plot files from public projects live in
// corpus/hpgl there); empty when it is not present.
std::filesystem::path SharedDir();
std::vector<std::filesystem::path> HpglCorpusFiles();

} // namespace vantrel::test
