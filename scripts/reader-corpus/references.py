"""Writes the reference geometry of the reader corpus (see scripts/make-reader-corpus) and the
ezdxf drawing, each read by another program than ours: ezdxf for DXF, svgelements for SVG, and
the small HP-GL reader below for the plot files."""
import math
import re
import sys
from pathlib import Path

import ezdxf
from ezdxf import disassemble
from ezdxf.path import make_path
import svgelements

FINE = 0.001  # mm: the references are flattened this finely
UNITS_MM = {0: 1, 1: 25.4, 2: 304.8, 4: 1, 5: 10, 6: 1000}


def write(path, polylines):
    with open(path, "w") as f:
        for pl in polylines:
            if len(pl) >= 2:
                f.write(" ".join(f"{x:.4f} {y:.4f}" for x, y in pl) + "\n")


def make_ezdxf(path):
    doc = ezdxf.new("R2010")
    doc.units = 4  # millimetres
    msp = doc.modelspace()
    msp.add_line((0, 0), (30, 5))
    msp.add_lwpolyline([(40, 0, 0.5), (60, 0, -1), (60, 20, 0), (40, 20, 0.3)], format="xyb", close=True)
    msp.add_arc((15, 30), 8, 30, 250)
    msp.add_circle((40, 35), 6)
    msp.add_ellipse((70, 35), major_axis=(10, 4), ratio=0.4, start_param=0.3, end_param=5.5)
    msp.add_open_spline([(0, 50), (10, 65), (20, 45), (30, 70), (40, 50)], degree=3)
    msp.add_rational_spline([(50, 50), (60, 70), (70, 50), (80, 70)], weights=[1, 3, 0.5, 1], degree=3)
    msp.add_spline([(0, 80), (12, 90), (25, 78), (33, 95), (45, 85)])
    tangent = msp.add_spline([(55, 80), (65, 95), (80, 85)])
    tangent.dxf.start_tangent = (0, 1, 0)
    tangent.dxf.end_tangent = (1, -1, 0)
    inner = doc.blocks.new("INNER", base_point=(1, 1))
    inner.add_lwpolyline([(0, 0), (6, 0), (6, 3), (0, 3)], close=True)
    inner.add_arc((3, 1.5), 1, 0, 180)
    outer = doc.blocks.new("OUTER")
    outer.add_blockref("INNER", (2, 2), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 0.8})
    outer.add_circle((0, 0), 2)
    msp.add_blockref("OUTER", (100, 10), dxfattribs={"rotation": -15})
    grid = msp.add_blockref("INNER", (100, 50))
    grid.grid(size=(3, 4), spacing=(10, 12))
    doc.saveas(path)


def dxf_reference(path):
    doc = ezdxf.readfile(path)
    scale = UNITS_MM.get(doc.header.get("$INSUNITS", 0), 1)
    lines = []
    for e in disassemble.recursive_decompose(doc.modelspace()):
        if e.dxftype() not in ("LINE", "LWPOLYLINE", "POLYLINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE"):
            continue
        for sub in make_path(e).sub_paths():
            lines.append([(v.x * scale, v.y * scale) for v in sub.flattening(FINE, segments=16)])
    return lines


def svg_reference(path):
    svg = svgelements.SVG.parse(str(path), ppi=96, reify=False)
    mm = 25.4 / 96
    top = svg.height * mm
    lines = []
    for element in svg.elements():
        if not isinstance(element, svgelements.Shape) or isinstance(element, svgelements.Text):
            continue
        if element.stroke is None and element.fill is None:
            continue
        if (element.stroke is None or element.stroke.value is None) and (element.fill is None or element.fill.value is None):
            continue
        # Sampled in the shape's own coordinates, each point then taken through its transform:
        # reified arcs under a skew come out wrong.
        shape = svgelements.Path(element)
        matrix = svgelements.Matrix(shape.transform)
        shape.transform = svgelements.Matrix()
        for sub in shape.as_subpaths():
            points = []
            for segment in svgelements.Path(sub):
                if isinstance(segment, svgelements.Move):
                    points = [segment.end] if not points else points
                    continue
                straight = isinstance(segment, (svgelements.Line, svgelements.Close))
                steps = 1 if straight else max(1, math.ceil(segment.length(error=1e-6) * mm * abs(matrix.determinant) ** 0.5 / 0.1))
                for i in range(1 if points else 0, steps + 1):
                    points.append(segment.point(i / steps))
            placed = [matrix.point_in_matrix_space(p) for p in points]
            lines.append([(p.x * mm, top - p.y * mm) for p in placed])
    return lines


def hpgl_reference(path):
    """PU, PD, PA and PR with absolute or relative pairs, at 40 units a millimetre."""
    text = Path(path).read_text(errors="replace")
    lines, current, pen, down, relative = [], None, (0.0, 0.0), False, False
    for mnemonic, args in re.findall(r"([A-Z]{2})([^A-Z;]*)", text):
        numbers = [float(v) for v in re.findall(r"[-+]?\d*\.?\d+", args)]
        if mnemonic == "IN":
            down, relative = False, False
        elif mnemonic == "PA":
            relative = False
        elif mnemonic == "PR":
            relative = True
        elif mnemonic in ("PU", "PD"):
            down = mnemonic == "PD"
        else:
            continue
        if not down:
            current = None
        for i in range(0, len(numbers) - 1, 2):
            to = (pen[0] + numbers[i], pen[1] + numbers[i + 1]) if relative else (numbers[i], numbers[i + 1])
            if down:
                if current is None:
                    current = [pen]
                    lines.append(current)
                current.append(to)
            pen = to
    return [[(x / 40, y / 40) for x, y in pl] for pl in lines]


def main(out):
    out = Path(out)
    make_ezdxf(out / "ezdxf.dxf")
    write(out / "ezdxf.dxf.ref", dxf_reference(out / "ezdxf.dxf"))
    write(out / "inkscape.dxf.ref", dxf_reference(out / "inkscape.dxf"))
    write(out / "inkscape.svg.ref", svg_reference(out / "inkscape.svg"))
    write(out / "inkscape.plt.ref", hpgl_reference(out / "inkscape.plt"))
    write(out / "pstoedit.plt.ref", hpgl_reference(out / "pstoedit.plt"))


if __name__ == "__main__":
    main(sys.argv[1])
