/*
 * Builds synthetic cutting pages out of geometry worked in millimetres and stored in plotter
 * units. Path helpers turn shapes into point lists, Curve tags a list with its kind of tool, and
 * the marker functions lay such curves out on a grid, one group of strokes to a piece. Finish then
 * mixes the groups, flattens them into one page and has its bounding box worked out. One Random
 * runs through a whole marker, so adding, dropping or moving a single draw changes what is drawn
 * after it.
 */
#include "Markers.h"

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vantrel::bench {

namespace {

using Path = std::vector<Point>;

// The engine's number sequence is fixed by the C++ standard, but the distributions and
// std::shuffle are not, so a seed repeats a marker only with the same standard library.
class Random {
public:
    explicit Random(unsigned seed) : m_engine(seed) {}
    double Between(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_engine); }
    // Both ends can come up, unlike Between, which leaves out hi. Whole(0, 2) therefore chooses
    // among three cases.
    int Whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
    template <class T> void Shuffle(std::vector<T>& v) { std::shuffle(v.begin(), v.end(), m_engine); }

private:
    std::mt19937 m_engine;
};

Point Mm(double x, double y)
{
    // At 1/40 mm a unit, 2.5 mm becomes 100 units.
    return {TruncToInt(x * kUnitsPerMm), TruncToInt(y * kUnitsPerMm)};
}

// Takes the points by value: a caller that still needs its path passes it by name and keeps it, as
// GarmentMarker does with the outline its notches are cut from.
CCurve Curve(int kind, Path points)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = std::move(points);
    return c;
}

// A circle from its rightmost point anticlockwise, back to where it started, its chords about
// this long (mm).
Path Circle(double cx, double cy, double r, double chord)
{
    // Rounding the count up keeps the chords no longer than asked, and tiny circles still get 12.
    // A radius of 2 mm with 0.5 mm chords gives 25.1, so 26 chords and 27 points.
    const int n = std::max(12, static_cast<int>(std::ceil(kTwoPi * r / chord)));
    Path p;
    for (int k = 0; k <= n; ++k)
        p.push_back(Mm(cx + r * std::cos(k * kTwoPi / n), cy + r * std::sin(k * kTwoPi / n)));
    // The cosine and sine of a full turn can miss those of zero by a rounding error, which the
    // conversion to units could widen to a whole unit. Copying the first point closes the path
    // exactly.
    p.back() = p.front();
    return p;
}

// A rectangle with rounded corners, anticlockwise from the middle of its lower side.
Path RoundedRectangle(double x0, double y0, double w, double h, double r, double chord)
{
    Path p = {Mm(x0 + w / 2, y0)};
    // Corner centres in the order lower right, upper right, upper left, lower left. It must match
    // the angles below, which start at minus 90 degrees for the first corner. The radius must not
    // exceed half of either side, or the centres cross over.
    const double cx[] = {x0 + w - r, x0 + w - r, x0 + r, x0 + r};
    const double cy[] = {y0 + r, y0 + h - r, y0 + h - r, y0 + r};
    // Steps for a quarter circle: radius 4 with 1 mm chords gives 6.3, so 7 steps and 8 points a
    // corner.
    const int steps = std::max(2, static_cast<int>(std::ceil(kPi / 2 * r / chord)));
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k <= steps; ++k) {
            // Corner 0 sweeps from -90 to 0 degrees, corner 1 from 0 to 90, and so on. The
            // straight sides need no points of their own: they join the last point of one corner
            // to the first of the next.
            const double a = (c - 1) * kPi / 2 + k * (kPi / 2) / steps;
            p.push_back(Mm(cx[c] + r * std::cos(a), cy[c] + r * std::sin(a)));
        }
    p.push_back(p.front());
    return p;
}

// Corners are in mm from (x0, y0) and are listed without repeating the first, which is added here
// to close the path. The list must not be empty, since front() needs a point.
Path Polygon(std::initializer_list<std::pair<double, double>> corners, double x0, double y0)
{
    Path p;
    for (const auto& [x, y] : corners)
        p.push_back(Mm(x0 + x, y0 + y));
    p.push_back(p.front());
    return p;
}

// The outline of a garment piece around (cx, cy): corners on an ellipse, joined by straight
// edges or by curves bulging out, flattened every 3 mm; anticlockwise, so the inside is on the
// left.
Path PieceOutline(Random& random, double cx, double cy, double w, double h)
{
    const int corners = random.Whole(6, 10);
    std::vector<std::pair<double, double>> at;
    for (int k = 0; k < corners; ++k) {
        // The shift is at most a quarter of a step either way, so neighbouring corners stay at
        // least half a step apart and their anticlockwise order holds. Notches relies on that
        // order to find the inside.
        const double a = (k + random.Between(-0.25, 0.25)) * kTwoPi / corners;
        const double s = random.Between(0.8, 1.0);
        at.push_back({cx + s * w / 2 * std::cos(a), cy + s * h / 2 * std::sin(a)});
    }
    Path p;
    for (int k = 0; k < corners; ++k) {
        const auto [ax, ay] = at[k];
        const auto [bx, by] = at[(k + 1) % corners];
        // Only the edge's start goes in here; its end is added as the start of the next edge, or
        // by the closing point after the loop.
        p.push_back(Mm(ax, ay));
        if (random.Between(0, 1) < 0.5)
            continue;
        const double length = std::hypot(bx - ax, by - ay);
        const double bulge = random.Between(0.05, 0.15) * length;
        // Control point of a quadratic curve: the edge's midpoint moved to the right of the
        // direction of travel, which is outwards here. The curve reaches half that far, so a 100
        // mm edge bulges by 2.5 to 7.5 mm.
        const double mx = (ax + bx) / 2 + bulge * (by - ay) / length;
        const double my = (ay + by) / 2 - bulge * (bx - ax) / length;
        // At least two steps, so that even a short curved edge gets a point between its corners.
        // An edge of 100 mm gets 33 steps and 32 points between.
        const int steps = std::max(2, static_cast<int>(length / 3));
        for (int s = 1; s < steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            const double u = 1 - t;
            p.push_back(Mm(u * u * ax + 2 * u * t * mx + t * t * bx, u * u * ay + 2 * u * t * my + t * t * by));
        }
    }
    p.push_back(p.front());
    return p;
}

// Short cuts from the outline inwards, square to it.
std::vector<CCurve> Notches(Random& random, const Path& outline)
{
    std::vector<CCurve> notches;
    const int count = random.Whole(6, 12);
    for (int n = 0; n < count; ++n) {
        // The last index is left out because the segment runs to i + 1. The outline repeats its
        // first point at the end, so the closing edge can be drawn too.
        const size_t i = static_cast<size_t>(random.Whole(0, static_cast<int>(outline.size()) - 2));
        const Point a = outline[i];
        const Point b = outline[i + 1];
        const double length = Distance(a, b);
        // Neighbouring points may fall on the same unit, which would make the division below one
        // by zero. Such a pick is dropped, so count is an upper limit.
        if (length < 1)
            continue;
        // The edge's direction turned left by 90 degrees and stretched to 4 mm. An edge running
        // along +x gives (0, 160) units, which points into an anticlockwise outline.
        const double nx = -Diff(b.y, a.y) / length * 4 * kUnitsPerMm;
        const double ny = Diff(b.x, a.x) / length * 4 * kUnitsPerMm;
        notches.push_back(Curve(kKindFullCut, {a, {TruncToInt(a.x + nx), TruncToInt(a.y + ny)}}));
    }
    return notches;
}

// A label of letters 5 by 7 mm drawn with the pen, each of two or three strokes.
std::vector<CCurve> Label(Random& random, double x0, double y0, int letters)
{
    std::vector<CCurve> strokes;
    for (int l = 0; l < letters; ++l) {
        // A 5 mm letter and a 1.5 mm gap.
        const double x = x0 + l * 6.5;
        for (int s = random.Whole(2, 3); s > 0; --s) {
            Path p;
            for (int k = random.Whole(2, 4); k > 0; --k)
                p.push_back(Mm(x + random.Between(0, 5), y0 + random.Between(0, 7)));
            strokes.push_back(Curve(kKindPen, p));
        }
    }
    return strokes;
}

// Mixes whole groups but keeps the order inside each one, so an outline put first in its group
// still precedes its notches and holes. The bounding box comes last, once the curves are in the
// page.
Marker Finish(std::string name, std::vector<std::vector<CCurve>> groups, Random& random)
{
    random.Shuffle(groups);
    Marker marker{std::move(name), {}};
    for (std::vector<CCurve>& group : groups)
        for (CCurve& curve : group)
            marker.page.m_Curves.push_back(std::move(curve));
    marker.page.m_strName = marker.name;
    marker.page.CalcBoundingBox();
    return marker;
}

} // namespace

Marker GarmentMarker()
{
    Random random(56);
    constexpr int kColumns = 8;
    constexpr int kRows = 7;
    constexpr double kCellW = 3000.0 / kColumns;
    constexpr double kCellH = 1600.0 / kRows;
    std::vector<std::vector<CCurve>> pieces;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const double cx = (c + 0.5) * kCellW;
            const double cy = (r + 0.5) * kCellH;
            // At most 95% of the cell, so the corners of a piece stay inside its own cell of 375
            // by about 229 mm.
            const double w = kCellW * random.Between(0.7, 0.95);
            const double h = kCellH * random.Between(0.7, 0.95);
            std::vector<CCurve> piece;
            const Path outline = PieceOutline(random, cx, cy, w, h);
            piece.push_back(Curve(kKindFullCut, outline));
            for (CCurve& notch : Notches(random, outline))
                piece.push_back(std::move(notch));
            for (int d = random.Whole(2, 4); d > 0; --d)
                piece.push_back(
                    Curve(kKindFullCut,
                          Circle(cx + random.Between(-w / 5, w / 5), cy + random.Between(-h / 5, h / 5), 2.0, 0.5)));
            piece.push_back(Curve(kKindPen, {Mm(cx + w / 6, cy - h / 4), Mm(cx + w / 6, cy + h / 4)}));
            // Six to ten letters run 37.5 to 63.5 mm from 25 mm left of the centre, well within
            // the narrowest piece of 262.5 mm.
            for (CCurve& stroke : Label(random, cx - 25, cy - 4, random.Whole(6, 10)))
                piece.push_back(std::move(stroke));
            pieces.push_back(std::move(piece));
        }
    return Finish("garment", std::move(pieces), random);
}

Marker StickerSheet()
{
    Random random(528);
    constexpr int kColumns = 24;
    constexpr int kRows = 22;
    constexpr double kCellW = 1200.0 / kColumns;
    constexpr double kCellH = 900.0 / kRows;
    std::vector<std::vector<CCurve>> stickers;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // A 5 mm margin on each side of the 50 by 40.9 mm cell leaves shapes of up to 40 by
            // 30.9 mm, 10 mm apart.
            const double x = c * kCellW + 5;
            const double y = r * kCellH + 5;
            const double w = kCellW - 10;
            const double h = kCellH - 10;
            Path shape;
            // Rows 17 to 21 hold 120 letters; the 17 rows before them hold 408 shapes.
            if (r >= 17) { // a letter: an L, a T or a box with a bar, all corners sharp
                const int letter = random.Whole(0, 2);
                if (letter == 0)
                    shape = Polygon({{0, 0}, {w, 0}, {w, h / 4}, {w / 3, h / 4}, {w / 3, h}, {0, h}}, x, y);
                else if (letter == 1)
                    shape = Polygon({{w / 3, 0},
                                     {2 * w / 3, 0},
                                     {2 * w / 3, 3 * h / 4},
                                     {w, 3 * h / 4},
                                     {w, h},
                                     {0, h},
                                     {0, 3 * h / 4},
                                     {w / 3, 3 * h / 4}},
                                    x, y);
                else
                    shape = Polygon({{0, 0},
                                     {w, 0},
                                     {w, h},
                                     {2 * w / 3, h},
                                     {2 * w / 3, h / 3},
                                     {w / 3, h / 3},
                                     {w / 3, h},
                                     {0, h}},
                                    x, y);
            } else {
                const int kind = random.Whole(0, 3);
                if (kind == 0)
                    shape = RoundedRectangle(x, y, w, h, 4, 1.0);
                else if (kind == 1)
                    shape = Circle(x + w / 2, y + h / 2, std::min(w, h) / 2, 0.5);
                else if (kind == 2)
                    shape = Polygon({{w / 2, 0},
                                     {w * 0.62, h * 0.35},
                                     {w, h * 0.4},
                                     {w * 0.7, h * 0.62},
                                     {w * 0.8, h},
                                     {w / 2, h * 0.78},
                                     {w * 0.2, h},
                                     {w * 0.3, h * 0.62},
                                     {0, h * 0.4},
                                     {w * 0.38, h * 0.35}},
                                    x, y);
                else
                    shape = RoundedRectangle(x, y, w, h * 0.7, h * 0.3, 0.8);
            }
            // A group of one, so Finish scatters the stickers singly over the whole sheet's order.
            stickers.push_back({Curve(kKindHalfCut, shape)});
        }
    // Crosses of two 10 mm strokes, centred 10 mm outside three corners of the sheet, so the page
    // has negative coordinates, down to -15 mm. The first element is spelled out as std::pair to
    // fix the type of the braced ones after it.
    for (const auto& [x, y] : {std::pair{-10.0, -10.0}, {1210.0, -10.0}, {-10.0, 910.0}})
        stickers.push_back(
            {Curve(kKindPen, {Mm(x - 5, y), Mm(x + 5, y)}), Curve(kKindPen, {Mm(x, y - 5), Mm(x, y + 5)})});
    return Finish("stickers", std::move(stickers), random);
}

Marker DieLine()
{
    Random random(12);
    std::vector<std::vector<CCurve>> nets;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const double x = c * 500.0 + 100;
            const double y = r * 500.0 + 100;
            std::vector<CCurve> net;
            // The corners at heights 70 and 220 are where the creases below end or meet, at 15,
            // 95, 145, 225 and 275 across. Move one and the other must move with it.
            net.push_back(Curve(
                kKindFullCut,
                Polygon({{15, 70},   {20, 25},   {90, 25},   {95, 70},   {100, 40},  {140, 40},  {145, 70},  {150, 25},
                         {160, 5},   {210, 5},   {220, 25},  {225, 70},  {230, 40},  {270, 40},  {275, 70},  {275, 220},
                         {270, 250}, {230, 250}, {225, 220}, {220, 265}, {150, 265}, {145, 220}, {140, 250}, {100, 250},
                         {95, 220},  {90, 265},  {80, 285},  {30, 285},  {20, 265},  {15, 220},  {0, 210},   {0, 80}},
                        x, y)));
            // Lies inside the first panel, which spans 15 to 95 by 70 to 220.
            net.push_back(Curve(kKindFullCut, RoundedRectangle(x + 30, y + 120, 50, 60, 5, 1.0)));
            for (const double cx : {15.0, 95.0, 145.0, 225.0})
                net.push_back(Curve(kKindHalfCut, {Mm(x + cx, y + 70), Mm(x + cx, y + 220)}));
            // The cross creases are cut up at the panel edges, so a net has eight short strokes
            // here instead of two long ones.
            for (const double cy : {70.0, 220.0})
                for (const auto& [a, b] : {std::pair{15.0, 95.0}, {95.0, 145.0}, {145.0, 225.0}, {225.0, 275.0}})
                    net.push_back(Curve(kKindHalfCut, {Mm(x + a, y + cy), Mm(x + b, y + cy)}));
            net.push_back(Curve(kKindPen, {Mm(x + 180, y + 140), Mm(x + 190, y + 150)}));
            net.push_back(Curve(kKindPen, {Mm(x + 180, y + 150), Mm(x + 190, y + 140)}));
            // Only in this marker is the order inside a group mixed as well, so a net's window or
            // creases may come before its outline.
            random.Shuffle(net); // the die-maker's layers: outline, creases, print, in any order
            nets.push_back(std::move(net));
        }
    return Finish("die-line", std::move(nets), random);
}

Marker Gaskets()
{
    Random random(54);
    std::vector<std::vector<CCurve>> gaskets;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 9; ++c) {
            const double cx = (c + 0.5) * 2500.0 / 9;
            const double cy = (r + 0.5) * 1500.0 / 6;
            // Rows are 250 mm apart and the radius stays within 110, so at least 30 mm is left
            // between gaskets. At 0.25 mm a chord the largest rim takes about 2765 points.
            const double outer = random.Between(60, 110);
            const double inner = outer * random.Between(0.45, 0.65);
            std::vector<CCurve> gasket = {Curve(kKindFullCut, Circle(cx, cy, outer, 0.25)),
                                          Curve(kKindFullCut, Circle(cx, cy, inner, 0.25))};
            const int holes = 2 * random.Whole(2, 4);
            // The ring is at least 21 mm wide (35% of 60), so a hole of up to 7 mm radius on its
            // middle line leaves 3.5 mm or more on either side.
            const double hole = random.Between(4, 7);
            for (int h = 0; h < holes; ++h) {
                const double a = h * kTwoPi / holes;
                gasket.push_back(Curve(kKindFullCut,
                                       Circle(cx + (outer + inner) / 2 * std::cos(a),
                                              cy + (outer + inner) / 2 * std::sin(a), hole, 0.25)));
            }
            gaskets.push_back(std::move(gasket));
        }
    return Finish("gaskets", std::move(gaskets), random);
}

// The markers have their own seeds, so a change to one leaves the others as they were.
std::vector<Marker> ReferenceMarkers()
{
    std::vector<Marker> markers;
    markers.push_back(GarmentMarker());
    markers.push_back(StickerSheet());
    markers.push_back(DieLine());
    markers.push_back(Gaskets());
    return markers;
}

COnePage ClosedPieces(size_t count)
{
    // The count is the seed, so a smaller page is not simply the beginning of a larger one.
    Random random(static_cast<unsigned>(count));
    COnePage page;
    for (size_t i = 0; i < count; ++i) {
        // Centres keep 10 mm from the border and radii stay within 7.5 mm, so no piece leaves the
        // area. Nothing keeps pieces from overlapping.
        const double cx = random.Between(10, 2490);
        const double cy = random.Between(10, 1490);
        const double r = random.Between(2.5, 7.5);
        if (i % 2 == 0) {
            // The chord is the circumference divided by the wanted number, so Circle divides it
            // back to about that many chords.
            page.m_Curves.push_back(Curve(kKindFullCut, Circle(cx, cy, r, kTwoPi * r / random.Whole(20, 60))));
            continue;
        }
        // A square turned a little, with its corners rounded off unevenly: sharp corners the
        // preparation loops, and bends between.
        Path square;
        const double turn = random.Between(0, kPi / 2);
        for (int k = 0; k < 4; ++k)
            for (int s = 0; s < random.Whole(4, 14); ++s) {
                // A corner is a run of points 0.02 rad apart on the circle, 0.1 mm or 4 units at a
                // radius of 5 mm. With at most 14 points it covers 0.26 rad, far short of the next
                // corner a quarter turn on; the jump between the runs is the side.
                const double a = turn + k * kPi / 2 + s * 0.02;
                square.push_back(Mm(cx + r * std::cos(a), cy + r * std::sin(a)));
            }
        square.push_back(square.front());
        page.m_Curves.push_back(Curve(kKindFullCut, square));
    }
    page.CalcBoundingBox();
    return page;
}

} // namespace vantrel::bench
