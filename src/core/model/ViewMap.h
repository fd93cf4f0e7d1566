#pragma once

#include "model/Geometry.h"

namespace vantrel {

// The plot view's mapping between plotter units and window pixels. The window's y grows
// downward, so y is turned over against the view height; x = 0 lies 20 pixels and y = 0 lies
// 30 pixels in from the window's left and bottom edges before any offset.
struct ViewMap {
    double scale = 0.01; // pixels per plotter unit
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t height = 400;

    Point MapToScreen(Point p) const
    {
        return {TruncToInt(p.x * scale + 20 - offsetX), TruncToInt(height - p.y * scale - 30 - offsetY)};
    }

    Point MapToWorld(Point s) const
    {
        return {TruncToInt((static_cast<double>(offsetX) + s.x - 20) / scale),
                TruncToInt((static_cast<double>(height) - offsetY - s.y - 30) / scale)};
    }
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
