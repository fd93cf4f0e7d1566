// Errors name the element: SVG++ then adds the element to every exception on its way out.
#define SVGPP_INTERCEPT_EXCEPTIONS

#include "formats/SvgReader.h"

#include "formats/Drawing.h"
#include "settings/SetDisp.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <svgpp/policy/xml/libxml2.hpp>
#include <svgpp/svgpp.hpp>
#include <svgpp/utility/arc_endpoint_to_center.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace vantrel {

namespace {

namespace tag = svgpp::tag;

// Lengths stay in CSS pixels until m_toMm is applied. An inch is 96 px and 25.4 mm, so a shape 192
// px wide comes out 50.8 mm wide on the page.
constexpr double kMmPerPx = 25.4 / 96;
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kTurn = 2 * std::numbers::pi;
constexpr int32_t kBlack = 0;

// A stroke or a fill: none, or a colour (a paint server counts as a colour of no table entry).
struct Paint {
    bool painted = false;
    std::optional<int32_t> color;
};

// One instance serves the whole traversal and every context refers to it, so the point count runs
// over all shapes together and not for each one. It only refers to the drawing and the tool maps,
// which must outlive it.
struct Shared {
    Drawing& drawing;
    const ImportToolMaps& tools;
    double rootHeightPx = -1; // the height of the outermost viewport, once known
    std::size_t points = 0;   // made so far, in every shape; at the limit nothing more is flattened
    bool Full() const { return points >= kMaxDrawingPoints; }
};

// SVG++ colours are 0xRRGGBB; the program's have red in the lowest byte.
int32_t ProgramColor(int rgb)
{
    // The narrowing casts pick one byte each: 0xFF8000 gives red FF, green 80 and blue 00, which
    // becomes 0x0080FF with red lowest.
    return RgbColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
}

// The state of an svg or g element: where its coordinates go and the paint its children inherit.
class BaseContext {
public:
    using length_factory_type = svgpp::factory::length::unitless<>;

    // Used for the outermost element only, so m_depth stays 0 and the transform starts as the
    // plain step from px to mm. Each nested element goes through the constructor below.
    explicit BaseContext(Shared& shared) : m_shared(shared), m_toMm(Affine::Scale(kMmPerPx, kMmPerPx))
    {
        m_fill = {true, kBlack}; // SVG's initial paint: filled black, not stroked
    }
    // A child starts from copies of its parent's transform, paint and length settings. What it
    // then changes applies to itself and its own children and never leaks to a sibling. The depth
    // tells nested svg elements from the outermost one.
    BaseContext(BaseContext& parent, xmlNode*)
        : m_shared(parent.m_shared), m_toMm(parent.m_toMm), m_stroke(parent.m_stroke), m_fill(parent.m_fill),
          m_color(parent.m_color), m_lengths(parent.m_lengths), m_depth(parent.m_depth + 1), m_hidden(parent.m_hidden)
    {
    }
    void on_exit_element() {}

    void transform_matrix(const boost::array<double, 6>& m)
    {
        // The element's own matrix is applied to a point first and the inherited transform last.
        // With translate(96, 0) directly under the root, the point (0, 0) goes to 96 px and then
        // to 25.4 mm; the other order would shift it by 96 mm.
        m_toMm = m_toMm.After(Affine{m[0], m[1], m[2], m[3], m[4], m[5]});
    }
    void set_viewport(double, double, double width, double height)
    {
        // Percentages are measured against this size, and set_viewbox_size replaces it when a
        // viewBox gives the content its own units. Only the outermost height is kept in Shared,
        // because ReadSvg flips the whole page by it; a nested svg must not overwrite it.
        m_lengths.set_viewport_size(width, height);
        if (m_depth == 0)
            m_shared.rootHeightPx = height;
    }
    void set_viewbox_size(double width, double height) { m_lengths.set_viewport_size(width, height); }
    void disable_rendering() { m_hidden = true; }
    const length_factory_type& length_factory() const { return m_lengths; }
    length_factory_type& length_factory() { return m_lengths; }

    // The whole Paint is replaced, so no inherited colour outlives a "none".
    void set(tag::attribute::stroke, tag::value::none) { m_stroke = {}; }
    void set(tag::attribute::fill, tag::value::none) { m_fill = {}; }
    void set(tag::attribute::stroke, tag::value::currentColor) { m_stroke = {true, m_color}; }
    void set(tag::attribute::fill, tag::value::currentColor) { m_fill = {true, m_color}; }
    void set(tag::attribute::stroke, int color) { m_stroke = {true, ProgramColor(color)}; }
    void set(tag::attribute::fill, int color) { m_fill = {true, ProgramColor(color)}; }
    template <class Icc>
    void set(tag::attribute::stroke, int color, const Icc&) { set(tag::attribute::stroke(), color); }
    template <class Icc>
    void set(tag::attribute::fill, int color, const Icc&) { set(tag::attribute::fill(), color); }
    // Gradients and patterns: painted, of no colour the tables name.
    template <class... Rest>
    void set(tag::attribute::stroke, tag::iri_fragment, Rest&&...) { m_stroke = {true, std::nullopt}; }
    template <class... Rest>
    void set(tag::attribute::fill, tag::iri_fragment, Rest&&...) { m_fill = {true, std::nullopt}; }
    template <class Iri, class... Rest>
    void set(tag::attribute::stroke, const Iri&, Rest&&...) { m_stroke = {true, std::nullopt}; }
    template <class Iri, class... Rest>
    void set(tag::attribute::fill, const Iri&, Rest&&...) { m_fill = {true, std::nullopt}; }
    void set(tag::attribute::color, int color) { m_color = ProgramColor(color); }
    template <class Icc>
    void set(tag::attribute::color, int color, const Icc&) { set(tag::attribute::color(), color); }
    // Hiding only goes one way: no other display value clears the flag, and children copy it, so a
    // shape with display="inline" inside a hidden group stays hidden.
    void set(tag::attribute::display, tag::value::none) { m_hidden = true; }
    template <class Value>
    void set(tag::attribute::display, Value) {}

protected:
    Shared& m_shared;
    Affine m_toMm; // from this element's user space to the page, y still down
    Paint m_stroke;
    Paint m_fill;
    int32_t m_color = kBlack;
    length_factory_type m_lengths;
    int m_depth = 0;
    bool m_hidden = false;
};

// A shape: its path is collected, flattened on the page, and drawn when the element ends.
class ShapeContext : public BaseContext {
public:
    ShapeContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}

    // A move ends the subpath before it, so each entry in m_subpaths is one unbroken line. The new
    // start point must be added here, because the flattening functions emit only the points after
    // it.
    void path_move_to(double x, double y, tag::coordinate::absolute)
    {
        EndSubpath();
        Add(m_toMm.Apply({x, y}));
        m_start = m_current = {x, y};
    }
    void path_line_to(double x, double y, tag::coordinate::absolute)
    {
        Add(m_toMm.Apply({x, y}));
        m_current = {x, y};
    }
    void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y, tag::coordinate::absolute)
    {
        // The control points are mapped to the page before flattening, so that kFlatness is
        // measured in mm whatever the transform scales. An affine transform of the control points
        // gives the transformed curve exactly.
        if (!m_shared.Full())
            FlattenCubic(m_toMm.Apply(m_current), m_toMm.Apply({x1, y1}), m_toMm.Apply({x2, y2}), m_toMm.Apply({x, y}), Emit());
        m_current = {x, y};
    }
    void path_quadratic_bezier_to(double x1, double y1, double x, double y, tag::coordinate::absolute)
    {
        // The quadratic is raised to the same curve as a cubic, whose control points lie two
        // thirds of the way from each end to the single control point. From (0, 0) over (3, 6) to
        // (6, 0) they are (2, 4) and (4, 4).
        const Vec2 c1{m_current.x + 2.0 / 3 * (x1 - m_current.x), m_current.y + 2.0 / 3 * (y1 - m_current.y)};
        const Vec2 c2{x + 2.0 / 3 * (x1 - x), y + 2.0 / 3 * (y1 - y)};
        path_cubic_bezier_to(c1.x, c1.y, c2.x, c2.y, x, y, tag::coordinate::absolute());
    }
    void path_elliptical_arc_to(double rx, double ry, double rotation, bool large, bool sweep, double x, double y,
                                tag::coordinate::absolute)
    {
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0 || ry == 0) { // a straight line, as SVG has it
            path_line_to(x, y, tag::coordinate::absolute());
            return;
        }
        // Equal end points leave out the arc, as SVG demands; they would not determine an ellipse.
        // At the point limit the work is skipped too, since ReadSvg refuses the drawing anyway.
        if ((x == m_current.x && y == m_current.y) || m_shared.Full())
            return;
        double cx = 0, cy = 0, theta1 = 0, theta2 = 0;
        const double phi = rotation * kDegree;
        svgpp::arc_endpoint_to_center(m_current.x, m_current.y, x, y, rx, ry, phi, large, sweep, cx, cy, theta1, theta2);
        // The difference of the two angles may point the wrong way round, so a full turn is added
        // or taken off until its sign matches the sweep flag. With sweep set, theta1 = 3 and
        // theta2 = -3 give -6, which becomes about 0.283.
        double delta = theta2 - theta1;
        if (sweep && delta < 0)
            delta += kTurn;
        else if (!sweep && delta > 0)
            delta -= kTurn;
        FlattenArc({cx, cy}, rx, ry, phi, theta1, delta, m_toMm, Emit());
        m_current = {x, y};
    }
    void path_close_subpath()
    {
        // The first point is repeated as an exact copy, so the test for an open outline in
        // on_exit_element finds the ends equal and does not close the path twice.
        if (!m_points.empty())
            Add(m_points.front());
        m_current = m_start;
        EndSubpath();
    }
    void path_exit() { EndSubpath(); }

    // This hides the function of the same name in BaseContext, which is not virtual, so it is
    // reached only when the context is created as a ShapeContext. Drawing waits until here because
    // the tool depends on the element's final paint, and a stroke wins over a fill.
    void on_exit_element()
    {
        EndSubpath();
        if (m_hidden)
            return;
        // Stays empty when the shape has neither stroke nor fill. A stroke painted with a gradient
        // has no colour to look up and takes svgOtherColors.
        std::optional<int> tool;
        if (m_stroke.painted)
            tool = m_stroke.color ? m_shared.tools.ToolOfColor(*m_stroke.color) : m_shared.tools.svgOtherColors;
        else if (m_fill.painted)
            tool = FillTool();
        if (!tool)
            return;
        // EndSubpath keeps only paths of two points or more, so front() is valid. A filled path of
        // exactly two points is left open, because closing it would only cut back along the same
        // line.
        for (std::vector<Vec2>& path : m_subpaths) {
            // A filled outline is cut closed.
            if (!m_stroke.painted && path.size() > 2 && (path.back().x != path.front().x || path.back().y != path.front().y))
                path.push_back(path.front());
            m_shared.drawing.Start(*tool, path.front());
            for (std::size_t i = 1; i < path.size(); ++i)
                m_shared.drawing.To(path[i]);
        }
    }

private:
    // The table is searched before ToolOfColor is asked, so that a colour it does not name goes to
    // the full-cut knife. A gradient fill has no colour and ends there as well, as does the
    // initial black when the table has no entry for it.
    int FillTool() const
    {
        const ImportToolMaps& tools = m_shared.tools;
        const bool named = m_fill.color && std::any_of(tools.svgColors.begin(), tools.svgColors.end(),
                                                       [&](const ColorTool& c) { return c.color == *m_fill.color; });
        return named ? tools.ToolOfColor(*m_fill.color) : int{kKindFullCut};
    }

    // Path points pass through here, including those the flattening functions emit, so the limit
    // also holds in the middle of a curve. Points are counted as they are made, even when the
    // shape turns out to have no paint.
    void Add(Vec2 p)
    {
        if (m_shared.Full())
            return;
        m_points.push_back(p);
        ++m_shared.points;
    }
    // The returned function holds this context's address and must not be kept beyond the
    // flattening call it is made for.
    EmitPoint Emit()
    {
        return [this](Vec2 p) { Add(p); };
    }

    // A lone point, as from two moves in a row, makes no line and is dropped. The clear() gives
    // the vector a known empty state after the move, so calling this again, as path_exit and
    // on_exit_element do, adds nothing.
    void EndSubpath()
    {
        if (m_points.size() >= 2)
            m_subpaths.push_back(std::move(m_points));
        m_points.clear();
    }

    // The start and current point are in user space, where arcs and quadratic curves are worked
    // out, while m_points and m_subpaths hold page millimetres.
    Vec2 m_start, m_current;
    std::vector<Vec2> m_points;
    std::vector<std::vector<Vec2>> m_subpaths;
};

// Tells SVG++ which context to create for a child element. This general case gives svg and g a
// BaseContext; the specialisation below gives shapes a ShapeContext. Both are built from the
// parent context and the XML node.
struct ChildContextFactories {
    template <class ParentContext, class ElementTag, class Enable = void>
    struct apply {
        using type = svgpp::factory::context::on_stack_with_xml_element<BaseContext>;
    };
};

template <class ElementTag>
struct ChildContextFactories::apply<BaseContext, ElementTag,
                                    typename boost::enable_if<boost::mpl::has_key<svgpp::traits::shape_elements, ElementTag>>::type> {
    using type = svgpp::factory::context::on_stack_with_xml_element<ShapeContext>;
};

// Elements and attributes outside what we draw are passed over; a value that does not parse
// refuses the file.
struct ErrorPolicy : svgpp::policy::error::raise_exception<BaseContext> {
    template <class... Any>
    static bool unknown_element(Any&&...) { return true; }
    template <class... Any>
    static bool unknown_attribute(Any&&...) { return true; }
    template <class... Any>
    static bool unexpected_element(Any&&...) { return true; }
};

using ProcessedElements = boost::mpl::set<tag::element::svg, tag::element::g, tag::element::path, tag::element::rect,
                                          tag::element::circle, tag::element::ellipse, tag::element::line,
                                          tag::element::polyline, tag::element::polygon>::type;

using ProcessedAttributes = boost::mpl::fold<
    boost::mpl::protect<boost::mpl::joint_view<svgpp::traits::shapes_attributes_by_element, svgpp::traits::viewport_attributes>>,
    boost::mpl::set<tag::attribute::transform, tag::attribute::stroke, tag::attribute::fill, tag::attribute::color,
                    tag::attribute::display>::type,
    boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;

using Traversal = svgpp::document_traversal<
    svgpp::context_factories<ChildContextFactories>, svgpp::length_policy<svgpp::policy::length::forward_to_method<BaseContext>>,
    svgpp::processed_elements<ProcessedElements>, svgpp::processed_attributes<ProcessedAttributes>,
    svgpp::viewport_policy<svgpp::policy::viewport::as_transform>, svgpp::error_policy<ErrorPolicy>>;

struct FreeDocument {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string Where(const xmlNode* node)
{
    return "<" + std::string(reinterpret_cast<const char*>(node->name)) + "> at line " + std::to_string(xmlGetLineNo(node));
}

// The tree within its bounds, walked without recursion.
bool CheckTree(xmlNode* root, std::string& error)
{
    // The root has depth 0, so an element 64 levels below it passes and one 65 levels below is
    // refused. Only elements count, not text or comments, but elements that are never drawn count
    // too.
    std::size_t elements = 0;
    std::vector<std::pair<xmlNode*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxSvgDepth || ++elements > kMaxSvgElements) {
            error = Where(node) + ": the drawing nests deeper than " + std::to_string(kMaxSvgDepth) +
                    " levels or holds more than " + std::to_string(kMaxSvgElements) + " elements";
            return false;
        }
        for (xmlNode* child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                stack.push_back({child, depth + 1});
    }
    return true;
}

// An outermost svg without a width or a height takes the size of its viewBox, in px.
void SizeFromViewBox(xmlNode* root, BaseContext& context)
{
    if (xmlHasProp(root, BAD_CAST "width") && xmlHasProp(root, BAD_CAST "height"))
        return;
    xmlChar* box = xmlGetProp(root, BAD_CAST "viewBox");
    if (!box)
        return;
    // All four numbers must be read and the size be positive, or nothing is set. "0 0 200 100"
    // gives a viewport of 200 by 100; "0 0 200" stops with three numbers read and is passed over.
    double v[4] = {};
    const char* p = reinterpret_cast<const char*>(box);
    int read = 0;
    for (; read < 4; ++read) {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        char* end = nullptr;
        v[read] = std::strtod(p, &end);
        if (end == p)
            break;
        p = end;
    }
    xmlFree(box);
    if (read == 4 && v[2] > 0 && v[3] > 0)
        context.length_factory().set_viewport_size(v[2], v[3]);
}

} // namespace

// The checks run from cheap to costly: size, XML, root element, tree bounds, then the geometry. A
// drawing is either read whole or refused with a reason; a failure never returns a part of it.
DrawingResult ReadSvg(std::string_view bytes, const std::string& name, const ImportToolMaps& tools)
{
    if (bytes.size() > kMaxDrawingFileBytes)
        return DrawingResult::Refuse(std::to_string(bytes.size()) + " bytes; a drawing holds at most " +
                                     std::to_string(kMaxDrawingFileBytes));
    // The options keep libxml2 from printing its messages, so the reason is fetched with
    // xmlGetLastError below. The document must live until the function returns, because an error
    // names its element from the tree.
    const std::unique_ptr<xmlDoc, FreeDocument> doc(xmlReadMemory(
        bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        return DrawingResult::Refuse(e ? "not XML: line " + std::to_string(e->line) + ": " + (e->message ? e->message : "")
                                       : "not XML");
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || std::string_view(reinterpret_cast<const char*>(root->name)) != "svg")
        return DrawingResult::Refuse("no <svg> element at the root");
    std::string error;
    // This must come before the traversal, which keeps a context on the call stack for each open
    // element; the depth limit bounds that stack.
    if (!CheckTree(root, error))
        return DrawingResult::Refuse(error);

    Drawing drawing(name);
    Shared shared{drawing, tools};
    BaseContext context(shared);
    // The size has to be in the length factory before the traversal resolves the lengths of the
    // root.
    SizeFromViewBox(root, context);
    try {
        Traversal::load_document(root, context);
    } catch (const svgpp::exception_base& e) {
        using ElementInfo = boost::error_info<svgpp::tag::error_info::xml_element, xmlNode*>;
        // The failing element travels as extra data attached to the exception. If none is
        // attached, the message names <svg> without a line.
        const auto* info = dynamic_cast<const boost::exception*>(&e);
        xmlNode* const* at = info ? boost::get_error_info<ElementInfo>(*info) : nullptr;
        return DrawingResult::Refuse((at && *at ? Where(*at) : std::string("<svg>")) + ": " + e.what());
    }
    // At the limit further points were left out, so the drawing would be incomplete and is
    // refused. The drawing is asked as well, because the points that close filled outlines are not
    // counted in Shared.
    if (drawing.Full() || shared.Full())
        return DrawingResult::Refuse("the drawing makes more than " + std::to_string(kMaxDrawingPoints) + " points");
    // The root height is in px while the drawing is already in mm, so it is converted: 192 px flip
    // by 50.8 mm. A height never reported is still -1 and counts as 0.
    drawing.FlipY(std::max(shared.rootHeightPx, 0.0) * kMmPerPx);
    return {DrawingResult::Read, {}, drawing.TakePage()};
}

} // namespace vantrel
