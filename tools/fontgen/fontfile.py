"""The two stroke-font files and their shape bytes, as the label renderer reads them.

Latin file (fon_en.bin), little-endian:
  0  u16 A   font units below the base line
  2  u16 B   font units above it; the cell is A + B high
  4  u16     not used by the renderer (7)
  6  u32 N   index entries
  10 N x (u16 code, u16 length, u16 advance, u32 offset), sorted by code
  then the glyph data

Chinese file (fon_hz.bin), little-endian:
  0  u16 Hw  cell width in font units
  2  u16 Hh  cell height in font units
  4  u32 N   index entries
  8  N x (u16 code, u16 length, u32 offset), sorted by code; code = lead byte * 256 + trail byte
  then the glyph data

A glyph is a string of shape bytes (the vector code of AutoCAD SHP shapes),
interpreted from the glyph start with the pen down:
  0 nothing; 1 pen down; 2 pen up; 3, 4 skip the byte and the next one;
  8 dx dy (signed); 9 signed pairs up to the pair 0, 0;
  14 skip the next command with its operands (0, 1, 2 and 14 act meanwhile);
  5, 6, 7, 10..13 end the glyph;
  15..255 a vector: length (byte >> 4) times the multiplier, direction byte & 15.
Every offset is multiplied by the multiplier m: Latin glyphs use Hh, Chinese
glyphs A + B, so both fill a cell of (A + B) * Hh.
"""

import struct
from dataclasses import dataclass

LATIN_HEADER = struct.Struct("<HHHI")
LATIN_ENTRY = struct.Struct("<HHHI")
CHINESE_HEADER = struct.Struct("<HHI")
CHINESE_ENTRY = struct.Struct("<HHI")

NOP, PEN_DOWN, PEN_UP = 0, 1, 2
SCALE_UP, SCALE_DOWN = 3, 4
OFFSET, OFFSET_RUN = 8, 9
SKIP_NEXT = 14
FIRST_VECTOR = 15

# Offset of a vector byte by its direction, from its length l and h = l // 2.
_DIRECTIONS = (
    lambda l, h: (l, 0), lambda l, h: (l, h), lambda l, h: (l, l), lambda l, h: (h, l),
    lambda l, h: (0, l), lambda l, h: (-h, l), lambda l, h: (-l, l), lambda l, h: (-l, h),
    lambda l, h: (-l, 0), lambda l, h: (-l, -h), lambda l, h: (-l, -l), lambda l, h: (-h, -l),
    lambda l, h: (0, -l), lambda l, h: (h, -l), lambda l, h: (l, -l), lambda l, h: (l, -h),
)


def vector_offset(byte, m):
    """Offset of a vector byte drawn with multiplier m; h is halved after scaling."""
    l = (byte >> 4) * m
    return _DIRECTIONS[byte & 15](l, l // 2)


def _signed(b):
    return b - 256 if b > 127 else b


@dataclass(frozen=True)
class Entry:
    code: int
    length: int
    offset: int
    advance: int = 0


@dataclass
class FontFile:
    header: tuple
    entries: list
    data: bytes
    index_end: int

    def glyph(self, entry):
        return self.data[entry.offset:entry.offset + entry.length]


def _read_index(data, header_struct, entry_struct, make_entry):
    if len(data) < header_struct.size:
        raise ValueError("file shorter than its header")
    header = header_struct.unpack_from(data, 0)
    count = header[-1]
    index_end = header_struct.size + count * entry_struct.size
    if index_end > len(data):
        raise ValueError(f"index of {count} entries runs past the end of the file")
    entries = [make_entry(*entry_struct.unpack_from(data, header_struct.size + i * entry_struct.size))
               for i in range(count)]
    return FontFile(header, entries, data, index_end)


def read_latin(data):
    return _read_index(data, LATIN_HEADER, LATIN_ENTRY,
                       lambda code, length, advance, offset: Entry(code, length, offset, advance))


def read_chinese(data):
    return _read_index(data, CHINESE_HEADER, CHINESE_ENTRY,
                       lambda code, length, offset: Entry(code, length, offset))


class GlyphError(ValueError):
    pass


def _operand_length(code, glyph, i):
    """Bytes taken by the command at glyph[i] with its operands, or None when cut short."""
    if code in (SCALE_UP, SCALE_DOWN):
        return 2
    if code == OFFSET:
        return 3
    if code == OFFSET_RUN:
        j = i + 1
        while j + 1 < len(glyph):
            if glyph[j] == 0 and glyph[j + 1] == 0:
                return j + 2 - i
            j += 2
        return None
    return 1


def decode(glyph, m, strict=False):
    """Moves of a glyph from the glyph start (0, 0): a list of (x, y, pen_down).

    With strict set, anything the built-in fonts never contain (unsupported
    codes, scale codes, skips, operands cut short) raises GlyphError instead
    of being handled as the renderer handles it.
    """
    x = y = 0
    down, skipping = True, False
    moves = []
    i = 0
    while i < len(glyph):
        code = glyph[i]
        if code == NOP:
            i += 1
            continue
        if code in (PEN_DOWN, PEN_UP):
            down = code == PEN_DOWN
            i += 1
            continue
        if code == SKIP_NEXT:
            if strict:
                raise GlyphError(f"skip code at byte {i}")
            skipping = True
            i += 1
            continue
        if code < FIRST_VECTOR and code not in (SCALE_UP, SCALE_DOWN, OFFSET, OFFSET_RUN):
            if strict:
                raise GlyphError(f"unsupported code {code} at byte {i}")
            break
        size = _operand_length(code, glyph, i)
        if size is None or i + size > len(glyph):
            if strict:
                raise GlyphError(f"code {code} at byte {i} runs past the glyph")
            break
        if skipping or code in (SCALE_UP, SCALE_DOWN):
            if strict:
                raise GlyphError(f"scale code at byte {i}")
            skipping = False
            i += size
            continue
        if code == OFFSET:
            steps = [(_signed(glyph[i + 1]) * m, _signed(glyph[i + 2]) * m)]
        elif code == OFFSET_RUN:
            steps = [(_signed(glyph[j]) * m, _signed(glyph[j + 1]) * m)
                     for j in range(i + 1, i + size - 2, 2)]
        else:
            steps = [vector_offset(code, m)]
        for dx, dy in steps:
            x += dx
            y += dy
            moves.append((x, y, down))
        i += size
    return moves
