/*
 * Supplies tests with temporary folders, corpus files and environment variables that are put back.
 * TempDir and ScopedVariable undo in their destructors what their constructors did, while the
 * corpus lookup starts from a folder named in the environment.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace vantrel::test {

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in this buffer, so the string must be writable and
    // holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, std::string_view bytes) const
{
    const auto path = m_path / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::filesystem::path SharedDir()
{
    const char* dir = std::getenv("VANTREL_SHARED_DIR");
    if (!dir || !std::filesystem::is_directory(dir))
        return {};
    return dir;
}

std::vector<std::filesystem::path> HpglCorpusFiles()
{
    std::vector<std::filesystem::path> files;
    const auto dir = SharedDir() / "corpus" / "hpgl";
    if (SharedDir().empty() || !std::filesystem::is_directory(dir))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".plt")
            files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : m_name(name)
{
    // The old value is copied, since setenv may invalidate the pointer from getenv. The name is
    // kept as a bare pointer and must outlive the object.
    if (const char* old = std::getenv(name))
        m_old = old;
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable()
{
    if (m_old)
        ::setenv(m_name, m_old->c_str(), 1);
    else
        ::unsetenv(m_name);
}

} // namespace vantrel::test
