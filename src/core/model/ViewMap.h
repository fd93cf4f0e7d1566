#pragma once

#include "model/Geometry.h"

namespace vantrel {

// The plot view's mapping between plotter units and window pixels. The window's y grows
// downward, so y is turned over against the view height; x = 0 lies 20 pixels and y = 0 lies
// 30 pixels in from the window's left and bottom edges before any offset.
//
// A page's points can be shifted on the way: the placement view draws a page where it will be
// cut on the table, and tests the mouse against it there. Without a shift the mapping is exactly
// the one above.
struct ViewMap {
    double scale = 0.01; // pixels per plotter unit
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t height = 400;
    Point shift{};       // plotter units added to every point before it is mapped

    Point MapToScreen(Point p) const
    {
        return {TruncToInt((p.x + static_cast<double>(shift.x)) * scale + 20 - offsetX),
                TruncToInt(height - (p.y + static_cast<double>(shift.y)) * scale - 30 - offsetY)};
    }

    Point MapToWorld(Point s) const
    {
        return {TruncToInt((static_cast<double>(offsetX) + s.x - 20) / scale - shift.x),
                TruncToInt((static_cast<double>(height) - offsetY - s.y - 30) / scale - shift.y)};
    }

    ViewMap Shifted(Point by) const
    {
        ViewMap map = *this;
        map.shift = by;
        return map;
    }
};

// The maps a page's curves are drawn and hit with, one per tool: in the placement view each
// knife's curves lie moved by that knife's offset. Kinds that are neither knife take the pen's.
struct ToolMaps {
    ViewMap pen;
    ViewMap halfCut;
    ViewMap fullCut;

    static ToolMaps Same(const ViewMap& map) { return {map, map, map}; }
    const ViewMap& For(int kind) const; // Curve.cpp
};

// A screen rectangle; a point is inside when left <= x < right and top <= y < bottom.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool Contains(Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
};

} // namespace vantrel
