#include "formats/DxfCollect.h"


#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <istream>
#include <mutex>
#include <numbers>
#include <sstream>
#include <streambuf>

namespace vantrel::dxf {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kTurn = 2 * std::numbers::pi;
constexpr int kMaxGroupCode = 1071;
constexpr int kClosedFlag = 1;
constexpr int kMeshFlags = 16 | 64; // polygon mesh, polyface mesh
constexpr std::size_t kMaxLine = DL_DXF_MAXLINE;
// MTEXT lines stand 5/3 of the text height apart at a spacing factor of 1.
constexpr double kMTextLineStep = 5.0 / 3.0;

// Millimetres per unit for the $INSUNITS codes 0 to 20; 0 (unitless) counts as millimetres.
constexpr double kUnitsMm[] = {1,      25.4,    304.8,  1609344, 1,       10,     1000,
                               1e6,    2.54e-5, 0.0254, 914.4,   1e-7,    1e-6,   1e-3,
                               100,    1e4,     1e5,    1e12,    1.495978707e14, 9.4607304725808e18, 3.0856776e19};

// The groups whose values make libdxflib, or for LWPOLYLINE the reader, allocate arrays of that
// many entries, by entity.
bool IsCountGroup(std::string_view entity, long long code)
{
    if (entity == "LWPOLYLINE")
        return code == 90;
    if (entity == "SPLINE")
        return code >= 72 && code <= 74;
    if (entity == "LEADER")
        return code == 76;
    if (entity == "HATCH")
        return code == 91 || code == 93 || (code >= 95 && code <= 98);
    return false;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// One group of the file at a time as a stream, without a copy: libdxflib reads a group from a
// stream into members of its own that its entity handlers use, so each group reaches it through
// its own reading function.
class GroupBuffer : public std::streambuf {
public:
    void Show(const char* begin, const char* end)
    {
        char* b = const_cast<char*>(begin);
        setg(b, b, const_cast<char*>(end));
    }
};

double SweepOf(double start, double end)
{
    double sweep = std::fmod(end - start, kTurn);
    if (!(sweep > 0))
        sweep += kTurn;
    return sweep;
}

// The creation interface: every entity libdxflib hands over lands in the model or in the block
// being defined, with the layer and the line where it began.
class Collector final : public DL_CreationAdapter {
public:
    explicit Collector(Contents& contents) : m_contents(contents), m_target(&contents.model) {}

    void At(std::string type, std::size_t line)
    {
        m_type = std::move(type);
        m_line = line;
    }

    void setVariableInt(const std::string& key, int value, int) override
    {
        if (key == "$INSUNITS")
            m_contents.unitMm = value >= 0 && value < static_cast<int>(std::size(kUnitsMm)) ? kUnitsMm[value] : 1;
    }

    void addBlock(const DL_BlockData& data) override
    {
        EndPolyline();
        Block& block = m_contents.blocks[Upper(data.name)];
        block = Block{{data.bpx, data.bpy}, {}};
        m_target = &block.entities;
    }
    void endBlock() override
    {
        EndPolyline();
        m_target = &m_contents.model;
    }

    void addLine(const DL_LineData& d) override
    {
        AddLine({d.x1, d.y1}, {d.x2, d.y2}, attributes.getLayer(), Mirrored());
    }
    void addArc(const DL_ArcData& d) override
    {
        Add(Arc{{d.cx, d.cy}, d.radius, d.angle1 * kDegree, SweepOf(d.angle1 * kDegree, d.angle2 * kDegree)});
    }
    void addCircle(const DL_CircleData& d) override { Add(Arc{{d.cx, d.cy}, d.radius, 0, kTurn}); }
    void addEllipse(const DL_EllipseData& d) override
    {
        Add(Ellipse{{d.cx, d.cy}, {d.mx, d.my}, d.ratio, d.angle1, SweepOf(d.angle1, d.angle2)});
    }

    void addPolyline(const DL_PolylineData& d) override { AddPolyline({}, d.flags, attributes.getLayer(), Mirrored()); }
    void addVertex(const DL_VertexData& d) override { AddVertex({d.x, d.y, d.bulge}); }
    void endSequence() override { EndPolyline(); }

    void addSpline(const DL_SplineData& d) override
    {
        Spline spline;
        spline.degree = static_cast<int>(std::min<unsigned>(d.degree, kMaxSplineDegree + 1));
        spline.closed = (d.flags & kClosedFlag) != 0;
        spline.startTangent = {d.tangentStartX, d.tangentStartY};
        spline.endTangent = {d.tangentEndX, d.tangentEndY};
        Add(std::move(spline));
        m_spline = &std::get<Spline>(m_target->back().shape);
    }
    void addKnot(const DL_KnotData& d) override
    {
        if (m_spline)
            m_spline->knots.push_back(d.k);
    }
    void addControlPoint(const DL_ControlPointData& d) override
    {
        if (!m_spline)
            return;
        m_spline->cx.push_back(d.x);
        m_spline->cy.push_back(d.y);
        m_spline->weights.push_back(d.w);
    }
    void addFitPoint(const DL_FitPointData& d) override
    {
        if (m_spline)
            m_spline->fit.push_back({d.x, d.y});
    }

    void addInsert(const DL_InsertData& d) override
    {
        Add(Insert{d.name, {d.ipx, d.ipy}, d.sx, d.sy, d.angle * kDegree, std::max(d.cols, 1), std::max(d.rows, 1),
                   d.colSp, d.rowSp});
    }

    void addText(const DL_TextData& d) override
    {
        // Justified text hangs from its alignment point.
        const bool justified = d.hJustification != 0 || d.vJustification != 0;
        Text text;
        text.text = PlainText(d.text, false);
        text.at = justified ? Vec2{d.apx, d.apy} : Vec2{d.ipx, d.ipy};
        text.height = d.height;
        text.angle = d.angle;
        text.column = d.hJustification == 1 || d.hJustification == 4 ? 1 : d.hJustification == 2 ? 2 : 0;
        text.row = d.vJustification == 3 ? 2 : d.vJustification == 2 || d.hJustification == 4 ? 1 : 0;
        Add(std::move(text));
    }
    void addMTextChunk(const std::string& chunk) override { m_chunks += chunk; }
    void addMText(const DL_MTextData& d) override
    {
        // Attachment points 1 to 9: top left, top centre, top right, middle left, ... bottom right.
        const int attachment = std::clamp(d.attachmentPoint, 1, 9) - 1;
        Text text;
        text.text = PlainText(m_chunks + d.text, true);
        text.at = {d.ipx, d.ipy};
        text.height = d.height;
        text.angle = d.dirx != 0 || d.diry != 0 ? std::atan2(d.diry, d.dirx) : d.angle;
        text.column = attachment % 3;
        text.row = 2 - attachment / 3;
        text.lineStep = d.height * kMTextLineStep * (d.lineSpacingFactor > 0 ? d.lineSpacingFactor : 1);
        Add(std::move(text));
    }

    // The entities read by libdxflib and those read by Collect itself come in here.
    void AddLine(Vec2 a, Vec2 b, std::string_view layer, bool mirrored)
    {
        Place(Polyline{{{a.x, a.y, 0}, {b.x, b.y, 0}}, false}, layer, mirrored);
    }
    // An LWPOLYLINE with its vertices, or a POLYLINE whose vertices follow; polygon and polyface
    // meshes are left out.
    void AddPolyline(std::vector<Vertex> vertices, int flags, std::string_view layer, bool mirrored)
    {
        EndPolyline();
        if (flags & kMeshFlags)
            return;
        Place(Polyline{std::move(vertices), (flags & kClosedFlag) != 0}, layer, mirrored);
        m_polyline = &std::get<Polyline>(m_target->back().shape);
    }
    void AddVertex(const Vertex& v)
    {
        if (m_polyline)
            m_polyline->vertices.push_back(v);
    }

private:
    template <class Shape>
    void Add(Shape shape)
    {
        Place(std::move(shape), attributes.getLayer(), Mirrored());
    }

    template <class Shape>
    void Place(Shape shape, std::string_view layer, bool mirrored)
    {
        EndPolyline();
        Entity& e = m_target->emplace_back();
        e.type = m_type;
        e.line = m_line;
        e.layer = layer;
        e.mirrored = mirrored;
        e.shape = std::move(shape);
    }

    bool Mirrored()
    {
        const DL_Extrusion* direction = getExtrusion();
        return direction && direction->getDirection()[2] < 0;
    }

    void EndPolyline()
    {
        m_polyline = nullptr;
        m_spline = nullptr;
        m_chunks.clear();
    }

    Contents& m_contents;
    std::vector<Entity>* m_target;
    Polyline* m_polyline = nullptr;
    Spline* m_spline = nullptr;
    std::string m_chunks;
    std::string m_type;
    std::size_t m_line = 0;
};

// The line from `at` up to its line feed (or the end), and where the next one begins. Most lines
// of a DXF file hold a few characters: a plain loop finds their end sooner than memchr.
std::string_view LineAt(std::string_view bytes, std::size_t& at)
{
    const char* const begin = bytes.data() + at;
    const char* const end = bytes.data() + bytes.size();
    const char* p = begin;
    while (p < end && *p != '\n')
        ++p;
    at = static_cast<std::size_t>(p - bytes.data()) + (p < end ? 1 : 0);
    return {begin, static_cast<std::size_t>(p - begin)};
}

// In blocks of a fixed length, which the compiler counts in vector registers.
std::size_t CountLines(std::string_view bytes)
{
    constexpr std::size_t kBlock = 64;
    std::size_t lines = 1;
    std::size_t i = 0;
    for (; i + kBlock <= bytes.size(); i += kBlock) {
        unsigned inBlock = 0;
        for (std::size_t j = 0; j < kBlock; ++j)
            inBlock += bytes[i + j] == '\n' ? 1 : 0;
        lines += inBlock;
    }
    for (; i < bytes.size(); ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}

// A value line as libdxflib keeps it for names and text: up to a NUL, without the carriage
// returns at its end.
std::string_view TextOf(std::string_view line)
{
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// A count fits when the groups `left` after it could hold its entries and, with the counts before
// it, the groups of the whole file could: `budget` is what they leave.
bool TakeCount(long long count, std::size_t left, std::size_t& budget)
{
    if (count < 0 || static_cast<unsigned long long>(count) > std::min(left, budget))
        return false;
    budget -= static_cast<std::size_t>(count);
    return true;
}

// LINE, LWPOLYLINE and VERTEX, the bulk of a marker, are read here rather than by libdxflib, whose
// reading costs half a microsecond a group. Their groups count as libdxflib counts them: the last
// of a repeated group holds, a missing one is 0 (extrusion z 1, layer "0"), and an LWPOLYLINE holds
// at most the vertices its group 90 announces, the groups of any more overwriting the last one;
// each group 90 starts its vertices afresh, and without one it holds none.
class OwnEntity {
public:
    enum Kind { kNone, kLine, kLwPolyline, kVertex };

    static Kind KindOf(std::string_view name)
    {
        return name == "LINE" ? kLine : name == "LWPOLYLINE" ? kLwPolyline : name == "VERTEX" ? kVertex : kNone;
    }

    bool Reading() const { return m_kind != kNone; }

    void Start(Kind kind)
    {
        m_kind = kind;
        m_layer = kDefaultLayer;
        m_extrusionZ = 1;
        m_flags = 0;
        m_a = m_b = {};
        m_bulge = 0;
        m_count = 0;
        m_vertices.clear();
    }

    void Take(long long code, std::string_view value)
    {
        switch (code) {
        case 8: m_layer = TextOf(value); break;
        case 70: m_flags = static_cast<int>(ReadInteger(value)); break;
        case 230: m_extrusionZ = ReadReal(value); break;
        default: m_kind == kLwPolyline ? TakeVertexGroup(code, value) : TakePointGroup(code, value);
        }
    }

    // Hands the entity over as libdxflib would have handed it over.
    void Finish(Collector& collector)
    {
        const bool mirrored = m_extrusionZ < 0;
        if (m_kind == kLine)
            collector.AddLine(m_a, m_b, m_layer, mirrored);
        else if (m_kind == kLwPolyline)
            collector.AddPolyline(std::move(m_vertices), m_flags, m_layer, mirrored);
        else if (m_kind == kVertex && !((m_flags & kFaceVertex) && !(m_flags & kMeshVertex)))
            collector.AddVertex({m_a.x, m_a.y, m_bulge});
        m_kind = kNone;
    }

private:
    static constexpr std::string_view kDefaultLayer = "0";
    static constexpr int kMeshVertex = 64;
    static constexpr int kFaceVertex = 128; // a face of a polyface mesh, no point of its own

    void TakeVertexGroup(long long code, std::string_view value)
    {
        if (code == 90) { // checked against the file before it comes here
            m_count = static_cast<int>(ReadInteger(value));
            m_vertices.clear();
            m_vertices.reserve(static_cast<std::size_t>(std::max(m_count, 0)));
            return;
        }
        if (code == 10 && std::ssize(m_vertices) < m_count)
            m_vertices.emplace_back();
        if (m_vertices.empty())
            return;
        if (code == 10)
            m_vertices.back().x = ReadReal(value);
        else if (code == 20)
            m_vertices.back().y = ReadReal(value);
        else if (code == 42)
            m_vertices.back().bulge = ReadReal(value);
    }

    void TakePointGroup(long long code, std::string_view value)
    {
        switch (code) {
        case 10: m_a.x = ReadReal(value); break;
        case 20: m_a.y = ReadReal(value); break;
        case 11: m_b.x = ReadReal(value); break;
        case 21: m_b.y = ReadReal(value); break;
        case 42: m_bulge = ReadReal(value); break;
        default: break;
        }
    }

    Kind m_kind = kNone;
    std::string_view m_layer;
    double m_extrusionZ = 1;
    int m_flags = 0;
    Vec2 m_a, m_b; // LINE: its ends; VERTEX: its point
    double m_bulge = 0;
    int m_count = 0;
    std::vector<Vertex> m_vertices;
};

} // namespace

bool Collect(std::string_view bytes, Contents& contents, std::string& error)
{
    // libdxflib counts the lines it reads in a static of its own: one file at a time.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    GroupBuffer buffer;
    std::istream group(&buffer);
    DL_Dxf dxf;
    Collector collector(contents);
    // Its constructor leaves the parse state to in(), which starts it here on an empty stream.
    std::istringstream empty;
    dxf.in(empty, &collector);
    const auto toLibrary = [&](std::string_view groups) {
        buffer.Show(groups.data(), groups.data() + groups.size());
        group.clear();
        dxf.readDxfGroups(group, &collector);
    };
    // A 0 group of no entity: libdxflib hands over the entity it holds and then holds none, while
    // the entity that follows is read here.
    constexpr std::string_view kNoEntity = "0\n\n";
    bool libraryHoldsNone = false;
    OwnEntity own;

    const std::size_t lines = CountLines(bytes);
    std::size_t budget = lines / 2; // every vertex, knot or point takes a group of its own
    std::string entity = "file";
    std::size_t entityLine = 1;
    std::string_view kind; // as libdxflib names the entity, from the last 0 or 9 group
    std::size_t at = 0;
    for (std::size_t line = 1; at < bytes.size(); line += 2) {
        const std::size_t begin = at;
        const std::string_view codeLine = LineAt(bytes, at);
        const std::string_view value = LineAt(bytes, at);
        if (codeLine.size() >= kMaxLine || value.size() >= kMaxLine) {
            // libdxflib's line reader would fail on it and never reach the end.
            error = entity + " at line " + std::to_string(entityLine) + ": line " + std::to_string(line) +
                    " or the next is longer than " + std::to_string(kMaxLine - 1) + " characters";
            return false;
        }
        if (codeLine.data() + codeLine.size() == bytes.data() + bytes.size())
            break; // libdxflib leaves out a last group whose code line has no line feed
        const long long code = ReadInteger(codeLine);
        if (code == 0 || code == 9)
            kind = TextOf(value);
        if (IsCountGroup(kind, code) && !TakeCount(ReadInteger(value), (lines - line) / 2, budget)) {
            error = entity + " at line " + std::to_string(entityLine) + ": group " + std::to_string(code) +
                    " announces " + std::string(value) + " entries, more than the file holds";
            return false;
        }
        if (code < 0 || code > kMaxGroupCode)
            continue;
        // A 0 or 9 group ends the entity before it; libdxflib hands its own over now.
        if ((code == 0 || code == 9) && own.Reading())
            own.Finish(collector);
        const OwnEntity::Kind next = code == 0 ? OwnEntity::KindOf(kind) : OwnEntity::kNone;
        if (next != OwnEntity::kNone) {
            if (!libraryHoldsNone)
                toLibrary(kNoEntity);
            libraryHoldsNone = true;
            own.Start(next);
        } else if (own.Reading()) {
            own.Take(code, value);
        } else {
            toLibrary(bytes.substr(begin, at - begin));
            libraryHoldsNone = false;
        }
        if (code == 0) {
            const std::string name(kind.substr(0, kind.find_last_not_of(" \t\r") + 1));
            entity = name;
            entityLine = line;
            collector.At(name, line);
        }
    }
    return true;
}

} // namespace vantrel::dxf
