// Circles, arcs, rectangles and wedges, as polylines in the tool chosen at that point. A shape is
// made in the file's own units round the pen and mapped onto the page step by step, so scaling
// and rotation shape it as they shape lines.
#include "hpgl/HpglCoordinate.h"
#include "hpgl/HpglFile.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr double kDefaultChordAngle = 5.0; // degrees
constexpr double kMinChordAngle = 0.5;     // at most 720 chords to a circle
constexpr double kMaxChordAngle = 180.0;
constexpr double kFullTurn = 360.0;
constexpr double kMaxChords = kFullTurn / kMinChordAngle;
constexpr double kRadiansPerDegree = kPi / 180.0;

double ChordAngle(std::span<const double> params, std::size_t index)
{
    if (params.size() <= index || std::isnan(params[index]))
        return kDefaultChordAngle;
    return std::clamp(std::fabs(params[index]), kMinChordAngle, kMaxChordAngle);
}

// Chords of at most the chord angle over the sweep, at least one.
int Chords(double sweep, double chordAngle)
{
    const double chords = std::ceil(std::fabs(sweep) / chordAngle);
    return chords >= 1 ? static_cast<int>(std::min(chords, kMaxChords)) : 1;
}

ExactPoint Turned(ExactPoint v, double degrees)
{
    const double c = std::cos(degrees * kRadiansPerDegree);
    const double s = std::sin(degrees * kRadiansPerDegree);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

ExactPoint Plus(ExactPoint a, ExactPoint b)
{
    return {a.x + b.x, a.y + b.y};
}

} // namespace

// CI radius [, chord angle]: drawn whatever the pen, from the angle 0 (a negative radius starts
// opposite), closed on its first point. The pen stays at the centre.
bool CHpglFile::Circle(std::span<const double> params)
{
    if (params.empty())
        return false;
    const double radius = params[0];
    const int chords = Chords(kFullTurn, ChordAngle(params, 1));
    const ExactPoint first = Plus(m_exact, m_transform.MapStep(radius, 0));
    BeginRun(ToPoint(KeepOnPage(first)));
    for (int k = 1; k < chords; ++k) {
        const ExactPoint v = Turned({radius, 0}, kFullTurn * k / chords);
        AddRunPoint(Plus(m_exact, m_transform.MapStep(v.x, v.y)));
    }
    AddRunPoint(first);
    return true;
}

// AA x, y, sweep [, chord angle] and AR dx, dy, sweep [, chord angle]: from the pen round the
// centre by the sweep (degrees, counter-clockwise in the file's units); drawn when the pen is
// down. The pen ends at the arc's end.
bool CHpglFile::Arc(std::span<const double> params, bool relativeCentre)
{
    if (params.size() < 3)
        return false;
    const double sweep = std::clamp(params[2], -kFullTurn, kFullTurn);
    if (sweep == 0 || std::isnan(sweep))
        return true;
    const ExactPoint centre = relativeCentre ? Plus(m_exact, m_transform.MapStep(params[0], params[1]))
                                             : m_transform.Map(params[0], params[1]);
    const ExactPoint radius = m_transform.UnmapStep({m_exact.x - centre.x, m_exact.y - centre.y});
    const int chords = Chords(sweep, ChordAngle(params, 3));
    const bool draw = m_penDown;
    if (draw)
        BeginRun(m_position);
    ExactPoint end = m_exact;
    for (int k = 1; k <= chords; ++k) {
        const ExactPoint v = Turned(radius, sweep * k / chords);
        end = KeepOnPage(Plus(centre, m_transform.MapStep(v.x, v.y)));
        if (draw)
            AddRunPoint(end);
    }
    m_exact = end;
    m_position = ToPoint(end);
    m_carriageReturn = m_position;
    return true;
}

// EA x, y and RA x, y: the corner is absolute; ER dx, dy and RR dx, dy: a step from the pen. The
// sides run along the file's axes. Drawn whatever the pen, which stays where it was.
bool CHpglFile::Rectangle(std::span<const double> params, bool relativeCorner)
{
    if (params.size() < 2)
        return false;
    const ExactPoint corner = relativeCorner ? Plus(m_exact, m_transform.MapStep(params[0], params[1]))
                                             : m_transform.Map(params[0], params[1]);
    const ExactPoint side = relativeCorner ? ExactPoint{params[0], params[1]}
                                           : m_transform.UnmapStep({corner.x - m_exact.x, corner.y - m_exact.y});
    BeginRun(m_position);
    AddRunPoint(Plus(m_exact, m_transform.MapStep(side.x, 0)));
    AddRunPoint(corner);
    AddRunPoint(Plus(m_exact, m_transform.MapStep(0, side.y)));
    m_records.AddPoint(m_position);
    return true;
}

// EW and WG radius, start angle, sweep [, chord angle]: from the centre out to the start angle,
// along the arc and back; a sweep of a whole turn or more is a circle. The pen stays.
bool CHpglFile::Wedge(std::span<const double> params)
{
    if (params.size() < 3)
        return false;
    const double radius = params[0];
    const double start = params[1];
    const double sweep = std::clamp(params[2], -kFullTurn, kFullTurn);
    const double chordAngle = ChordAngle(params, 3);
    const bool whole = std::fabs(sweep) >= kFullTurn;
    const int chords = Chords(sweep, chordAngle);
    const auto arcPoint = [&](int k) {
        const ExactPoint v = Turned({radius, 0}, start + sweep * k / chords);
        return KeepOnPage(Plus(m_exact, m_transform.MapStep(v.x, v.y)));
    };
    BeginRun(whole ? ToPoint(arcPoint(0)) : m_position);
    for (int k = whole ? 1 : 0; k <= chords; ++k)
        m_records.AddPoint(k == chords && whole ? ToPoint(arcPoint(0)) : ToPoint(arcPoint(k)));
    if (!whole)
        m_records.AddPoint(m_position);
    return true;
}

} // namespace vantrel
