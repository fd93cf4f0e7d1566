/*
 * Turns ASCII DXF bytes into one page in two passes: Collect fills Contents, then a Painter walks
 * the model entities and goes down recursively into the blocks they insert. The walk carries a
 * transform to millimetres and the layer inherited from the insert, and std::visit picks the Draw
 * overload for the shape. A Draw opens a path with Start and extends it with To or the drawing's
 * emitter. The first failure sets m_error and returns false through the whole recursion, so
 * ReadDxf yields either a full page or a message.
 */
#include "formats/DxfReader.h"

#include "formats/Drawing.h"
#include "formats/DxfCollect.h"
#include "formats/DxfSplines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace vantrel {

namespace {

using namespace dxf;

constexpr std::string_view kInheritedLayer = "0"; // entities of a block on this layer take the insert's
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;
constexpr double kMmPerCm = 10;
// The stroke fonts' default cell is 0.285 cm wide for 0.375 cm high.
constexpr double kCharWidthPerHeight = 0.285 / 0.375;
// Label origins of the stroke fonts by column (left, centre, right) for a reference point at the
// top of the text (3, 6, 9), in its middle (2, 5, 8) and at its bottom (1, 4, 7).
constexpr int kTopOrigins[] = {3, 6, 9};
constexpr int kBottomOrigins[] = {1, 4, 7};

// Contents keys its blocks by upper-case name, so an insert's block name must pass through here
// before the lookup. Bytes outside a to z stay as they are, whatever the locale.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool Finite(Vec2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Draws the collected entities: each entity with its transform, blocks expanded where inserted.
class Painter {
public:
    // The contents, drawing and tool maps are held by reference and must outlive the painter.
    Painter(const Contents& contents, Drawing& drawing, const ImportToolMaps& tools, LabelRenderer* labels)
        : m_contents(contents), m_drawing(drawing), m_tools(tools), m_labels(labels)
    {
    }

    // Meant for one call per painter, since the instance count and font flags are not reset.
    // `error` is overwritten on success too, with an empty string.
    bool Paint(std::string& error, bool& fontsFailed)
    {
        // The outermost transform: with unitMm at 25.4, a point at x = 2 lands at 50.8 mm. The
        // empty layer passed next marks the top level, where nothing is inherited.
        const Affine toMm = Affine::Scale(m_contents.unitMm, m_contents.unitMm);
        const bool ok = Entities(m_contents.model, toMm, "", 0);
        error = m_error;
        fontsFailed = m_fontsFailed;
        return ok;
    }

private:
    // Returns false so that a caller can record the reason and leave in one statement. For an
    // entity inside a block the line is that of the entity, not of the insert.
    bool Fail(const Entity& e, const std::string& why)
    {
        m_error = e.type + " at line " + std::to_string(e.line) + ": " + why;
        return false;
    }

    bool Entities(const std::vector<Entity>& entities, const Affine& to, const std::string& insertLayer, int depth)
    {
        for (const Entity& e : entities) {
            // `insertLayer` was itself resolved one level up, so layer 0 passes through nested
            // inserts: an insert on CUT holding an insert on 0 holding a line on 0 gives the line
            // CUT. At the top level layer 0 stays 0.
            const std::string& layer = !insertLayer.empty() && e.layer == kInheritedLayer ? insertLayer : e.layer;
            // The mirror is applied to the object coordinates before the rest of the transform:
            // object x = 5 becomes -5 and is then placed and scaled.
            const Affine local = e.mirrored ? to.After(Affine::Scale(-1, 1)) : to;
            if (!std::visit([&](const auto& shape) { return Draw(e, shape, local, layer, depth); }, e.shape))
                return false;
            // Draw overloads that stop early on a full drawing still return true; this check is
            // what turns that into a refusal.
            if (m_drawing.Full())
                return Fail(e, "the drawing makes more than " + std::to_string(kMaxDrawingPoints) + " points");
        }
        return true;
    }

    bool Draw(const Entity& e, const Polyline& p, const Affine& to, const std::string& layer, int)
    {
        const auto& v = p.vertices;
        // Must come before v[0] and v.size() - 1, which would wrap round for an empty list.
        if (v.empty())
            return true;
        if (!std::all_of(v.begin(), v.end(), [](const Vertex& x) { return Finite({x.x, x.y}) && std::isfinite(x.bulge); }))
            return Fail(e, "a vertex is not a finite number");
        m_drawing.Start(m_tools.ToolOfLayer(layer), to.Apply({v[0].x, v[0].y}));
        // Four vertices make three segments when open and four when closed, the last running from
        // v[3] back to v[0] through the modulus below.
        const std::size_t segments = p.closed ? v.size() : v.size() - 1;
        for (std::size_t i = 0; i < segments && !m_drawing.Full(); ++i)
            Segment(v[i], v[(i + 1) % v.size()], to);
        return true;
    }

    // A bulge b is the tangent of a quarter of the arc's angle, positive counter-clockwise.
    void Segment(const Vertex& a, const Vertex& b, const Affine& to)
    {
        const Vec2 end{b.x, b.y};
        if (a.bulge == 0) {
            m_drawing.To(to.Apply(end));
            return;
        }
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double chord = std::hypot(dx, dy);
        // Equal end points give no direction to place a centre from, and dy / chord below would
        // divide by zero.
        if (chord == 0) {
            m_drawing.To(to.Apply(end));
            return;
        }
        // For a = (0, 0), b = (2, 0) and bulge 0.4142 the angle is 90 degrees, the radius 1.414, h
        // is 1 and the centre (1, 1); the arc runs from -135 to -45 degrees and ends at b. A
        // negative bulge makes h negative and puts the centre on the right of the chord, as does a
        // positive one above 1.
        const double angle = 4 * std::atan(a.bulge);
        const double radius = chord / (2 * std::sin(std::fabs(angle) / 2));
        const double h = chord / 2 / std::tan(angle / 2); // from the chord's middle to the centre, leftwards
        const Vec2 centre{(a.x + b.x) / 2 - dy / chord * h, (a.y + b.y) / 2 + dx / chord * h};
        const double start = std::atan2(a.y - centre.y, a.x - centre.x);
        FlattenArc(centre, radius, radius, 0, start, angle, to, m_drawing.Emitter());
    }

    bool Draw(const Entity& e, const Arc& a, const Affine& to, const std::string& layer, int)
    {
        if (!Finite(a.centre) || !std::isfinite(a.radius) || !std::isfinite(a.start))
            return Fail(e, "the centre, radius or angle is not a finite number");
        // The path has to be opened at the arc's first point before the flattened points follow: a
        // circle of radius 5 about (10, 0) with start 0 opens at (15, 0).
        const Vec2 first{a.centre.x + a.radius * std::cos(a.start), a.centre.y + a.radius * std::sin(a.start)};
        m_drawing.Start(m_tools.ToolOfLayer(layer), to.Apply(first));
        FlattenArc(a.centre, a.radius, a.radius, 0, a.start, a.sweep, to, m_drawing.Emitter());
        return true;
    }

    bool Draw(const Entity& e, const Ellipse& el, const Affine& to, const std::string& layer, int)
    {
        // The major axis vector gives both length and direction: (3, 4) with ratio 0.5 makes rx 5,
        // ry 2.5 and a rotation of about 53.13 degrees.
        const double rx = std::hypot(el.major.x, el.major.y);
        const double ry = rx * el.ratio;
        const double rotation = std::atan2(el.major.y, el.major.x);
        if (!Finite(el.centre) || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(el.start))
            return Fail(e, "the centre, axes or parameters are not finite numbers");
        // The curve is flattened about the origin along its own axes, so centre and rotation live
        // in this transform. `start` is the ellipse's parameter, not the polar angle of the point.
        const Affine local = to.After(Affine::Translate(el.centre.x, el.centre.y)).After(Affine::Rotate(rotation));
        m_drawing.Start(m_tools.ToolOfLayer(layer), local.Apply({rx * std::cos(el.start), ry * std::sin(el.start)}));
        FlattenArc({}, rx, ry, 0, el.start, el.sweep, local, m_drawing.Emitter());
        return true;
    }

    bool Draw(const Entity& e, const Spline& s, const Affine& to, const std::string& layer, int);
    bool Draw(const Entity& e, const Insert& ins, const Affine& to, const std::string& layer, int depth);
    bool Draw(const Entity& e, const Text& t, const Affine& to, const std::string& layer, int);

    const Contents& m_contents;
    Drawing& m_drawing;
    const ImportToolMaps& m_tools;
    // May be null; text entities are then passed over without an error.
    LabelRenderer* m_labels;
    std::set<std::string> m_inserting; // the blocks being expanded, to refuse a block inside itself
    // Runs over the whole drawing, nested inserts included, and is never lowered.
    std::size_t m_instances = 0;
    bool m_fontsLoaded = false;
    // Lets ReadDxf tell unreadable fonts from a drawing it refuses.
    bool m_fontsFailed = false;
    std::string m_error;
};

// The point at parameter t of a NURBS curve, by de Boor's algorithm on weighted points.
Vec2 SplinePoint(const Spline& s, double t)
{
    // Relies on the checks in Draw for splines: a degree that fits the arrays below, at least
    // degree + 1 control points, and n + p + 1 rising knots.
    const int p = s.degree;
    const std::size_t n = s.cx.size();
    std::size_t k = static_cast<std::size_t>(p);
    // Finds the knot span holding t, stopping at n - 1 so that the curve's end uses the last span.
    // With degree 2, four points and knots 0 0 0 1 2 2 2, both t = 1 and t = 2 give k = 3.
    while (k + 1 < n && s.knots[k + 1] <= t)
        ++k;
    double x[kMaxSplineDegree + 1], y[kMaxSplineDegree + 1], w[kMaxSplineDegree + 1];
    for (int j = 0; j <= p; ++j) {
        const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
        // A weight of zero or less counts as 1, which keeps the division at the end away from zero
        // for t within the curve's range.
        w[j] = s.weights[i] > 0 ? s.weights[i] : 1;
        x[j] = s.cx[i] * w[j];
        y[j] = s.cy[i] * w[j];
    }
    for (int r = 1; r <= p; ++r) {
        // Runs downwards because x[j - 1] must still hold the previous round's value when x[j] is
        // computed.
        for (int j = p; j >= r; --j) {
            const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
            const double span = s.knots[i + static_cast<std::size_t>(p) + 1 - static_cast<std::size_t>(r)] - s.knots[i];
            // Repeated knots make the span zero; taking a = 0 keeps the earlier point and avoids 0
            // / 0.
            const double a = span == 0 ? 0 : (t - s.knots[i]) / span;
            x[j] = (1 - a) * x[j - 1] + a * x[j];
            y[j] = (1 - a) * y[j - 1] + a * y[j];
            w[j] = (1 - a) * w[j - 1] + a * w[j];
        }
    }
    return {x[p] / w[p], y[p] / w[p]};
}

bool Painter::Draw(const Entity& e, const Spline& given, const Affine& to, const std::string& layer, int)
{
    const int tool = m_tools.ToolOfLayer(layer);
    Spline fitted;
    if (given.cx.empty()) { // fit points only: the curve through them
        if (!std::all_of(given.fit.begin(), given.fit.end(), Finite) || !Finite(given.startTangent) ||
            !Finite(given.endTangent))
            return Fail(e, "a fit point or tangent is not a finite number");
        // A copy, because the contents are const and the fit writes the control points and knots
        // that the checks below then test like those from a file.
        fitted = given;
        if (!FitThroughPoints(fitted))
            return Fail(e, "neither control points nor two different fit points");
    }
    const Spline& s = given.cx.empty() ? fitted : given;
    const std::size_t n = s.cx.size();
    const auto p = static_cast<std::size_t>(s.degree);
    // Keeps SplinePoint within its fixed arrays and its first span within the control points.
    if (s.degree < 1 || s.degree > kMaxSplineDegree || n < p + 1)
        return Fail(e, "degree " + std::to_string(s.degree) + " with " + std::to_string(n) + " control points");
    // A cubic with 4 control points needs 8 knots.
    if (s.knots.size() != n + p + 1)
        return Fail(e, std::to_string(s.knots.size()) + " knots for " + std::to_string(n) +
                           " control points of degree " + std::to_string(s.degree) + ", expected " +
                           std::to_string(n + p + 1));
    // Equal neighbours pass, as in 0 0 0 0 1 1 1 1. Finiteness is tested as well because
    // comparisons with NaN are false and sorting alone could let one through.
    if (!std::is_sorted(s.knots.begin(), s.knots.end()) ||
        !std::all_of(s.knots.begin(), s.knots.end(), [](double k) { return std::isfinite(k); }))
        return Fail(e, "the knots do not rise");
    for (std::size_t i = 0; i < n; ++i)
        if (!Finite({s.cx[i], s.cy[i]}) || !std::isfinite(s.weights[i]))
            return Fail(e, "control point " + std::to_string(i + 1) + " is not a finite number");
    // The curve begins at knot p rather than at knot 0.
    m_drawing.Start(tool, to.Apply(SplinePoint(s, s.knots[p])));
    FlattenSpline(s, to, m_drawing.Emitter(), [&] { return m_drawing.Full(); });
    return true;
}

// The block's entities go through: the insert's array offset, its rotation and scale, and the
// block's base point taken to the origin.
bool Painter::Draw(const Entity& e, const Insert& ins, const Affine& to, const std::string& layer, int depth)
{
    const std::string name = Upper(ins.block);
    const auto block = m_contents.blocks.find(name);
    if (block == m_contents.blocks.end())
        return Fail(e, "block \"" + ins.block + "\" is not defined");
    // m_inserting holds the blocks on the current path down, so A inside B inside A is caught here
    // before the recursion could run on.
    if (m_inserting.contains(name))
        return Fail(e, "block \"" + ins.block + "\" is inserted within itself");
    if (depth >= kMaxInsertDepth)
        return Fail(e, "block \"" + ins.block + "\" is inserted " + std::to_string(depth + 1) +
                           " blocks deep; blocks nest at most " + std::to_string(kMaxInsertDepth) + " deep");
    if (!Finite(ins.at) || !std::isfinite(ins.sx) || !std::isfinite(ins.sy) || !std::isfinite(ins.angle) ||
        !std::isfinite(ins.columnSpacing) || !std::isfinite(ins.rowSpacing))
        return Fail(e, "the insertion point, scale, angle or spacing is not a finite number");
    m_inserting.insert(name);
    // With base (1, 1), scale 2, column spacing 10, angle 90 degrees and insertion at (100, 0),
    // the block point (3, 1) in column 1 goes to (2, 0), (4, 0), (14, 0), (0, 14) and finally
    // (100, 14). The spacing is thus rotated with the insert but not scaled.
    const Affine placed = to.After(Affine::Translate(ins.at.x, ins.at.y)).After(Affine::Rotate(ins.angle));
    const Affine shape = Affine::Scale(ins.sx, ins.sy).After(Affine::Translate(-block->second.base.x, -block->second.base.y));
    bool ok = true;
    // A row or column count of zero or less draws nothing and still succeeds.
    for (int r = 0; ok && r < ins.rows; ++r) {
        for (int c = 0; ok && c < ins.columns; ++c) {
            // Counted per cell, even for a block without entities, so huge arrays that make no
            // points are bounded too.
            if (++m_instances > kMaxBlockInstances) {
                ok = Fail(e, "the drawing places more than " + std::to_string(kMaxBlockInstances) + " block instances");
                break;
            }
            const Affine cell = placed.After(Affine::Translate(c * ins.columnSpacing, r * ins.rowSpacing)).After(shape);
            ok = Entities(block->second.entities, cell, layer, depth + 1);
        }
    }
    // Reached after a failure as well; without it a second insert of the same block beside this
    // one would be refused as nested.
    m_inserting.erase(name);
    return ok;
}

// Each line of the text is drawn by the stroke fonts from its own reference point, lines going
// down the text's own y axis.
bool Painter::Draw(const Entity& e, const Text& t, const Affine& to, const std::string&, int)
{
    if (!m_labels || t.text.empty())
        return true;
    if (!Finite(t.at) || !std::isfinite(t.height) || !std::isfinite(t.angle) || !std::isfinite(t.lineStep))
        return Fail(e, "the position, height or angle is not a finite number");
    // The font indexes are read at the first text that needs them, so a drawing without text does
    // not depend on them.
    if (!m_fontsLoaded) {
        if (const Result loaded = m_labels->LoadFontIndexes(); !loaded.ok()) {
            m_fontsFailed = true;
            return Fail(e, "cannot read the stroke fonts: " + loaded.message);
        }
        m_fontsLoaded = true;
    }
    std::vector<std::string_view> lines;
    // Empty lines keep their place, but a final line break adds none: "A\n\nB" gives three lines,
    // "A\n" one. The views point into t.text.
    for (std::string_view rest = t.text; !rest.empty() || lines.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (rest.empty())
            break;
    }
    // Text takes a single scale, a rotation and its reference point from the transform, so uneven
    // scaling changes its size without distorting the letters.
    const double scale = to.MaxScale();
    const double heightMm = std::fabs(t.height) * scale;
    LabelSettings label;
    label.direction = (t.angle + to.Rotation()) * kDegreesPerRadian;
    // The label's size is in centimetres: a height of 5 mm becomes 0.5, with a width of 0.38.
    label.height = heightMm / kMmPerCm;
    label.width = label.height * kCharWidthPerHeight;
    // From the reference point to the top of the first line, in the text's own units.
    const double block = t.lineStep * static_cast<double>(lines.size() - 1) + std::fabs(t.height);
    // Three lines with step 5 and height 3 make a block 13 high. Placed by its middle, toTop is
    // 6.5 and the line tops lie at -6.5, -1.5 and 3.5 below the reference point.
    const double toTop = t.lineStep > 0 ? (t.row == 2 ? 0 : t.row == 1 ? block / 2 : block) : 0;
    const double cs = std::cos(t.angle), sn = std::sin(t.angle);
    HpglRecordList records;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double down = t.lineStep > 0 ? static_cast<double>(i) * t.lineStep - toTop : 0;
        // Down the text is (sin, -cos) of its angle: towards -y at 0 degrees, towards +x at 90.
        const Vec2 at{t.at.x + sn * down, t.at.y - cs * down};
        const Vec2 page = to.Apply(at);
        // With a line step the row is already accounted for in toTop, so the lines hang from their
        // tops. Otherwise the row picks the origin, the middle one being the bottom one plus 1: 2,
        // 5 or 8.
        label.origin = t.lineStep > 0 ? kTopOrigins[t.column] : t.row == 0 ? kBottomOrigins[t.column] : t.row == 1 ? kBottomOrigins[t.column] + 1 : kTopOrigins[t.column];
        m_labels->LayoutLabel(lines[i], {ToUnits(page.x), ToUnits(page.y)}, label, records);
    }
    // Text is drawn, never cut, whatever its layer.
    const int tool = kKindPen;
    for (const CHpglRecord r : records) {
        for (std::size_t i = 0; i + 1 < r.m_Values.size(); i += 2) {
            // The labels were laid out from points already on the page, so these values need only
            // the change from plotter units to millimetres, not `to` again.
            const Vec2 p{r.m_Values[i] / double{kUnitsPerMm}, r.m_Values[i + 1] / double{kUnitsPerMm}};
            if (r.m_nType == REC_MOVE)
                m_drawing.Start(tool, p);
            else
                m_drawing.To(p);
        }
    }
    return true;
}

} // namespace

DrawingResult ReadDxf(std::string_view bytes, const std::string& name, const ImportToolMaps& tools,
                      LabelRenderer* labels)
{
    // Tested before anything is parsed, so an oversized file costs no further work.
    if (bytes.size() > kMaxDxfFileBytes)
        return DrawingResult::Refuse(std::to_string(bytes.size()) + " bytes; a DXF drawing holds at most " +
                                     std::to_string(kMaxDxfFileBytes));
    Contents contents;
    std::string error;
    if (!Collect(bytes, contents, error))
        return DrawingResult::Refuse(error);
    Drawing drawing(name);
    bool fontsFailed = false;
    // On failure the partly filled drawing is dropped and the result carries the message with an
    // empty page.
    if (!Painter(contents, drawing, tools, labels).Paint(error, fontsFailed))
        return {fontsFailed ? DrawingResult::FontsFailed : DrawingResult::Refused, error, {}, {}};
    return {DrawingResult::Read, {}, drawing.TakePage(), {}};
}

} // namespace vantrel
