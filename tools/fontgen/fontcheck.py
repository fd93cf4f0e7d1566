#!/usr/bin/python3
"""Checks two stroke-font files and reports what they cover.

Usage: fontcheck.py FOLDER   (the folder holding fon_en.bin and fon_hz.bin)
"""

import os
import sys

from fontfile import GlyphError, decode, read_chinese, read_latin

LATIN_HEADER_VALUES = (4, 22, 7)
LATIN_CODES = list(range(0x20, 0x7F))
ROWS = [
    ("symbols, row 0xA1", 0xA1, 0xA1),
    ("full-width ASCII, row 0xA3", 0xA3, 0xA3),
    ("Greek, row 0xA6", 0xA6, 0xA6),
    ("Cyrillic, row 0xA7", 0xA7, 0xA7),
    ("hanzi level 1, rows 0xB0-0xD7", 0xB0, 0xD7),
    ("hanzi level 2, rows 0xD8-0xF7", 0xD8, 0xF7),
]


def _gb2312_size(first_lead, last_lead):
    count = 0
    for lead in range(first_lead, last_lead + 1):
        for trail in range(0xA1, 0xFF):
            try:
                bytes([lead, trail]).decode("gb2312")
                count += 1
            except UnicodeDecodeError:
                pass
    return count


def _check_entries(name, font, multiplier, leading_zero):
    problems = []
    codes = [e.code for e in font.entries]
    if any(a >= b for a, b in zip(codes, codes[1:])):
        problems.append(f"{name}: index not sorted by ascending code")
    spans = []
    for e in font.entries:
        where = f"{name}: glyph 0x{e.code:04X}"
        if e.offset < font.index_end or e.offset + e.length > len(font.data):
            problems.append(f"{where}: data at {e.offset}+{e.length} lies outside the glyph area")
            continue
        if e.length == 0:
            continue
        glyph = font.glyph(e)
        if glyph[-1] != 0:
            problems.append(f"{where}: does not end in a 0 byte")
        if leading_zero and glyph[0] != 0:
            problems.append(f"{where}: does not begin with a 0 byte")
        try:
            if not decode(glyph, multiplier, strict=True):
                problems.append(f"{where}: draws nothing")
        except GlyphError as error:
            problems.append(f"{where}: {error}")
        spans.append((e.offset, e.offset + e.length))
    spans.sort()
    covered = font.index_end
    for start, end in spans:
        if start != covered:
            problems.append(f"{name}: glyph data {'overlaps' if start < covered else 'leaves a gap'} at {start}")
        covered = max(covered, end)
    if covered != len(font.data):
        problems.append(f"{name}: {len(font.data) - covered} bytes after the last glyph")
    return problems


def check(latin_bytes, chinese_bytes):
    """Problems found in the two files, as readable lines; empty when both are sound."""
    try:
        latin = read_latin(latin_bytes)
    except ValueError as error:
        return [f"fon_en.bin: {error}"]
    try:
        chinese = read_chinese(chinese_bytes)
    except ValueError as error:
        return [f"fon_hz.bin: {error}"]
    problems = []
    a, b, unused, _ = latin.header
    if (a, b, unused) != LATIN_HEADER_VALUES:
        problems.append(f"fon_en.bin: header {latin.header[:3]}, expected {LATIN_HEADER_VALUES}")
    if [e.code for e in latin.entries] != LATIN_CODES:
        problems.append("fon_en.bin: codes are not exactly 0x20..0x7E")
    if any(e.advance == 0 for e in latin.entries):
        problems.append("fon_en.bin: a glyph has no advance width")
    hw, hh, _ = chinese.header
    if hw != hh or not 1 <= hh <= 127:
        problems.append(f"fon_hz.bin: cell {hw} x {hh} is not square or not 1..127")
    for e in chinese.entries:
        try:
            bytes([e.code >> 8, e.code & 0xFF]).decode("gb2312")
        except UnicodeDecodeError:
            problems.append(f"fon_hz.bin: 0x{e.code:04X} is not a GB2312 code")
    problems += _check_entries("fon_en.bin", latin, hh, leading_zero=False)
    problems += _check_entries("fon_hz.bin", chinese, a + b, leading_zero=True)
    return problems


def summary(latin_bytes, chinese_bytes):
    latin = read_latin(latin_bytes)
    chinese = read_chinese(chinese_bytes)
    drawn = [e for e in chinese.entries if e.length > 0]
    lines = [
        f"fon_en.bin: {len(latin_bytes)} bytes, {len(latin.entries)} entries",
        f"fon_hz.bin: {len(chinese_bytes)} bytes, cell {chinese.header[0]} x {chinese.header[1]}, "
        f"{len(chinese.entries)} entries ({len(drawn)} with strokes, "
        f"{sum(e.length for e in drawn) / max(len(drawn), 1):.1f} bytes each on average)",
    ]
    for name, first, last in ROWS:
        have = sum(1 for e in drawn if first <= e.code >> 8 <= last)
        lines.append(f"  {name}: {have} of {_gb2312_size(first, last)}")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(os.path.join(sys.argv[1], "fon_en.bin"), "rb") as f:
        latin = f.read()
    with open(os.path.join(sys.argv[1], "fon_hz.bin"), "rb") as f:
        chinese = f.read()
    problems = check(latin, chinese)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(summary(latin, chinese))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
