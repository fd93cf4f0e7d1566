#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vantrel::test {

// A file system of its own for one test, `bytes` large (a tmpfs), mounted on a folder made for
// it and unmounted with the object, so that a disk that is full can be had and freed again.
// Mounting needs root; Mounted() says whether it worked and Why() why not.
class SmallDisk {
public:
    SmallDisk(std::filesystem::path at, size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::filesystem::path& Path() const { return m_at; }

    // Takes up every byte left with one file; Free removes it.
    void Fill() const;
    void Free() const;

private:
    std::filesystem::path m_at;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace vantrel::test
