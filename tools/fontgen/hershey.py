"""Reader for Hershey fonts in James Hurt's .jhf text format.

One glyph per record: columns 0-4 the glyph number, 5-7 the count of
coordinate pairs (the margin pair included), then the pairs as two
characters each, every value stored as its character code minus ord('R').
The first pair is the left and right margin; the pair " R" lifts the pen.
A record may wrap onto following lines. Hershey's y axis points down and
its simplex capitals stand on y = 9.
"""

from dataclasses import dataclass

_ZERO = ord("R")
_PEN_UP = " R"
_FIELDS = 8


@dataclass(frozen=True)
class HersheyGlyph:
    left: int
    right: int
    strokes: tuple  # tuple of tuples of (x, y), y downward

    @property
    def advance(self):
        return self.right - self.left


def _decode_record(record):
    body = record[_FIELDS:]
    left = ord(body[0]) - _ZERO
    right = ord(body[1]) - _ZERO
    strokes, current = [], []
    for i in range(2, len(body), 2):
        pair = body[i:i + 2]
        if pair == _PEN_UP:
            if current:
                strokes.append(tuple(current))
            current = []
        else:
            current.append((ord(pair[0]) - _ZERO, ord(pair[1]) - _ZERO))
    if current:
        strokes.append(tuple(current))
    return HersheyGlyph(left, right, tuple(strokes))


def read_jhf(path):
    """All glyphs of a .jhf file, in file order."""
    glyphs, record = [], ""
    with open(path, encoding="ascii") as f:
        for line in f:
            record += line.rstrip("\r\n")
            pairs = int(record[5:_FIELDS])
            if len(record) - _FIELDS < 2 * pairs:
                continue
            if len(record) - _FIELDS != 2 * pairs:
                raise ValueError(f"{path}: record of glyph {len(glyphs)} is longer than its count")
            glyphs.append(_decode_record(record))
            record = ""
    if record:
        raise ValueError(f"{path}: last record is cut short")
    return glyphs


def read_ascii_font(path):
    """A .jhf file whose glyphs stand for the codes 0x20 upward, as a dict code -> glyph."""
    return {0x20 + i: g for i, g in enumerate(read_jhf(path))}
