/*
 * Gives fuzz targets a way to stop on a broken check, files on disk for readers that take paths,
 * and typed reads from raw input. The first ScratchDir call makes the folder and later calls share
 * it. U8 and U16 draw on Take, which moves m_rest past what it hands out.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace vantrel::fuzz {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSharedMemoryDir = "/dev/shm";

class Scratch {
public:
    Scratch()
    {
        std::error_code error;
        const fs::path base = fs::is_directory(kSharedMemoryDir, error) ? fs::path(kSharedMemoryDir)
                                                                        : fs::temp_directory_path();
        std::string pattern = (base / "vantrel-fuzz-XXXXXX").string();
        // mkdtemp fills in the Xs in place, so pattern then holds the real name.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder in " + base.string());
        m_path = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

void Fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, condition);
    // abort runs no static destructors, so the scratch folder stays behind after a failure.
    std::abort();
}

const std::filesystem::path& ScratchDir()
{
    static const Scratch scratch;
    return scratch.Path();
}

std::string WriteScratchFile(const std::string& name, std::span<const uint8_t> bytes)
{
    const fs::path path = ScratchDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in good().
    out.close();
    FUZZ_REQUIRE(out.good());
    return path.string();
}

uint8_t InputReader::U8()
{
    const std::span<const uint8_t> b = Take(1);
    return b.empty() ? 0 : b[0];
}

uint16_t InputReader::U16()
{
    // Read in its own statement because the operands of | have no fixed order: bytes 34 12 give
    // 0x1234, a lone 34 gives 0x0034.
    const uint8_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
}

std::span<const uint8_t> InputReader::Take(std::size_t n)
{
    const std::span<const uint8_t> taken = m_rest.first(std::min(n, m_rest.size()));
    m_rest = m_rest.subspan(taken.size());
    return taken;
}

} // namespace vantrel::fuzz
