#include "hpgl/StrokeFontRenderer.h"

#include "settings/EmbeddedFonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

constexpr std::size_t kMaxLabelBytes = 512; // the rest of a longer label is not drawn
constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr unsigned char kFirstLeadByte = 0x80; // with a byte after it, a GB2312 character
constexpr double kUnitsPerCm = 10.0 * kUnitsPerMm;
constexpr double kDegreesPerHalfTurn = 180.0;

// Latin font header values, as StrokeFont::HeaderValue numbers them.
constexpr std::size_t kBelowBaseLine = 0; // A
constexpr std::size_t kAboveBaseLine = 1; // B
// Chinese font header values.
constexpr std::size_t kCellWidth = 0;  // Hw
constexpr std::size_t kCellHeight = 1; // Hh

constexpr uint8_t kShapeNop = 0;
constexpr uint8_t kShapePenDown = 1;
constexpr uint8_t kShapePenUp = 2;
constexpr uint8_t kShapeScaleUp = 3;
constexpr uint8_t kShapeScaleDown = 4;
constexpr uint8_t kShapeOffset = 8;
constexpr uint8_t kShapeOffsetRun = 9;
constexpr uint8_t kShapeSkipNext = 14;
constexpr uint8_t kShapeFirstVector = 15;
constexpr int kVectorLengthShift = 4;
constexpr uint8_t kVectorDirectionMask = 0x0F;

// A vector's offset in direction d is (x.full * L + x.half * h, y.full * L + y.half * h), with h
// = L / 2 rounded down: the 16 directions run counter-clockwise from +x in steps of 22.5 degrees,
// the odd ones as L by L / 2.
struct AxisPart {
    int8_t full;
    int8_t half;
};
struct Direction {
    AxisPart x;
    AxisPart y;
};
constexpr std::array<Direction, 16> kDirections{{
    {{1, 0}, {0, 0}},   {{1, 0}, {0, 1}},   {{1, 0}, {1, 0}},   {{0, 1}, {1, 0}},
    {{0, 0}, {1, 0}},   {{0, -1}, {1, 0}},  {{-1, 0}, {1, 0}},  {{-1, 0}, {0, 1}},
    {{-1, 0}, {0, 0}},  {{-1, 0}, {0, -1}}, {{-1, 0}, {-1, 0}}, {{0, -1}, {-1, 0}},
    {{0, 0}, {-1, 0}},  {{0, 1}, {-1, 0}},  {{1, 0}, {-1, 0}},  {{1, 0}, {0, -1}},
}};

// A label origin moves the line's reference point by a * W along the text and b * H across it,
// with a = a0 + aPerByte * n for a line of n bytes. The moved point is the top left of the first
// cell: origin 3 puts it on the reference point, origin 1 puts the cell's bottom there.
struct OriginShift {
    int32_t origin;
    double a0;
    double aPerByte;
    double b;
};
constexpr std::array<OriginShift, 18> kOriginShifts{{
    {1, 0, 0, 1},
    {2, 0, 0, 0.5},
    {3, 0, 0, 0},
    {4, 0, -0.5, 1},
    {5, 0, -0.5, 0.5},
    {6, 0, -0.5, 0},
    {7, 0, -1, 1},
    {8, 0, -1, 0.5},
    {9, 0, -1, 0},
    {11, 0.25, 0, 1.25},
    {12, 0.25, 0, 0.5},
    {13, 0.25, 0, -0.25},
    {14, 0, -0.5, 1.25},
    {15, 0, -0.5, 0.5},
    {16, 0, -0.5, -0.25},
    {17, -0.25, -1, 1.25},
    {18, -0.25, -1, 0.5},
    {19, -0.25, -1, -0.25},
}};

// The reader stores only valid origins; anything else is placed as origin 1.
const OriginShift& ShiftOf(int32_t origin)
{
    const auto it = std::find_if(kOriginShifts.begin(), kOriginShifts.end(),
                                 [origin](const OriginShift& s) { return s.origin == origin; });
    return it != kOriginShifts.end() ? *it : kOriginShifts.front();
}

// A rounded value as a page coordinate, kept within the reader's range (NaN gives 0).
int32_t ToCoordinate(double rounded)
{
    return TruncToInt(std::clamp(rounded, -kCoordLimit, kCoordLimit));
}

// base + offset rounded half away from zero. A label of infinite size gives a NaN offset,
// taken as 0.
int32_t OffsetCoordinate(int32_t base, double offset)
{
    if (std::isnan(offset))
        return base;
    const double limit = 2 * kCoordLimit;
    return ToCoordinate(base + std::round(std::clamp(offset, -limit, limit)));
}

int64_t Signed(uint8_t b)
{
    return static_cast<int8_t>(b);
}

// Bytes taken by the movement or skip command at data[i] with its operands; 0 for the codes
// that end a glyph, and for a command whose operands run past the glyph's end.
std::size_t CommandSize(std::span<const uint8_t> data, std::size_t i)
{
    std::size_t size = 0;
    switch (data[i]) {
    case kShapeScaleUp:
    case kShapeScaleDown:
        size = 2;
        break;
    case kShapeOffset:
        size = 3;
        break;
    case kShapeOffsetRun:
        for (std::size_t j = i + 1; j + 1 < data.size(); j += 2)
            if (data[j] == 0 && data[j + 1] == 0)
                return j + 2 - i;
        return 0;
    default:
        size = data[i] >= kShapeFirstVector ? 1 : 0;
        break;
    }
    return i + size <= data.size() ? size : 0;
}

} // namespace

StrokeFontRenderer::StrokeFontRenderer(std::string latinPath, std::string chinesePath)
    : m_latinPath(std::move(latinPath)), m_chinesePath(std::move(chinesePath))
{
}

Result StrokeFontRenderer::LoadFontIndexes()
{
    m_pen = {};
    m_cellHeight = 0;
    // No path: an installed copy, which writes no font files and reads the built-in fonts.
    const FontResources builtIn = BuiltInFonts();
    if (Result latin = m_latinPath.empty() ? m_latin.Take(builtIn.latin, FontLayout::Latin, "the built-in Latin font")
                                           : m_latin.Read(m_latinPath, FontLayout::Latin);
        !latin.ok())
        return latin;
    if (Result chinese = m_chinesePath.empty()
                             ? m_chinese.Take(builtIn.chinese, FontLayout::Chinese, "the built-in Chinese font")
                             : m_chinese.Read(m_chinesePath, FontLayout::Chinese);
        !chinese.ok())
        return chinese;
    m_latinHeight = int64_t{m_latin.HeaderValue(kBelowBaseLine)} + m_latin.HeaderValue(kAboveBaseLine);
    m_chineseWidth = m_chinese.HeaderValue(kCellWidth);
    m_chineseHeight = m_chinese.HeaderValue(kCellHeight);
    if (m_latinHeight * m_chineseHeight == 0)
        return Result::Failure("the fonts give a glyph cell of height 0 (" + m_latinPath + ": A + B = "
                               + std::to_string(m_latinHeight) + ", " + m_chinesePath
                               + ": Hh = " + std::to_string(m_chineseHeight) + ")");
    m_cellHeight = m_latinHeight * m_chineseHeight;
    return {};
}

StrokeFontRenderer::Placement StrokeFontRenderer::PlacementOf(const LabelSettings& settings) const
{
    Placement at;
    const double theta = settings.direction * kPi / kDegreesPerHalfTurn;
    at.cos = std::cos(theta);
    at.sin = std::sin(theta);
    at.height = settings.height * kUnitsPerCm;
    at.width = settings.width * kUnitsPerCm;
    at.scale = static_cast<double>(m_cellHeight) / at.height;
    return at;
}

// Lines end at CR and LF. An LF moves the next line one character height along +y, whatever
// the direction; a CR returns to the label's x, which no line leaves, so it only ends the line.
// The pen ends where the next character would start: after the last line's advance along the
// text, or at the start of a line when the text ends with a line break.
Point StrokeFontRenderer::LayoutLabel(std::string_view text, Point position, const LabelSettings& settings,
                                      HpglRecordList& records)
{
    if (m_cellHeight == 0)
        return position; // no fonts: LoadFontIndexes failed, and the reader does not read on
    text = text.substr(0, std::min(text.size(), kMaxLabelBytes));
    Placement at = PlacementOf(settings);
    const double lineStep = HpglRound(at.height);
    const double x = position.x;
    double y = position.y;
    double advance = 0; // plotter units, of the line drawn last
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != kCarriageReturn && text[i] != kLineFeed)
            continue;
        advance = 0;
        if (i > start) {
            double ox = x;
            double oy = y;
            LabelOriginOffset(ox, oy, i - start, settings.origin, at);
            at.origin = {ToCoordinate(HpglRound(ox)), ToCoordinate(HpglRound(oy))};
            advance = static_cast<double>(DrawText(text.substr(start, i - start), at, records)) / at.scale;
        }
        if (!end && text[i] == kLineFeed)
            y += lineStep;
        start = i + 1;
    }
    return {OffsetCoordinate(ToCoordinate(x), advance * at.cos), OffsetCoordinate(ToCoordinate(y), advance * at.sin)};
}

Point StrokeFontRenderer::MoveByCharacters(Point from, double spaces, double lines, const LabelSettings& settings)
{
    if (m_cellHeight == 0)
        return from;
    const Placement at = PlacementOf(settings);
    const double along = spaces * static_cast<double>(BlankAdvance()) / at.scale;
    const double across = lines * at.height;
    return {OffsetCoordinate(from.x, along * at.cos - across * at.sin),
            OffsetCoordinate(from.y, along * at.sin + across * at.cos)};
}

// What a character without a glyph advances: the first Latin entry, the blank in the built-in
// font.
int64_t StrokeFontRenderer::BlankAdvance() const
{
    return int64_t{m_latin.Index().front().advance} * m_chineseHeight;
}

void StrokeFontRenderer::LabelOriginOffset(double& x, double& y, std::size_t n, int32_t origin,
                                           const Placement& at) const
{
    if (n == 0)
        return;
    const OriginShift& shift = ShiftOf(origin);
    const double aw = (shift.a0 + shift.aPerByte * static_cast<double>(n)) * at.width;
    const double bh = shift.b * at.height;
    x = x + (aw * at.cos + bh * -at.sin);
    y = y + (aw * at.sin + bh * at.cos);
}

// A byte of 0x80 or above and the byte after it are a Chinese code, which advances a full cell
// whether or not it has a glyph; every other byte is a Latin code, which advances by its width,
// or by the first entry's (the space's) when it has no glyph data.
int64_t StrokeFontRenderer::DrawText(std::string_view line, const Placement& at, HpglRecordList& records)
{
    int64_t startX = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto lead = static_cast<unsigned char>(line[i]);
        if (lead >= kFirstLeadByte && i + 1 < line.size()) {
            const auto code = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(line[++i]));
            if (const CCharactor* entry = m_chinese.Find(code); entry && entry->length > 0)
                DrawGlyph(m_chinese.GlyphData(*entry), startX, m_latinHeight, at, records);
            startX += m_latinHeight * m_chineseWidth;
            continue;
        }
        const CCharactor* entry = m_latin.Find(lead);
        if (entry && entry->length > 0) {
            DrawGlyph(m_latin.GlyphData(*entry), startX, m_chineseHeight, at, records);
            startX += int64_t{entry->advance} * m_chineseHeight;
        } else {
            startX += BlankAdvance();
        }
    }
    return startX;
}

// A glyph whose data lies outside its file comes here empty and draws nothing.
void StrokeFontRenderer::DrawGlyph(std::span<const uint8_t> data, int64_t startX, int64_t m,
                                   const Placement& at, HpglRecordList& records)
{
    GlyphPos pos{startX, 0};
    StrokeMoveTo(GlyphPoint(pos, at));
    bool penDown = true;
    bool skipping = false;
    for (std::size_t i = 0; i < data.size();) {
        switch (data[i]) {
        case kShapeNop:
            ++i;
            continue;
        case kShapePenDown:
        case kShapePenUp:
            penDown = data[i] == kShapePenDown;
            ++i;
            continue;
        case kShapeSkipNext:
            skipping = true;
            ++i;
            continue;
        default:
            break;
        }
        const std::size_t size = CommandSize(data, i);
        if (size == 0)
            return;
        if (!skipping)
            DrawCommand(data.subspan(i, size), m, pos, penDown, at, records);
        skipping = false;
        i += size;
    }
}

// One whole command: code 3 or 4 with its operand, 8 or 9 with theirs, or a vector byte.
void StrokeFontRenderer::DrawCommand(std::span<const uint8_t> command, int64_t m, GlyphPos& pos,
                                     bool penDown, const Placement& at, HpglRecordList& records)
{
    const uint8_t code = command[0];
    if (code == kShapeScaleUp || code == kShapeScaleDown)
        return;
    if (code == kShapeOffset || code == kShapeOffsetRun) {
        // For code 9 the pairs before the closing 0, 0.
        const std::size_t end = code == kShapeOffset ? command.size() : command.size() - 2;
        for (std::size_t j = 1; j + 1 < end; j += 2)
            MoveGlyphPen(pos, Signed(command[j]) * m, Signed(command[j + 1]) * m, penDown, at, records);
        return;
    }
    const int64_t length = int64_t{code >> kVectorLengthShift} * m;
    const int64_t half = length / 2;
    const Direction& d = kDirections[code & kVectorDirectionMask];
    MoveGlyphPen(pos, d.x.full * length + d.x.half * half, d.y.full * length + d.y.half * half, penDown,
                 at, records);
}

void StrokeFontRenderer::MoveGlyphPen(GlyphPos& pos, int64_t dx, int64_t dy, bool penDown,
                                      const Placement& at, HpglRecordList& records)
{
    pos.x += dx;
    pos.y += dy;
    const Point p = GlyphPoint(pos, at);
    if (penDown)
        StrokeLineTo(p, records);
    else
        StrokeMoveTo(p);
}

// Glyph y = 0 lies a cell height below the line origin and the cell's top (y = C) on it; x and y
// share the scale, so the character width only places lines.
Point StrokeFontRenderer::GlyphPoint(GlyphPos pos, const Placement& at) const
{
    const auto gx = static_cast<double>(pos.x);
    const auto gy = static_cast<double>(pos.y - m_cellHeight);
    const double x = (gx * at.cos - gy * at.sin) / at.scale;
    const double y = (gx * at.sin + gy * at.cos) / at.scale;
    return {OffsetCoordinate(at.origin.x, x), OffsetCoordinate(at.origin.y, y)};
}

// The end point is set one unit off, so that the next segment cannot continue an earlier one.
void StrokeFontRenderer::StrokeMoveTo(Point p)
{
    m_pen = p;
    m_lineEnd = {p.x + 1, p.y};
}

// A segment from where the last one ended continues its run; any other, and every segment from
// a non-positive coordinate, begins a run of its own.
void StrokeFontRenderer::StrokeLineTo(Point p, HpglRecordList& records)
{
    if (m_pen != m_lineEnd || m_pen.x <= 0 || m_pen.y <= 0) {
        records.Add(REC_MOVE);
        records.AddPoint(m_pen);
        records.Add(REC_POINTS);
    }
    records.AddPoint(p);
    m_pen = p;
    m_lineEnd = p;
}

} // namespace vantrel
