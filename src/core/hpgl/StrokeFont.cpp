#include "hpgl/StrokeFont.h"

#include "hpgl/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

struct LayoutSizes {
    std::size_t header;
    std::size_t countAt; // where the u32 entry count lies in the header
    std::size_t entry;
};

constexpr LayoutSizes kLatinSizes{10, 6, 10};
constexpr LayoutSizes kChineseSizes{8, 4, 8};

constexpr LayoutSizes SizesOf(FontLayout layout)
{
    return layout == FontLayout::Latin ? kLatinSizes : kChineseSizes;
}

uint16_t U16At(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t U32At(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string SystemError(const std::string& path, const char* step)
{
    return path + ": cannot " + step + ": " + std::strerror(errno);
}

// Reads the whole plain file, refusing one above kMaxFontFileBytes. A file that changes size
// while it is read is taken as far as it was measured or as far as it goes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) {
        error = SystemError(path, "open");
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a plain file";
        return false;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxFontFileBytes) {
        error = path + ": " + std::to_string(info.st_size) + " bytes; a font file holds at most "
                + std::to_string(kMaxFontFileBytes);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = SystemError(path, "read");
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return true;
}

} // namespace

bool StrokeFont::Read(const std::string& path, FontLayout layout, std::string& error)
{
    m_index.clear();
    if (!ReadWholeFile(path, m_bytes, error)) {
        m_bytes.clear();
        return false;
    }
    if (!ReadIndex(layout, error)) {
        error = path + ": " + error;
        m_bytes.clear();
        m_index.clear();
        return false;
    }
    return true;
}

bool StrokeFont::ReadIndex(FontLayout layout, std::string& error)
{
    const LayoutSizes sizes = SizesOf(layout);
    const std::size_t size = m_bytes.size();
    if (size < sizes.header) {
        error = std::to_string(size) + " bytes, shorter than the " + std::to_string(sizes.header)
                + "-byte header";
        return false;
    }
    const uint32_t count = U32At(&m_bytes[sizes.countAt]);
    if (count == 0) {
        error = "the index holds no glyphs";
        return false;
    }
    // In 64 bits: the largest count times the entry size does not overflow.
    if (sizes.header + uint64_t{count} * sizes.entry > size) {
        error = "the index of " + std::to_string(count) + " entries runs past the end of the file ("
                + std::to_string(size) + " bytes)";
        return false;
    }
    m_index.resize(count);
    const uint8_t* p = &m_bytes[sizes.header];
    for (CCharactor& entry : m_index) {
        entry.code = U16At(p);
        entry.length = U16At(p + 2);
        if (layout == FontLayout::Latin) {
            entry.advance = U16At(p + 4);
            entry.offset = U32At(p + 6);
        } else {
            entry.offset = U32At(p + 4);
        }
        p += sizes.entry;
    }
    return true;
}

uint16_t StrokeFont::HeaderValue(std::size_t i) const
{
    return 2 * i + 2 <= m_bytes.size() ? U16At(&m_bytes[2 * i]) : 0;
}

// Written out rather than std::lower_bound, which requires a sorted index: a damaged file's
// unsorted index only loses glyphs here.
const CCharactor* StrokeFont::Find(uint16_t code) const
{
    std::size_t lo = 0;
    std::size_t hi = m_index.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (m_index[mid].code == code)
            return &m_index[mid];
        if (m_index[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

std::span<const uint8_t> StrokeFont::GlyphData(const CCharactor& entry) const
{
    if (uint64_t{entry.offset} + entry.length > m_bytes.size())
        return {};
    return std::span<const uint8_t>(m_bytes).subspan(entry.offset, entry.length);
}

} // namespace vantrel
