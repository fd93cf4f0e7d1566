#pragma once

#include "model/Geometry.h"
#include "model/ViewMap.h"

#include <span>
#include <vector>

namespace vantrel {

// Tool kinds of a curve. A page archive may carry any other number, and the two families of
// tests below take such a kind differently, on purpose:
// - the groups split every kind at the half cut: 1 and below go with the pen (page order, boxes,
//   colours, the pen pass of the point list), 2 and above with the cuts;
// - the tools name one kind exactly: only kind 1 is spared the knife's path shaping and exported
//   with the pen number, and only 2 and 4 get the knife passes of the point list.
enum CurveKind : int { kKindPen = 1, kKindHalfCut = 2, kKindFullCut = 4 };

constexpr bool IsPenGroup(int kind) { return kind < kKindHalfCut; }
constexpr bool IsCutGroup(int kind) { return kind >= kKindHalfCut; }
constexpr bool IsPenTool(int kind) { return kind == kKindPen; }
constexpr bool IsHalfCutTool(int kind) { return kind == kKindHalfCut; }
constexpr bool IsFullCutTool(int kind) { return kind == kKindFullCut; }
// The machine is sent every pen-group kind, drawn with the pen, and the two knives' kinds; a cut
// kind other than those is not sent.
constexpr bool IsSentKind(int kind) { return IsPenGroup(kind) || IsHalfCutTool(kind) || IsFullCutTool(kind); }

// Direction classes, from the chord between the last point L and the first point F.
enum CurveDirection : int {
    kDirClosed = 0,       // F == L
    kDirRightToLeft = 1,  // |dy| <= |dx|, dx >= 1
    kDirLeftToRight = 2,  // |dy| <= |dx|, dx <= 0 (a tie counts as horizontal)
    kDirDownward = 3,     // |dy| > |dx|, dy >= 1
    kDirUpward = 4,       // |dy| > |dx|, dy <= 0
};

// One polyline that the machine draws with the pen or cuts with one of its knives. The box,
// direction class and length are caches: only the operations that name them refresh them.
class CCurve {
public:
    std::vector<Point> m_pPoints;
    int m_bSelected = 0;
    int m_nKind = kKindPen;
    int32_t m_nMinX = 0;
    int32_t m_nMaxX = 0;
    int32_t m_nMinY = 0;
    int32_t m_nMaxY = 0;
    int m_nDirection = kDirClosed;
    double m_dLength = 0.0;

    // Copies selection, kind, box and points; direction and length are left as they were.
    void CopyFrom(const CCurve& src);
    bool operator==(const CCurve&) const = default;

    void CalcBoundingBox();
    // Drops consecutive duplicate points on the way.
    void CalcLength();
    void CalcDirection();

    void Reverse();
    // Subtracts (dx, dy) from every point and moves the box along.
    void Offset(int32_t dx, int32_t dy);
    void Scale(double sx, double sy);
    void Shear(double angle, int32_t width);
    void ExtendStart(double d);
    void ExtendEnd(double d);
    void RemoveCollinear();

    // Shaping of the path for the machine, run by the cut-path preparation (CutPath.cpp).
    // One smoothing pass: each gentle bend between long enough segments becomes two points, d
    // before and d after it.
    void ChamferPass(double d);
    // At each sharp corner between long enough segments, an arc of the radius round the corner.
    void AddCornerLoops(int32_t radius);
    // Both ends of a long enough curve moved outward by e along their segments.
    void ExtendEnds(int32_t e);

    bool ContainsPoint(int32_t px, int32_t py) const;
    // ContainsPoint over the curve as an outline: when it comes back to its start and then runs
    // on without ending there (a knife's overcut), only up to its return, so that the tail counts
    // nothing beside it as inside.
    bool OutlineContainsPoint(int32_t px, int32_t py) const;
    bool IsInsideRect(const ViewMap& map, const ScreenRect& rect) const;
    bool HitTest(const ViewMap& map, int32_t sx, int32_t sy) const;
};

// A curve's outline, as OutlineContainsPoint reads it, with its edges sorted into bands of y: an
// edge turns the winding count of a point only when it crosses the point's line, so a test
// visits only the edges of one band instead of every edge. Built in time linear in the curve's
// points, it answers exactly as OutlineContainsPoint does. It refers to the curve's points, which
// must not change while it is in use.
class OutlineIndex {
public:
    explicit OutlineIndex(const CCurve& curve);
    bool Contains(int32_t px, int32_t py) const;

private:
    std::span<const Point> m_points;
    int64_t m_bottom = 0;
    int64_t m_bandHeight = 1;
    std::vector<uint32_t> m_bandStart; // band b holds m_edges[m_bandStart[b] .. m_bandStart[b + 1])
    std::vector<uint32_t> m_edges;     // edge i runs from m_points[i] to m_points[i + 1]
};

} // namespace vantrel
