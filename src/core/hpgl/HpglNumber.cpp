#include "hpgl/HpglNumber.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace vantrel {

namespace {

constexpr std::size_t kMantissaDigits = 19; // every 19-digit integer fits in uint64
constexpr uint64_t kExactIntegerLimit = uint64_t{1} << 53;
constexpr int kExactPowerLimit = 22; // 10^22 is the largest power of ten a double holds exactly

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

// The digits before and after the point in two plain loops: the common run of a few digits costs
// a comparison and a multiply-add for each. More digits than kShortDigits may wrap the mantissa;
// such a run is then left to Start and Feed.
const char* HpglNumber::ReadShort(const char* p, const char* end, double& value)
{
    const auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+'))
        ++q;
    uint64_t mantissa = 0;
    const char* integer = q;
    for (; q < end && isDigit(*q); ++q)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
    std::ptrdiff_t digits = q - integer;
    std::ptrdiff_t fractionDigits = 0;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        for (; q < end && isDigit(*q); ++q)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
        fractionDigits = q - fraction;
        digits += fractionDigits;
    }
    if (digits == 0 || digits > kShortDigits || q == end || IsHpglNumberChar(static_cast<unsigned char>(*q)))
        return nullptr;
    const auto m = static_cast<double>(mantissa);
    const double v = fractionDigits > 0 ? m / kPowersOfTen[fractionDigits] : m;
    value = negative ? -v : v;
    return q;
}

void HpglNumber::Start()
{
    m_phase = Phase::Start;
    m_negative = false;
    m_sawDigit = false;
    m_sticky = false;
    m_count = 0;
    m_mantissa = 0;
    m_exponent = 0;
}

const char* HpglNumber::Feed(const char* p, const char* end)
{
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (m_phase == Phase::Done)
                continue;
            if (m_phase == Phase::Start || m_phase == Phase::Sign)
                m_phase = Phase::Integer;
            else if (m_phase == Phase::Point)
                m_phase = Phase::Fraction;
            AddDigit(c - '0', m_phase == Phase::Fraction);
        } else if (c == '.') {
            if (m_phase == Phase::Start || m_phase == Phase::Sign)
                m_phase = Phase::Point;
            else if (m_phase == Phase::Integer)
                m_phase = Phase::Fraction;
            else
                m_phase = Phase::Done;
        } else if (c == '+' || c == '-') {
            if (m_phase == Phase::Start) {
                m_phase = Phase::Sign;
                m_negative = c == '-';
            } else {
                m_phase = Phase::Done;
            }
        } else {
            break;
        }
    }
    return p;
}

void HpglNumber::AddDigit(int digit, bool fraction)
{
    m_sawDigit = true;
    if (m_count == 0 && digit == 0) { // a leading zero only shifts a fraction
        if (fraction)
            --m_exponent;
        return;
    }
    if (m_count < kKeptDigits) {
        m_digits[m_count++] = static_cast<char>('0' + digit);
        if (m_count <= kMantissaDigits)
            m_mantissa = m_mantissa * 10 + static_cast<uint64_t>(digit);
        if (fraction)
            --m_exponent;
        return;
    }
    m_sticky = m_sticky || digit != 0;
    if (!fraction)
        ++m_exponent;
}

double HpglNumber::Value() const
{
    if (!m_sawDigit)
        return 0.0;
    double v = 0.0;
    if (m_count == 0) {
        v = 0.0;
    } else if (m_count <= kMantissaDigits && m_mantissa <= kExactIntegerLimit
               && m_exponent >= -kExactPowerLimit && m_exponent <= kExactPowerLimit) {
        // Both operands are exact, so the one rounding of the product or quotient is strtod's.
        const auto m = static_cast<double>(m_mantissa);
        v = m_exponent < 0 ? m / kPowersOfTen[-m_exponent] : m * kPowersOfTen[m_exponent];
    } else {
        v = SlowValue();
    }
    return m_negative ? -v : v;
}

// Hands the kept digits to strtod as an integer with an exponent: no decimal point, so the
// locale's decimal separator plays no part. A dropped non-zero tail becomes one extra digit 1,
// which rounds the same way as the whole tail.
double HpglNumber::SlowValue() const
{
    char text[kKeptDigits + 32];
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_count; ++i)
        text[n++] = m_digits[i];
    int64_t exponent = m_exponent;
    if (m_sticky) {
        text[n++] = '1';
        --exponent;
    }
    std::snprintf(text + n, sizeof text - n, "e%" PRId64, exponent);
    return std::strtod(text, nullptr);
}

} // namespace vantrel
