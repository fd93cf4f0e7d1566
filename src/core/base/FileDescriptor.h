/*
 * Ties a descriptor's lifetime to an object that can be moved but not copied, so two objects never
 * close the same one. A move leaves -1 in the source, which the destructor skips.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace vantrel {

// Owns an open file descriptor and closes it when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        // Without this test a self-move would close the descriptor it is meant to keep.
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace vantrel
