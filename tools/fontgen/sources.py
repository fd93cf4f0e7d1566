"""Where each glyph comes from: Hershey fonts for Latin, Greek, Cyrillic and
symbols, the stroke medians of hanzi-writer-data for the hanzi.

Every function returns strokes as lists of integer (x, y) points in font
units, y upward, x from the glyph start.
"""

import json
import os
from fractions import Fraction

from hershey import read_ascii_font

# The Latin cell: A units below the base line, B above it.
LATIN_BELOW = 4
LATIN_ABOVE = 22
LATIN_CELL = LATIN_BELOW + LATIN_ABOVE
# Hershey simplex letters stand on y = 9, with y pointing down; the body
# of a Hershey font, brackets included, runs from y = -16 to 16.
HERSHEY_BASE_LINE = 9
HERSHEY_BODY = 32

# hanzi-writer-data draws in a 1024-unit em box from y = -124 to 900, y upward.
HANZI_BOX = 1024
HANZI_BOX_BOTTOM = -124

# A stroke is straightened where it strays from its chord by at most this
# fraction of a grid unit, before its points are rounded to the grid.
HANZI_TOLERANCE_NUM, HANZI_TOLERANCE_DEN = 2, 5

HANZI_ROWS = range(0xB0, 0xF8)
TRAIL_BYTES = range(0xA1, 0xFF)

LATIN_FONT = "rowmans.jhf"        # Hershey simplex Roman
CARET_FONT = "futural.jhf"        # the same face with a caret where rowmans has an arrow
GREEK_FONT = "greeks.jhf"         # Hershey simplex Greek, letters in alphabetical order from A and a
CYRILLIC_FONT = "cyrilc_1.jhf"    # Hershey complex Cyrillic, A to Shcha in alphabetical order
CYRILLIC_REST_FONT = "cyrillic.jhf"  # the same face in a keyboard order; holds Hard sign to Ya
MATH_FONT = "mathlow.jhf"
SYMBOL_FONT = "symbolic.jhf"

CARET = 0x5E
GREEK_UPPER = "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"
GREEK_LOWER = "αβγδεζηθικλμνξοπρστυφχψω"
CYRILLIC_UPPER = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩ"
CYRILLIC_LOWER = "абвгдежзийклмнопрстуфхцчшщ"
# The rest of the alphabet in the keyboard-ordered file; its lowercase e
# (reversed) is a copy of the capital there, so that letter is left out.
CYRILLIC_REST = {"Ъ": 0x5D, "Ы": 0x24, "Ь": 0x5F, "Э": 0x43, "Ю": 0x55, "Я": 0x5E,
                 "ъ": 0x7C, "ы": 0x26, "ь": 0x7E, "ю": 0x75, "я": 0x7D}
# GB2312 symbols that a Hershey simplex glyph draws as it is.
SYMBOLS = {
    "―": (SYMBOL_FONT, 0x21), "～": (LATIN_FONT, 0x7E), "∶": (LATIN_FONT, 0x3A),
    "±": (MATH_FONT, 0x21), "×": (MATH_FONT, 0x23), "÷": (MATH_FONT, 0x78),
    "∪": (MATH_FONT, 0x65), "∩": (MATH_FONT, 0x67), "∈": (MATH_FONT, 0x68),
    "√": (MATH_FONT, 0x62), "⊥": (MATH_FONT, 0x7A), "∥": (MATH_FONT, 0x79),
    "∠": (MATH_FONT, 0x7C), "∫": (MATH_FONT, 0x70), "≡": (MATH_FONT, 0x40),
    "∝": (MATH_FONT, 0x5E), "≠": (MATH_FONT, 0x3F), "≤": (MATH_FONT, 0x26),
    "≥": (MATH_FONT, 0x27), "∞": (MATH_FONT, 0x5F), "∴": (MATH_FONT, 0x7E),
    "°": (MATH_FONT, 0x60), "＄": (LATIN_FONT, 0x24), "§": (SYMBOL_FONT, 0x69),
    "☆": (SYMBOL_FONT, 0x4C), "○": (SYMBOL_FONT, 0x48), "◇": (SYMBOL_FONT, 0x4B),
    "□": (SYMBOL_FONT, 0x49), "△": (SYMBOL_FONT, 0x4A),
    "→": (MATH_FONT, 0x69), "←": (MATH_FONT, 0x6B), "↑": (MATH_FONT, 0x6A), "↓": (MATH_FONT, 0x6C),
}
FULL_WIDTH_FIRST, FULL_WIDTH_LAST, FULL_WIDTH_SHIFT = 0xFF01, 0xFF5E, 0xFEE0


def round_div(n, d):
    """n / d rounded half up, in integers so that every machine gives the same result."""
    return (2 * n + d) // (2 * d)


def gb_code(char):
    lead, trail = char.encode("gb2312")
    return lead * 256 + trail


def gb_char(code):
    try:
        return bytes([code >> 8, code & 0xFF]).decode("gb2312")
    except UnicodeDecodeError:
        return None


class HersheySet:
    def __init__(self, folder):
        self._folder = folder
        self._fonts = {}

    def glyph(self, font, code):
        if font not in self._fonts:
            self._fonts[font] = read_ascii_font(os.path.join(self._folder, font))
        return self._fonts[font][code]

    def latin(self, code):
        return self.glyph(CARET_FONT if code == CARET else LATIN_FONT, code)


def latin_glyph(glyph):
    """Strokes and advance of a Hershey glyph in the Latin cell, one Hershey unit to one font unit."""
    strokes = [[(x - glyph.left, LATIN_BELOW + HERSHEY_BASE_LINE - y) for x, y in stroke]
               for stroke in glyph.strokes]
    return strokes, glyph.advance


def _unit_step(dx, dy):
    """The grid neighbour nearest to the direction (dx, dy)."""
    big = max(abs(dx), abs(dy))
    if big == 0:
        return (1, 0)
    return (round_div(dx, big), round_div(dy, big))


def _tidy(points, direction):
    """Drops repeated and straight-through points; a stroke that shrank to one point keeps a unit step."""
    out = []
    for p in points:
        if out and p == out[-1]:
            continue
        if len(out) >= 2:
            (ax, ay), (bx, by) = out[-2], out[-1]
            ux, uy, vx, vy = bx - ax, by - ay, p[0] - bx, p[1] - by
            if ux * vy - uy * vx == 0 and ux * vx + uy * vy > 0:
                out[-1] = p
                continue
        out.append(p)
    if len(out) == 1:
        step = _unit_step(*direction)
        out.append((out[0][0] + step[0], out[0][1] + step[1]))
    return out


def hershey_in_cell(glyph, cell):
    """A Hershey glyph centred in a square Chinese cell, Hershey's whole body height filling it."""
    def point(x, y):
        return (round_div((2 * x - glyph.left - glyph.right) * cell + HERSHEY_BODY * cell, 2 * HERSHEY_BODY),
                round_div((HERSHEY_BODY // 2 - y) * cell, HERSHEY_BODY))
    strokes = []
    for stroke in glyph.strokes:
        if len(stroke) < 2:
            continue
        direction = (stroke[-1][0] - stroke[0][0], stroke[0][1] - stroke[-1][1])
        strokes.append(_tidy([point(x, y) for x, y in stroke], direction))
    return strokes


def _straighten(points, num, den):
    """Douglas-Peucker on integer points: keeps a point where the polyline strays more than num/den."""
    keep = {0, len(points) - 1}
    pending = [(0, len(points) - 1)]
    while pending:
        a, b = pending.pop()
        (ax, ay), (bx, by) = points[a], points[b]
        cx, cy = bx - ax, by - ay
        chord = cx * cx + cy * cy
        worst, worst_i = -1, None
        for i in range(a + 1, b):
            px, py = points[i][0] - ax, points[i][1] - ay
            if chord:
                cross = cx * py - cy * px
                stray = cross * cross * den * den
                limit = num * num * chord
            else:
                stray = (px * px + py * py) * den * den
                limit = num * num
            if stray > limit and stray > worst:
                worst, worst_i = stray, i
        if worst_i is not None:
            keep.add(worst_i)
            pending += [(a, worst_i), (worst_i, b)]
    return [points[i] for i in sorted(keep)]


def hanzi_strokes(medians, cell):
    """The medians of one hanzi, the em box mapped onto the cell and reduced to its grid."""
    # The tolerance is num/den grid units; in em-box units it is num * box / (den * cell).
    num = HANZI_TOLERANCE_NUM * HANZI_BOX
    den = HANZI_TOLERANCE_DEN * cell
    strokes = []
    for median in medians:
        source = [(x, y - HANZI_BOX_BOTTOM) for x, y in median]
        kept = _straighten(source, num, den)
        grid = [(round_div(x * cell, HANZI_BOX), round_div(y * cell, HANZI_BOX)) for x, y in kept]
        direction = (source[-1][0] - source[0][0], source[-1][1] - source[0][1])
        strokes.append(_tidy(grid, direction))
    return strokes


def read_hanzi_medians(folder, char):
    with open(os.path.join(folder, char + ".json"), encoding="utf-8") as f:
        # A few points carry fractions; reading them exactly keeps all arithmetic exact.
        return json.load(f, parse_float=Fraction)["medians"]
