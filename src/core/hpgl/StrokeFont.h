#pragma once

#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// The two stroke-font files, little-endian, offsets from the start of the file:
//
// Latin font, fon_en.bin (single-byte codes):
//   0   u16  A: font units below the base line
//   2   u16  B: font units above it; the glyph cell is A + B high
//   4   u16  not used
//   6   u32  N: index entries
//   10  N entries of 10 bytes: u16 code (the character byte), u16 glyph data length,
//       u16 advance width in font units, u32 glyph data offset
//
// Chinese font, fon_hz.bin (GB2312 double-byte codes):
//   0   u16  Hw: glyph cell width in font units
//   2   u16  Hh: glyph cell height in font units
//   4   u32  N: index entries
//   8   N entries of 8 bytes: u16 code (lead byte * 256 + trail byte), u16 glyph data length,
//       u32 glyph data offset
//
// Index entries are sorted by ascending code; the glyph data (shape bytes, see StrokeFontRenderer)
// lies anywhere after the index. Both built-in files are under 1 MB.
enum class FontLayout : uint8_t { Latin, Chinese };

// One index entry. advance is 0 in the Chinese font.
struct CCharactor {
    uint16_t code = 0;
    uint16_t length = 0;
    uint16_t advance = 0;
    uint32_t offset = 0;
};

// Larger files are refused: the fonts are read whole at every import.
inline constexpr std::size_t kMaxFontFileBytes = 16 * 1024 * 1024;

// A stroke-font file read whole: header, index and glyph data. Nothing read from it ever lies
// outside the file: an index that runs past the end refuses the file, and a glyph whose data
// does not lie wholly within the file has no data.
class StrokeFont {
public:
    // Replaces the font with the file at path. On failure the message names the file and the
    // reason, and the font is empty.
    Result Read(const std::string& path, FontLayout layout);
    // The same from bytes at hand (the fonts built into the program); `name` names them in a
    // failure.
    Result Take(std::span<const uint8_t> bytes, FontLayout layout, const std::string& name);

    // The header's u16 at byte 2 * i: A, B for the Latin font, Hw, Hh for the Chinese one.
    uint16_t HeaderValue(std::size_t i) const;
    std::span<const CCharactor> Index() const { return m_index; }
    // Binary search by code; null when the code has no entry.
    const CCharactor* Find(uint16_t code) const;
    // The glyph's shape bytes; empty when they do not lie wholly within the file.
    std::span<const uint8_t> GlyphData(const CCharactor& entry) const;

private:
    Result ReadIndex(FontLayout layout);
    // ReadIndex; on failure the message begins with `name` and the font is empty.
    Result IndexBytes(FontLayout layout, const std::string& name);

    std::vector<uint8_t> m_bytes;
    std::vector<CCharactor> m_index;
};

} // namespace vantrel
