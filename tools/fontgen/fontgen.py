#!/usr/bin/python3
"""Writes the two stroke-font files, fon_en.bin and fon_hz.bin, from public stroke data.

Same inputs, same bytes: every coordinate is computed in integers or exact
fractions, and every list is walked in code order. README.md names the
inputs and their versions.
"""

import argparse
import json
import os
import subprocess
import sys

import fontcheck
import sources
from fontfile import CHINESE_ENTRY, CHINESE_HEADER, LATIN_ENTRY, LATIN_HEADER, NOP
from shapecode import check_round_trip, encode

LATIN_UNUSED = 7
LATIN_FIRST, LATIN_LAST = 0x20, 0x7E
IDEOGRAPHIC_SPACE = 0xA1A1
DEFAULT_CELL = 48
MAX_CELL = 127
HERSHEY_PACKAGE = "hershey-fonts-data"


def latin_font(hershey, cell):
    """(code, glyph bytes, advance) for 0x20..0x7E; glyphs end in a 0 byte, the space is empty.

    Latin glyphs are drawn with the Chinese cell height as multiplier.
    """
    glyphs = []
    for code in range(LATIN_FIRST, LATIN_LAST + 1):
        strokes, advance = sources.latin_glyph(hershey.latin(code))
        data = b""
        if strokes:
            data = encode(strokes) + bytes([NOP])
            check_round_trip(strokes, data, cell)
        glyphs.append((code, data, advance))
    return glyphs


def symbol_strokes(hershey, cell):
    """Strokes of every GB2312 symbol drawn from Hershey glyphs, by code."""
    found = {}
    for code in range(0xA3A1, 0xA3FF):
        char = sources.gb_char(code)
        if char and sources.FULL_WIDTH_FIRST <= ord(char) <= sources.FULL_WIDTH_LAST:
            found[code] = hershey.latin(ord(char) - sources.FULL_WIDTH_SHIFT)
    alphabets = [(sources.GREEK_FONT, sources.GREEK_UPPER, 0x41), (sources.GREEK_FONT, sources.GREEK_LOWER, 0x61),
                 (sources.CYRILLIC_FONT, sources.CYRILLIC_UPPER, 0x41),
                 (sources.CYRILLIC_FONT, sources.CYRILLIC_LOWER, 0x61)]
    for font, letters, first in alphabets:
        for i, char in enumerate(letters):
            found[sources.gb_code(char)] = hershey.glyph(font, first + i)
    for char, code in sources.CYRILLIC_REST.items():
        found[sources.gb_code(char)] = hershey.glyph(sources.CYRILLIC_REST_FONT, code)
    for char, (font, code) in sources.SYMBOLS.items():
        found[sources.gb_code(char)] = hershey.glyph(font, code)
    return {code: sources.hershey_in_cell(glyph, cell) for code, glyph in found.items()}


def hanzi_strokes(hanzi_folder, cell):
    found = {}
    for lead in sources.HANZI_ROWS:
        for trail in sources.TRAIL_BYTES:
            code = lead * 256 + trail
            char = sources.gb_char(code)
            if char is None:
                continue
            path = os.path.join(hanzi_folder, char + ".json")
            if os.path.exists(path):
                found[code] = sources.hanzi_strokes(sources.read_hanzi_medians(hanzi_folder, char), cell)
    return found


def chinese_font(hershey, hanzi_folder, cell):
    """(code, glyph bytes) sorted by code; glyphs begin and end with a 0 byte."""
    strokes_by_code = symbol_strokes(hershey, cell)
    strokes_by_code.update(hanzi_strokes(hanzi_folder, cell))
    glyphs = [(IDEOGRAPHIC_SPACE, b"")]
    for code in sorted(strokes_by_code):
        strokes = strokes_by_code[code]
        data = bytes([NOP]) + encode(strokes) + bytes([NOP])
        check_round_trip(strokes, data, sources.LATIN_CELL)  # Chinese glyphs are drawn with A + B
        glyphs.append((code, data))
    return glyphs


def latin_file(glyphs):
    header = LATIN_HEADER.pack(sources.LATIN_BELOW, sources.LATIN_ABOVE, LATIN_UNUSED, len(glyphs))
    offset = LATIN_HEADER.size + LATIN_ENTRY.size * len(glyphs)
    index, data = [], []
    for code, glyph, advance in glyphs:
        index.append(LATIN_ENTRY.pack(code, len(glyph), advance, offset))
        data.append(glyph)
        offset += len(glyph)
    return header + b"".join(index) + b"".join(data)


def chinese_file(glyphs, cell):
    header = CHINESE_HEADER.pack(cell, cell, len(glyphs))
    offset = CHINESE_HEADER.size + CHINESE_ENTRY.size * len(glyphs)
    index, data = [], []
    for code, glyph in glyphs:
        index.append(CHINESE_ENTRY.pack(code, len(glyph), offset))
        data.append(glyph)
        offset += len(glyph)
    return header + b"".join(index) + b"".join(data)


def hershey_notice(copyright_path):
    """The Hershey fonts' own licence paragraph from the Debian copyright file."""
    lines, inside = [], False
    with open(copyright_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("License: hershey-license"):
                inside = True
                continue
            if inside and not line.startswith((" ", "\t")):
                break
            if inside:
                lines.append(line[1:] if line.startswith(" ") else line)
    if not lines:
        raise ValueError(f"{copyright_path}: no hershey-license paragraph")
    return "".join(lines)


NOTICE = """\
Stroke fonts fon_en.bin and fon_hz.bin
======================================

Both files are generated by tools/fontgen (see its README.md) and are not
edited by hand. Their glyphs are strokes taken from two public sources.

fon_en.bin, codes 0x20-0x7E
  The Hershey simplex Roman font (rowmans.jhf; the caret 0x5E from
  futural.jhf, the same face, whose rowmans slot holds an arrow), from the
  Debian package hershey-fonts-data {hershey_version}. One Hershey unit is
  one font unit; the cell is 4 units below the base line and 22 above it.
  Licence: HERSHEY-LICENSE.txt.

fon_hz.bin, GB2312, cell {cell} x {cell} font units
  Hanzi (rows 0xB0-0xF7): the stroke centre lines ("medians") of the npm
  package hanzi-writer-data {hanzi_version}, which takes them from the
  Make Me a Hanzi project, whose glyph data derives from fonts that Arphic
  Technology released under the Arphic Public License. Reduced to the
  font's grid. Licence: Arphic Public License, ARPHICPL.TXT (English)
  and ARPHICPL.zh_CN.TXT (Chinese).
  Symbols: full-width ASCII (row 0xA3) reuses the Latin glyphs above; Greek
  (row 0xA6) is Hershey simplex Greek (greeks.jhf); Cyrillic (row 0xA7) is
  Hershey complex Cyrillic (cyrilc_1.jhf, cyrillic.jhf), the only Hershey
  Cyrillic there is, drawn with doubled lines; some symbols of row 0xA1 are
  Hershey simplex glyphs (mathlow.jhf, symbolic.jhf, rowmans.jhf). All from
  hershey-fonts-data {hershey_version}. Licence: HERSHEY-LICENSE.txt.

The Hershey Fonts were originally created by Dr. A. V. Hershey while
working at the U. S. National Bureau of Standards. The format of the Font
data in the Hershey distribution was originally created by James Hurt,
Cognition, Inc.
"""


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                            capture_output=True, text=True, check=True)
    return result.stdout


def write(path, data, mode="wb"):
    with open(path, mode) as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hanzi", required=True, help="folder of the installed hanzi-writer-data package")
    parser.add_argument("--hershey", default="/usr/share/hershey-fonts", help="folder of the .jhf files")
    parser.add_argument("--hershey-copyright", default="/usr/share/doc/hershey-fonts-data/copyright")
    parser.add_argument("--hershey-version", default=None,
                        help="version of hershey-fonts-data for NOTICE (default: asked from dpkg)")
    parser.add_argument("--cell", type=int, default=DEFAULT_CELL, help="Chinese cell width and height")
    parser.add_argument("--out", required=True, help="folder to write the fonts, licences and NOTICE")
    args = parser.parse_args()
    if not 1 <= args.cell <= MAX_CELL:
        parser.error(f"--cell must be 1..{MAX_CELL} so that a drawn move fits a signed byte")

    with open(os.path.join(args.hanzi, "package.json"), encoding="utf-8") as f:
        hanzi_version = json.load(f)["version"]
    hershey_version = args.hershey_version or installed_version(HERSHEY_PACKAGE)
    hershey = sources.HersheySet(args.hershey)
    latin = latin_file(latin_font(hershey, args.cell))
    chinese = chinese_file(chinese_font(hershey, args.hanzi, args.cell), args.cell)

    os.makedirs(args.out, exist_ok=True)
    write(os.path.join(args.out, "fon_en.bin"), latin)
    write(os.path.join(args.out, "fon_hz.bin"), chinese)
    write(os.path.join(args.out, "HERSHEY-LICENSE.txt"), hershey_notice(args.hershey_copyright), "w")
    with open(os.path.join(args.hanzi, "ARPHICPL.TXT"), "rb") as f:
        write(os.path.join(args.out, "ARPHICPL.TXT"), f.read())
    with open(os.path.join(args.hanzi, "APL", "zh_CN.UTF-8", "ARPHICPL.TXT"), "rb") as f:
        write(os.path.join(args.out, "ARPHICPL.zh_CN.TXT"), f.read())
    write(os.path.join(args.out, "NOTICE"), NOTICE.format(
        cell=args.cell, hanzi_version=hanzi_version, hershey_version=hershey_version), "w")

    problems = fontcheck.check(latin, chinese)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(fontcheck.summary(latin, chinese))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
