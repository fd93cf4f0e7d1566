// Errors name the element: SVG++ then adds the element to every exception on its way out.
#define SVGPP_INTERCEPT_EXCEPTIONS
// The walk takes more named template parameters than Boost.Parameter's default of 8.
#define BOOST_PARAMETER_MAX_ARITY 12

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
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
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

// A bound of the walk was passed: the drawing is refused.
struct WalkLimit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Shared {
    Drawing& drawing;
    const ImportToolMaps& tools;
    const std::unordered_map<std::string_view, xmlNode*>& ids;
    IgnoredCounts& ignored;
    double rootHeightPx = -1; // the height of the outermost viewport, once known
    std::size_t points = 0;   // made so far, in every shape; at the limit nothing more is flattened
    std::size_t elements = 0; // walked so far, each use of an element counting again
    std::set<const xmlNode*> expanding{}; // the elements that uses are drawing now
    bool Full() const { return points >= kMaxDrawingPoints; }
};

std::string Where(const xmlNode* node)
{
    return "<" + std::string(reinterpret_cast<const char*>(node->name)) + "> at line " + std::to_string(xmlGetLineNo(node));
}

void CountIgnored(Shared& shared, const xmlNode* node)
{
    ++shared.ignored["<" + std::string(reinterpret_cast<const char*>(node->name)) + ">"];
}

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

    explicit BaseContext(Shared& shared) : m_shared(shared), m_toMm(Affine::Scale(kMmPerPx, kMmPerPx))
    {
        m_fill = {true, kBlack}; // SVG's initial paint: filled black, not stroked
    }
    // Each element walked counts, and nests one deeper than its parent: through uses the walk
    // can visit an element many times and go deeper than the tree, so both are bounded here too.
    BaseContext(BaseContext& parent, xmlNode* node)
        : m_shared(parent.m_shared), m_node(node), m_toMm(parent.m_toMm), m_stroke(parent.m_stroke),
          m_fill(parent.m_fill), m_color(parent.m_color), m_lengths(parent.m_lengths), m_depth(parent.m_depth + 1),
          m_hidden(parent.m_hidden)
    {
        if (m_depth > kMaxSvgDepth || ++m_shared.elements > kMaxSvgElements)
            throw WalkLimit(Where(node) + ": the drawing, its uses expanded, nests deeper than " +
                            std::to_string(kMaxSvgDepth) + " levels or holds more than " +
                            std::to_string(kMaxSvgElements) + " elements");
    }
    void on_exit_element() {}
    // Whether the walk goes on into the element's children: not into what is not drawn.
    bool Descends() const { return !m_hidden; }
    // Elements of the drawing's own namespace, SVG's (or none, where the file gives none).
    void CountUnknown(const xmlNode* node)
    {
        const auto space = [](const xmlNode* n) {
            return n->ns && n->ns->href ? std::string_view(reinterpret_cast<const char*>(n->ns->href)) : std::string_view();
        };
        if (!m_hidden && space(node) == space(xmlDocGetRootElement(node->doc)))
            CountIgnored(m_shared, node);
    }
    template <class Text>
    void set_text(const Text&) {}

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
    xmlNode* m_node = nullptr;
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
        if (!m_shared.Full())
            FlattenCubic(m_toMm.Apply(m_current), m_toMm.Apply({x1, y1}), m_toMm.Apply({x2, y2}), m_toMm.Apply({x, y}), Emit());
        m_current = {x, y};
    }
    void path_quadratic_bezier_to(double x1, double y1, double x, double y, tag::coordinate::absolute)
    {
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
        if ((x == m_current.x && y == m_current.y) || m_shared.Full())
            return;
        double cx = 0, cy = 0, theta1 = 0, theta2 = 0;
        const double phi = rotation * kDegree;
        svgpp::arc_endpoint_to_center(m_current.x, m_current.y, x, y, rx, ry, phi, large, sweep, cx, cy, theta1, theta2);
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(theta2)) {
            path_line_to(x, y, tag::coordinate::absolute()); // no centre to be had: the chord
            return;
        }
        double delta = theta2 - theta1;
        if (sweep && delta < 0)
            delta += kTurn;
        else if (!sweep && delta > 0)
            delta -= kTurn;
        const std::size_t before = m_points.size();
        FlattenArc({cx, cy}, rx, ry, phi, theta1, delta, m_toMm, Emit());
        // The arc ends exactly where the path says, however far its centre lies.
        if (m_points.size() > before)
            m_points.back() = m_toMm.Apply({x, y});
        m_current = {x, y};
    }
    void path_close_subpath()
    {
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

// An element that would be drawn but is not (text, images, foreign content, switches): counted,
// its children left out.
class IgnoredContext : public BaseContext {
public:
    IgnoredContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}
    bool Descends() const { return false; }
    using BaseContext::set;
    template <class... Any>
    void set(Any&&...) // the element's own attributes: its place and size
    {
    }
    void on_exit_element()
    {
        if (!m_hidden)
            CountIgnored(m_shared, m_node);
    }
};

// A use draws the element it refers to, moved by its x and y. One that refers to nothing in the
// file, or to an element that contains it, draws nothing and is counted as left out.
class UseContext : public BaseContext {
public:
    UseContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}
    bool Descends() const { return false; }

    using BaseContext::set;
    void set(tag::attribute::x, double x) { m_x = x; }
    void set(tag::attribute::y, double y) { m_y = y; }
    void set(tag::attribute::width, double width) { m_width = width; }
    void set(tag::attribute::height, double height) { m_height = height; }

    void on_exit_element();

    // The size a referenced svg or symbol takes for its viewport, where the use gives one.
    void ViewportSize(double& width, double& height) const
    {
        if (m_width)
            width = *m_width;
        if (m_height)
            height = *m_height;
    }

private:
    xmlNode* Target() const;

    double m_x = 0, m_y = 0;
    std::optional<double> m_width, m_height;
};

// An svg or symbol drawn through a use takes its viewport size from the use.
class ReferencedViewportContext : public BaseContext {
public:
    ReferencedViewportContext(UseContext& parent, xmlNode* node) : BaseContext(parent, node), m_use(parent) {}
    void get_reference_viewport_size(double& width, double& height) const { m_use.ViewportSize(width, height); }

private:
    const UseContext& m_use;
};

using IgnoredElements = boost::mpl::set<tag::element::text, tag::element::image, tag::element::foreignObject,
                                        tag::element::switch_>::type;

template <class Context>
using OnStack = svgpp::factory::context::on_stack_with_xml_element<Context>;

struct ChildContextFactories {
    template <class ParentContext, class ElementTag, class Enable = void>
    struct apply {
        using type = OnStack<typename boost::mpl::if_<
            boost::mpl::has_key<svgpp::traits::shape_elements, ElementTag>, ShapeContext,
            typename boost::mpl::if_<boost::mpl::has_key<IgnoredElements, ElementTag>, IgnoredContext,
                                     typename boost::mpl::if_<boost::is_same<ElementTag, tag::element::use_>, UseContext,
                                                              BaseContext>::type>::type>::type>;
    };
};

template <>
struct ChildContextFactories::apply<UseContext, tag::element::svg, void> {
    using type = OnStack<ReferencedViewportContext>;
};
template <>
struct ChildContextFactories::apply<UseContext, tag::element::symbol, void> {
    using type = OnStack<ReferencedViewportContext>;
};

struct TraversalControl {
    static bool proceed_to_element_content(const BaseContext& context) { return context.Descends(); }
    static bool proceed_to_element_content(const IgnoredContext& context) { return context.Descends(); }
    static bool proceed_to_element_content(const UseContext& context) { return context.Descends(); }
    static bool proceed_to_next_child(const BaseContext&) { return true; }
    template <class XmlElement>
    static bool process_child(const BaseContext&, const XmlElement&)
    {
        return true;
    }
};

// A path's or polyline's points are read once its transform is known, wherever the attribute
// stands.
struct AttributeTraversal : svgpp::policy::attribute_traversal::default_policy {
    using get_deferred_attributes_by_element = boost::mpl::if_<
        boost::is_same<boost::mpl::_1, tag::element::path>, boost::mpl::vector<tag::attribute::d>,
        boost::mpl::if_<boost::mpl::or_<boost::is_same<boost::mpl::_1, tag::element::polyline>,
                                        boost::is_same<boost::mpl::_1, tag::element::polygon>>,
                        boost::mpl::vector<tag::attribute::points>, boost::mpl::empty_sequence>>;
};

// Elements and attributes outside what we draw are passed over; a value that does not parse
// refuses the file.
struct ErrorPolicy : svgpp::policy::error::raise_exception<BaseContext> {
    // An element of SVG's namespace that SVG++ does not know (Inkscape's flowed text, flowRoot, or
    // an element of a later SVG) may well be drawn by others: it is counted.
    template <class Name>
    static bool unknown_element(BaseContext& context, xmlNode* const& node, const Name&)
    {
        context.CountUnknown(node);
        return true;
    }
    template <class... Any>
    static bool unknown_attribute(Any&&...) { return true; }
    // An attribute that belongs to another element (Inkscape writes a d on the circles it keeps as
    // arcs, and an href on paths): the element's own attributes still draw it.
    template <class... Any>
    static bool unexpected_attribute(Any&&...) { return true; }
    template <class... Any>
    static bool unexpected_element(Any&&...) { return true; }
};

using ProcessedElements = boost::mpl::set<tag::element::svg, tag::element::g, tag::element::a, tag::element::use_,
                                          tag::element::path, tag::element::rect, tag::element::circle,
                                          tag::element::ellipse, tag::element::line, tag::element::polyline,
                                          tag::element::polygon, tag::element::text, tag::element::image,
                                          tag::element::foreignObject, tag::element::switch_>::type;
// What a use may draw: the same, and symbols.
using ReferencedElements = boost::mpl::insert<ProcessedElements, tag::element::symbol>::type;

using ProcessedAttributes = boost::mpl::fold<
    boost::mpl::protect<boost::mpl::joint_view<svgpp::traits::shapes_attributes_by_element, svgpp::traits::viewport_attributes>>,
    boost::mpl::set<tag::attribute::transform, tag::attribute::stroke, tag::attribute::fill, tag::attribute::color,
                    tag::attribute::display, boost::mpl::pair<tag::element::use_, tag::attribute::x>,
                    boost::mpl::pair<tag::element::use_, tag::attribute::y>,
                    boost::mpl::pair<tag::element::use_, tag::attribute::width>,
                    boost::mpl::pair<tag::element::use_, tag::attribute::height>>::type,
    boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;

using Traversal = svgpp::document_traversal<
    svgpp::context_factories<ChildContextFactories>, svgpp::length_policy<svgpp::policy::length::forward_to_method<BaseContext>>,
    svgpp::processed_elements<ProcessedElements>, svgpp::processed_attributes<ProcessedAttributes>,
    svgpp::viewport_policy<svgpp::policy::viewport::as_transform>, svgpp::error_policy<ErrorPolicy>,
    svgpp::attribute_traversal_policy<AttributeTraversal>, svgpp::document_traversal_control_policy<TraversalControl>>;

constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";

// href as SVG 2 writes it or xlink:href as SVG 1.1 does; only a fragment of this file counts.
xmlNode* UseContext::Target() const
{
    xmlChar* href = xmlGetNsProp(m_node, BAD_CAST "href", BAD_CAST kXlinkNamespace);
    if (!href)
        href = xmlGetNoNsProp(m_node, BAD_CAST "href");
    if (!href)
        return nullptr;
    const std::string_view value(reinterpret_cast<const char*>(href));
    xmlNode* target = nullptr;
    if (value.starts_with('#'))
        if (const auto found = m_shared.ids.find(value.substr(1)); found != m_shared.ids.end())
            target = found->second;
    xmlFree(href);
    for (const xmlNode* up = m_node; target && up; up = up->parent)
        if (up == target)
            return nullptr;
    return target && !m_shared.expanding.contains(target) ? target : nullptr;
}

void UseContext::on_exit_element()
{
    if (m_hidden)
        return;
    xmlNode* const target = Target();
    if (!target) {
        CountIgnored(m_shared, m_node);
        return;
    }
    m_toMm = m_toMm.After(Affine::Translate(m_x, m_y));
    m_shared.expanding.insert(target);
    Traversal::load_referenced_element<svgpp::referencing_element<tag::element::use_>,
                                       svgpp::expected_elements<svgpp::traits::reusable_elements>,
                                       svgpp::processed_elements<ReferencedElements>>::load(target, *this);
    m_shared.expanding.erase(target);
}

struct FreeDocument {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The tree within its bounds, walked without recursion; the elements that uses can refer to
// collected by their id (the first of an id counts).
bool CheckTree(xmlNode* root, std::unordered_map<std::string_view, xmlNode*>& ids, std::string& error)
{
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
        if (const xmlAttr* id = xmlHasProp(node, BAD_CAST "id"); id && id->children && id->children->content)
            ids.emplace(reinterpret_cast<const char*>(id->children->content), node);
        for (xmlNode* child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                stack.push_back({child, depth + 1});
    }
    return true;
}

bool IsAbsoluteLength(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    if (!value)
        return false;
    const bool percent = std::string_view(reinterpret_cast<const char*>(value)).find('%') != std::string_view::npos;
    xmlFree(value);
    return !percent;
}

// An outermost svg without a width or a height, or with one in percent of a window it does not
// have, takes the size of its viewBox, in px.
void SizeFromViewBox(xmlNode* root, BaseContext& context)
{
    if (IsAbsoluteLength(root, "width") && IsAbsoluteLength(root, "height"))
        return;
    xmlChar* box = xmlGetProp(root, BAD_CAST "viewBox");
    if (!box)
        return;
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

DrawingResult ReadSvg(std::string_view bytes, const std::string& name, const ImportToolMaps& tools)
{
    if (bytes.size() > kMaxDrawingFileBytes)
        return DrawingResult::Refuse(std::to_string(bytes.size()) + " bytes; a drawing holds at most " +
                                     std::to_string(kMaxDrawingFileBytes));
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
    std::unordered_map<std::string_view, xmlNode*> ids;
    if (!CheckTree(root, ids, error))
        return DrawingResult::Refuse(error);

    Drawing drawing(name);
    IgnoredCounts ignored;
    Shared shared{.drawing = drawing, .tools = tools, .ids = ids, .ignored = ignored};
    BaseContext context(shared);
    SizeFromViewBox(root, context);
    try {
        Traversal::load_document(root, context);
    } catch (const svgpp::exception_base& e) {
        using ElementInfo = boost::error_info<svgpp::tag::error_info::xml_element, xmlNode*>;
        const auto* info = dynamic_cast<const boost::exception*>(&e);
        xmlNode* const* at = info ? boost::get_error_info<ElementInfo>(*info) : nullptr;
        return DrawingResult::Refuse((at && *at ? Where(*at) : std::string("<svg>")) + ": " + e.what());
    } catch (const WalkLimit& e) {
        return DrawingResult::Refuse(e.what());
    }
    if (drawing.Full() || shared.Full())
        return DrawingResult::Refuse("the drawing makes more than " + std::to_string(kMaxDrawingPoints) + " points");
    drawing.FlipY(std::max(shared.rootHeightPx, 0.0) * kMmPerPx);
    return {DrawingResult::Read, {}, drawing.TakePage(), std::move(ignored)};
}

} // namespace vantrel
