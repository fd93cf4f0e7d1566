#!/usr/bin/python3
"""Draws a page of sample labels from the two stroke-font files into a PNG.

Labels are laid out and their glyphs mapped the way the label renderer does
it: lines cut at CR and LF, glyphs found by code, advanced by their width or
by a full cell, every glyph point scaled by C / H and rounded half away from
zero to plotter units (40 to the millimetre). Needs Debian's python3-pil.

Usage: preview.py FONT_FOLDER OUT.png [--px-per-mm N]
"""

import argparse
import math
import os

from PIL import Image, ImageDraw

from fontfile import decode, read_chinese, read_latin

UNITS_PER_MM = 40
UNITS_PER_CM = 400
PI = 3.14159265359
LINE_FEED, CARRIAGE_RETURN = 0x0A, 0x0D
MAX_LABEL = 512
PEN_MM = 0.3
MARGIN_MM = 8
PAGE_WIDTH_MM = 250

# (character height in mm, lines); each line is one label with label origin 1.
SAMPLES = [
    (3.75, [
        "The quick brown fox jumps over the lazy dog. 0123456789",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
        "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
        "前片 后片 袖子 领口 尺码：ＸＬ 数量 12 件  裁床编号 A-07",
        "纸样 面料 里布 衬布 缝份 1.0cm 对位点 布纹线 ↑",
        "鬣鑫矗曦藏罐囊馨赢戴警 整齐 嘴 翻 辩 壤 瓣 攀",
        "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ αβγδεζηθικλμνξοπρστυφχψω",
        "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдежзийклмнопрстуфхцчшщъыьюя",
        "±×÷√∞≠≤≥∠∥⊥∫∈∪∩∝≡∴° →←↑↓ ○□△◇☆§ ＡＢＣ１２３ ～―",
    ]),
    (20.0, [
        "前片 XL 鬣",
        "裁剪 Ag 藏囊",
    ]),
]
LINE_GAP = 1.6  # line pitch as a multiple of the character height


def hpgl_round(v):
    return math.floor(v + 0.5)


def round_away(v):
    return int(math.copysign(math.floor(abs(v) + 0.5), v))


def find(entries, code):
    lo, hi = 0, len(entries) - 1
    while lo <= hi:
        mid = (lo + hi) // 2
        if entries[mid].code == code:
            return entries[mid]
        if entries[mid].code < code:
            lo = mid + 1
        else:
            hi = mid - 1
    return None


class LabelRenderer:
    def __init__(self, folder):
        with open(os.path.join(folder, "fon_en.bin"), "rb") as f:
            self.latin = read_latin(f.read())
        with open(os.path.join(folder, "fon_hz.bin"), "rb") as f:
            self.chinese = read_chinese(f.read())
        a, b, _, _ = self.latin.header
        self.hw, self.hh, _ = self.chinese.header
        self.la = a + b
        self.cell = self.la * self.hh
        self.segments = []

    def label(self, text, x0, y0, height_cm, direction=0.0):
        """Draws a label with label origin 1: the bottom of its cells on (x0, y0)."""
        theta = direction * PI / 180
        rise = height_cm * UNITS_PER_CM
        x, y, line = x0, y0, b""
        for byte in text[:MAX_LABEL] + b"\n":
            if byte not in (LINE_FEED, CARRIAGE_RETURN):
                line += bytes([byte])
                continue
            if line:
                top_x, top_y = x - rise * math.sin(theta), y + rise * math.cos(theta)
                self.text(hpgl_round(top_x), hpgl_round(top_y), line, height_cm, direction)
            line = b""
            if byte == CARRIAGE_RETURN:
                x = x0
            else:
                y += hpgl_round(height_cm * UNITS_PER_CM)

    def text(self, ox, oy, line, height_cm, direction):
        g, i = 0, 0
        while i < len(line):
            if line[i] >= 0x80 and i + 1 < len(line):
                entry = find(self.chinese.entries, line[i] * 256 + line[i + 1])
                if entry and entry.length:
                    self.glyph(ox, oy, self.chinese.glyph(entry), g, self.la, height_cm, direction)
                g += self.la * self.hw
                i += 2
                continue
            entry = find(self.latin.entries, line[i])
            if entry and entry.length:
                self.glyph(ox, oy, self.latin.glyph(entry), g, self.hh, height_cm, direction)
                g += entry.advance * self.hh
            else:
                g += self.latin.entries[0].advance * self.hh
            i += 1

    def glyph(self, ox, oy, data, g, m, height_cm, direction):
        theta = direction * PI / 180
        s = self.cell / (height_cm * UNITS_PER_CM)

        def page(gx, gy):
            return (ox + round_away((gx * math.cos(theta) - (gy - self.cell) * math.sin(theta)) / s),
                    oy + round_away((gx * math.sin(theta) + (gy - self.cell) * math.cos(theta)) / s))

        here = page(g, 0)
        for dx, dy, down in decode(data, m):
            there = page(g + dx, dy)
            if down:
                self.segments.append((here, there))
            here = there


def render(folder, out, px_per_mm):
    renderer = LabelRenderer(folder)
    y = 0.0
    for height_mm, lines in SAMPLES:
        for text in lines:
            y -= height_mm * LINE_GAP
            renderer.label(text.encode("gb2312"), MARGIN_MM * UNITS_PER_MM, round(y * UNITS_PER_MM), height_mm / 10)
        y -= height_mm * 0.5
    height_mm = -y + MARGIN_MM
    scale = px_per_mm / UNITS_PER_MM
    image = Image.new("L", (round(PAGE_WIDTH_MM * px_per_mm), round(height_mm * px_per_mm)), 255)
    draw = ImageDraw.Draw(image)
    width = max(1, round(PEN_MM * px_per_mm))
    for (ax, ay), (bx, by) in renderer.segments:
        draw.line([(ax * scale, -ay * scale), (bx * scale, -by * scale)], fill=0, width=width)
    image.save(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fonts", help="folder holding fon_en.bin and fon_hz.bin")
    parser.add_argument("out", help="PNG file to write")
    parser.add_argument("--px-per-mm", type=float, default=6.0)
    args = parser.parse_args()
    render(args.fonts, args.out, args.px_per_mm)


if __name__ == "__main__":
    main()
