#pragma once

#include "formats/Flatten.h"

#include <cstddef>
#include <map>
#include <string>
#include <variant>
#include <vector>

// The entities of a DXF drawing as the reader keeps them between reading and drawing: blocks may
// be inserted before they are defined, so nothing is drawn until the whole file has been read.
// Angles are in radians, coordinates in drawing units.
namespace vantrel::dxf {

// Splines of a higher degree are refused.
inline constexpr int kMaxSplineDegree = 25;

struct Vertex {
    double x = 0, y = 0, bulge = 0;
};

struct Polyline {
    std::vector<Vertex> vertices;
    bool closed = false;
};

struct Arc { // also CIRCLE, with a sweep of a full turn
    Vec2 centre;
    double radius = 0, start = 0, sweep = 0;
};

struct Ellipse {
    Vec2 centre, major; // major: the end of the major axis, from the centre
    double ratio = 1, start = 0, sweep = 0;
};

struct Spline {
    int degree = 0;
    bool closed = false;
    std::vector<double> knots;
    std::vector<double> cx, cy, weights; // control points
    std::vector<Vec2> fit;
    Vec2 startTangent, endTangent; // of a spline by fit points; (0, 0) when the file gives none
};

struct Insert {
    std::string block;
    Vec2 at;
    double sx = 1, sy = 1, angle = 0;
    int columns = 1, rows = 1;
    double columnSpacing = 0, rowSpacing = 0;
};

struct Text {
    std::string text; // in the stroke fonts' code page, lines split at '\n'
    Vec2 at;
    double height = 0, angle = 0;
    int column = 0;        // 0 left, 1 centre, 2 right
    int row = 0;           // 0 bottom, 1 middle, 2 top: where `at` lies on the text
    double lineStep = 0;   // MTEXT: from one line's top to the next, in drawing units
};

struct Entity {
    std::string type;  // as in the file: "LINE", "LWPOLYLINE", ...
    std::size_t line = 0; // where it begins in the file
    std::string layer;
    bool mirrored = false; // extrusion (0, 0, -1): object x runs along -x
    std::variant<Polyline, Arc, Ellipse, Spline, Insert, Text> shape;
};

struct Block {
    Vec2 base;
    std::vector<Entity> entities;
};

struct Contents {
    double unitMm = 1; // millimetres per drawing unit
    std::vector<Entity> model;
    std::map<std::string, Block> blocks; // by upper-case name
};

} // namespace vantrel::dxf
