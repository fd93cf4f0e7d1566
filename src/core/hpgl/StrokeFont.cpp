/*
 * Turns the bytes of a stroke font into a glyph index and hands out views of the shape bytes. Read
 * and Take both fill m_bytes and pass through IndexBytes, which drops bytes and index together
 * when ReadIndex refuses them. Find gives an entry, and GlyphData turns it into a span into
 * m_bytes, so that span ends with the next Read or Take.
 */
#include "hpgl/StrokeFont.h"

#include "base/ByteOrder.h"
#include "base/Files.h"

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

} // namespace

Result StrokeFont::Read(const std::string& path, FontLayout layout)
{
    // A failed read returns before IndexBytes, which would leave the previous font's entries in
    // place.
    m_index.clear();
    if (Result read = ReadWholeFile(path, kMaxFontFileBytes, m_bytes); !read.ok())
        return read;
    return IndexBytes(layout, path);
}

Result StrokeFont::Take(std::span<const uint8_t> bytes, FontLayout layout, const std::string& name)
{
    m_bytes.assign(bytes.begin(), bytes.end());
    return IndexBytes(layout, name);
}

Result StrokeFont::IndexBytes(FontLayout layout, const std::string& name)
{
    m_index.clear();
    Result result = ReadIndex(layout);
    if (!result.ok()) {
        result.message = name + ": " + result.message;
        m_bytes.clear();
        m_index.clear();
    }
    return result;
}

Result StrokeFont::ReadIndex(FontLayout layout)
{
    const LayoutSizes sizes = SizesOf(layout);
    const std::size_t size = m_bytes.size();
    if (size < sizes.header)
        return Result::Failure(std::to_string(size) + " bytes, shorter than the " + std::to_string(sizes.header)
                               + "-byte header");
    // The count's four bytes end exactly at the header's end (6 + 4 = 10, 4 + 4 = 8), so the check
    // above covers this read.
    const uint32_t count = GetLe32(&m_bytes[sizes.countAt]);
    if (count == 0)
        return Result::Failure("the index holds no glyphs");
    // In 64 bits: the largest count times the entry size does not overflow.
    if (sizes.header + uint64_t{count} * sizes.entry > size)
        return Result::Failure("the index of " + std::to_string(count) + " entries runs past the end of the file ("
                               + std::to_string(size) + " bytes)");
    // Resized only after the bounds check: three Latin entries need 10 + 3 * 10 = 40 bytes, so no
    // read below passes the end.
    m_index.resize(count);
    const uint8_t* p = &m_bytes[sizes.header];
    for (CCharactor& entry : m_index) {
        entry.code = GetLe16(p);
        entry.length = GetLe16(p + 2);
        if (layout == FontLayout::Latin) {
            entry.advance = GetLe16(p + 4);
            entry.offset = GetLe32(p + 6);
        } else {
            entry.offset = GetLe32(p + 4);
        }
        p += sizes.entry;
    }
    return {};
}

uint16_t StrokeFont::HeaderValue(std::size_t i) const
{
    return 2 * i + 2 <= m_bytes.size() ? GetLe16(&m_bytes[2 * i]) : 0;
}

// Written out rather than std::lower_bound, which requires a sorted index: a damaged file's
// unsorted index only loses glyphs here.
const CCharactor* StrokeFont::Find(uint16_t code) const
{
    // The candidates are [lo, hi). Each step drops mid, so the search ends whatever the order; of
    // duplicate codes, whichever is hit first is returned.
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
    // Added in 64 bits, since an offset near the 32-bit limit plus the length could wrap to a
    // small sum and pass.
    if (uint64_t{entry.offset} + entry.length > m_bytes.size())
        return {};
    return std::span<const uint8_t>(m_bytes).subspan(entry.offset, entry.length);
}

} // namespace vantrel
