/*
 * Gives a test a tmpfs of limited size that it can fill up and empty again. The constructor mounts
 * it and keeps either the success or the reason for the failure; Fill and Free work on one filler
 * file in it.
 */
#include "SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace vantrel::test {

namespace {

constexpr const char* kFillerName = ".filler";

} // namespace

SmallDisk::SmallDisk(std::filesystem::path at, size_t bytes) : m_at(std::move(at))
{
    std::error_code error;
    std::filesystem::create_directories(m_at, error);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", m_at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        m_mounted = true;
    else
        m_why = "no small file system of the test's own can be mounted here: " + std::string(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    // A detached unmount succeeds even while a file there is still open.
    if (m_mounted)
        ::umount2(m_at.c_str(), MNT_DETACH);
}

void SmallDisk::Fill() const
{
    const int fd = ::open((m_at / kFillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::vector<char> block(4096, 'f');
    // Whole blocks go quickly until a write fails; single bytes then use up the rest.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // what is left below a block
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::Free() const
{
    std::error_code error;
    std::filesystem::remove(m_at / kFillerName, error);
}

} // namespace vantrel::test
