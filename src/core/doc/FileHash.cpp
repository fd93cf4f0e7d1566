/*
 * Computes SHA-256 digests with Nettle and returns them as hex text. A path is opened and its
 * descriptor read in blocks, while bytes in memory are fed in one call; both end in DigestHex.
 * Failure to open or read gives an empty string.
 */
#include "doc/FileHash.h"

#include "base/FileDescriptor.h"

#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr size_t kReadBlock = 1 << 16;

std::string DigestHex(sha256_ctx& context)
{
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest;
    sha256_digest(&context, digest.size(), digest.data());
    constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest) {
        // High half first: the byte 0x3a becomes "3a".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}

} // namespace

std::string Sha256OfBytes(std::string_view bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    return DigestHex(context);
}

// Opened without waiting: a FIFO put in place of the file is refused, not waited on.
std::string Sha256OfFile(const std::string& path)
{
    // A symbolic link as the last part of the path is refused too, and gives an empty result.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    return file.Get() < 0 ? std::string() : Sha256OfDescriptor(file.Get());
}

// Read by offset, so the descriptor's own position is left where it was.
std::string Sha256OfDescriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    sha256_ctx context;
    sha256_init(&context);
    std::array<uint8_t, kReadBlock> block;
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
        // A read error discards what was hashed so far, so the digest of half a file is never
        // returned. A short read is no error: the offset moves on by what came, and only 0 ends
        // the loop.
        if (got < 0)
            return {};
        if (got == 0)
            break;
        sha256_update(&context, static_cast<size_t>(got), block.data());
        offset += got;
    }
    return DigestHex(context);
}

} // namespace vantrel
