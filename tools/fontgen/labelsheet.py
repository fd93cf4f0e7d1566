#!/usr/bin/python3
"""Imports a plot file through vantrel-cli and draws its pages into a PNG.

Unlike preview.py, which lays labels out itself, this goes through the
program's own reader, label renderer and page preparation, so the picture
shows what an import of the file gives. Pages are placed one below the other,
in plot coordinates (40 units to the millimetre, y upward). Pen curves are
black, half-cut curves blue, full-cut curves red. Needs Debian's python3-pil.

Usage: labelsheet.py VANTREL_CLI PLOT_FILE OUT.png [--px-per-mm N]
"""

import argparse
import json
import subprocess
import sys

from PIL import Image, ImageDraw

UNITS_PER_MM = 40
MARGIN_MM = 5
GAP_MM = 10
COLOURS = {1: (0, 0, 0), 2: (0, 0, 200), 4: (200, 0, 0)}
# Keep the file's own coordinates: no move to the table's corner, no split into page lengths.
KEEP_PLACE = ["--set", "AutoMoveToLeft=0", "--set", "AutoMoveToBottom=0", "--set", "PLTFilePageLen=0"]


def import_pages(cli, plot):
    run = subprocess.run([cli, "import", *KEEP_PLACE, plot], capture_output=True, text=True)
    sys.stderr.write(run.stderr)
    result = json.loads(run.stdout)
    for load in result["loads"]:
        if load["result"] != 0:
            sys.exit(f"{load['file']}: import failed with {load['result']}")
    return result["pages"]


def bounds(page):
    xs = [x for c in page["curves"] for x, _ in c["points"]]
    ys = [y for c in page["curves"] for _, y in c["points"]]
    return min(xs), min(ys), max(xs), max(ys)


def draw(pages, out, px_per_mm):
    scale = px_per_mm / UNITS_PER_MM
    boxes = [bounds(p) for p in pages]
    margin = round(MARGIN_MM * px_per_mm)
    gap = round(GAP_MM * px_per_mm)
    width = max(round((b[2] - b[0]) * scale) for b in boxes) + 2 * margin
    height = sum(round((b[3] - b[1]) * scale) for b in boxes) + 2 * margin + gap * (len(boxes) - 1)
    image = Image.new("RGB", (width + 1, height + 1), "white")
    pen = ImageDraw.Draw(image)
    top = margin
    for page, (x0, y0, x1, y1) in zip(pages, boxes):
        def to_pixel(p):
            return (margin + (p[0] - x0) * scale, top + (y1 - p[1]) * scale)
        for curve in page["curves"]:
            points = [to_pixel(p) for p in curve["points"]]
            pen.line(points, fill=COLOURS.get(curve["kind"], (0, 0, 0)), width=1)
        top += round((y1 - y0) * scale) + gap
    image.save(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("plot")
    parser.add_argument("out")
    parser.add_argument("--px-per-mm", type=float, default=4)
    args = parser.parse_args()
    pages = [p for p in import_pages(args.cli, args.plot) if p["curves"]]
    if not pages:
        sys.exit(f"{args.plot}: nothing drawn")
    draw(pages, args.out, args.px_per_mm)


if __name__ == "__main__":
    main()
