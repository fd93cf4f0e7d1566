// Moving the pen and drawing: PU, PD, PA, PR and the encoded polylines of PE.
#include "hpgl/HpglCoordinate.h"
#include "hpgl/HpglFile.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

void CHpglFile::SetPosition(Point p)
{
    m_position = p;
    m_exact = {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Where the numbers a, b take the pen: an absolute point lands rounded, a relative step is added
// to the pen as it stands before rounding.
Point CHpglFile::Reach(double a, double b, bool relative)
{
    if (relative) {
        const ExactPoint step = m_transform.MapStep(a, b);
        m_exact = KeepOnPage(ExactPoint{m_exact.x + step.x, m_exact.y + step.y});
        m_position = ToPoint(m_exact);
    } else {
        SetPosition(ToPoint(m_transform.Map(a, b)));
    }
    m_carriageReturn = m_position;
    return m_position;
}

void CHpglFile::BeginRun(Point from, std::size_t pointsAfter)
{
    m_records.Add(REC_MOVE);
    m_records.ReservePoints(1 + pointsAfter);
    m_records.AddPoint(from);
    m_records.Add(REC_POINTS);
}

void CHpglFile::AddRunPoint(ExactPoint p)
{
    m_records.AddPoint(ToPoint(KeepOnPage(p)));
}

// A drawn run from the pen through every pair; an odd last number is no point. Absolute
// numbers without scaling or rotation are page coordinates as they stand: the common case of
// millions of coordinates, converted in one tight loop.
void CHpglFile::Draw(std::span<const double> params)
{
    if (params.size() < 2)
        return;
    const std::size_t pairs = params.size() / 2;
    BeginRun(m_position, pairs);
    if (!m_relative && m_transform.Identity()) {
        Point p;
        for (std::size_t i = 0; i < pairs; ++i) {
            p = {ToCoordinate(params[2 * i]), ToCoordinate(params[2 * i + 1])};
            m_records.AddPoint(p);
        }
        SetPosition(p);
        m_carriageReturn = m_position;
        return;
    }
    for (std::size_t i = 0; i < pairs; ++i)
        m_records.AddPoint(Reach(params[2 * i], params[2 * i + 1], m_relative));
}

// Absolute: the last two numbers, even when their count is odd. Relative: every pair in turn.
void CHpglFile::Move(std::span<const double> params)
{
    const std::size_t n = params.size();
    if (n < 2)
        return;
    if (!m_relative) {
        Reach(params[n - 2], params[n - 1], false);
        return;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2)
        Reach(params[i], params[i + 1], true);
}

namespace {

// PE: flags, then numbers, each a run of base-64 digits (base 32 in seven-bit mode), lowest
// first, whose last digit is marked by its range. A number's lowest bit is its sign.
constexpr unsigned char kPenFlag = ':';
constexpr unsigned char kPenUpFlag = '<';
constexpr unsigned char kFractionFlag = '>';
constexpr unsigned char kAbsoluteFlag = '=';
constexpr unsigned char kSevenBitFlag = '7';
constexpr unsigned char kFirstDigit = 63;
constexpr unsigned char kFirstLastDigit8 = 191; // 191..254: a number's last digit, 8-bit mode
constexpr unsigned char kLastLastDigit8 = 254;
constexpr unsigned char kFirstLastDigit7 = 95; // 95..126: a number's last digit, 7-bit mode
constexpr unsigned char kLastDigit7 = 126;
constexpr int kBits8 = 6;
constexpr int kBits7 = 5;
constexpr int kMaxValueBits = 62; // more digits than this only saturate the number
constexpr int kMaxFractionBits = 52;

class EncodedNumbers {
public:
    // Feeds one byte; true when it completed a number, then in value.
    bool Feed(unsigned char c, bool sevenBit, double& value)
    {
        const int bits = sevenBit ? kBits7 : kBits8;
        const unsigned char firstLast = sevenBit ? kFirstLastDigit7 : kFirstLastDigit8;
        const unsigned char lastLast = sevenBit ? kLastDigit7 : kLastLastDigit8;
        bool last = false;
        uint64_t digit = 0;
        if (c >= firstLast && c <= lastLast) {
            digit = c - firstLast;
            last = true;
        } else if (c >= kFirstDigit && c < (sevenBit ? kFirstLastDigit7 : kLastDigit7 + 1)) {
            digit = c - kFirstDigit;
        } else {
            return false; // no digit: blanks and other bytes are passed over
        }
        if (digit != 0 && (m_shift >= kMaxValueBits || digit >> (kMaxValueBits - m_shift) != 0))
            m_saturated = true; // too many digits: as large as a number gets
        else if (m_shift < kMaxValueBits)
            m_bits |= digit << m_shift;
        m_shift += bits;
        if (!last)
            return false;
        const auto magnitude = static_cast<double>(m_saturated ? kMaxMagnitude : m_bits >> 1);
        value = (m_bits & 1) ? -magnitude : magnitude;
        m_bits = 0;
        m_shift = 0;
        m_saturated = false;
        return true;
    }

private:
    static constexpr uint64_t kMaxMagnitude = uint64_t{1} << (kMaxValueBits - 1);

    uint64_t m_bits = 0;
    int m_shift = 0;
    bool m_saturated = false;
};

} // namespace

// Pairs draw from the pen unless a '<' flag came before them, and are steps unless '='; each flag
// applies to the next pair only. ':' and '>' take the number that follows as a pen or as the
// count of binary fraction digits of the coordinates. The pen is left down after a drawn pair
// and up after a move.
void CHpglFile::EncodedPolyline(std::string_view bytes)
{
    EncodedNumbers numbers;
    bool sevenBit = false;
    bool penUp = false;
    bool absolute = false;
    char wants = 0; // ':' or '>' when the next number belongs to that flag
    double scale = 1;
    bool haveX = false;
    double x = 0;
    bool inRun = false;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == kPenFlag || c == kFractionFlag) {
            wants = static_cast<char>(c);
            continue;
        }
        if (c == kPenUpFlag || c == kAbsoluteFlag || c == kSevenBitFlag) {
            penUp = penUp || c == kPenUpFlag;
            absolute = absolute || c == kAbsoluteFlag;
            sevenBit = sevenBit || c == kSevenBitFlag;
            continue;
        }
        double value = 0;
        if (!numbers.Feed(c, sevenBit, value))
            continue;
        if (wants == kPenFlag) {
            m_records.Add(REC_PEN);
            m_records.AddValue(TruncToInt(value));
            inRun = false;
        } else if (wants == kFractionFlag) {
            scale = std::ldexp(1.0, -static_cast<int>(std::clamp(value, 0.0, double{kMaxFractionBits})));
        } else if (!haveX) {
            x = value * scale;
            haveX = true;
            continue;
        } else {
            const Point from = m_position;
            Reach(x, value * scale, !absolute);
            if (penUp) {
                inRun = false;
            } else {
                if (!inRun)
                    BeginRun(from);
                m_records.AddPoint(m_position);
                inRun = true;
            }
            m_penDown = !penUp;
            penUp = absolute = false;
            haveX = false;
        }
        wants = 0;
    }
}

} // namespace vantrel
