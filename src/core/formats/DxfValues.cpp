// Numbers of DXF group values, read as libdxflib reads them but without its stream and locale.
#include "formats/DxfCollect.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace vantrel::dxf {

namespace {

constexpr std::ptrdiff_t kShortDigits = 15; // below 2^53: exact in a double
constexpr double kPowersOfTen[kShortDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The blanks of isspace in the "C" locale.
bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// The digits from p on, and the integer they make, appended to `mantissa`: exact for the
// kShortDigits that are read this way, wrapping harmlessly on longer runs, which are not.
const char* ReadDigits(const char* p, const char* end, uint64_t& mantissa)
{
    for (; p < end && IsDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    return p;
}

// The rare number the fast reading does not take: a comma for the point, or beyond the range of a
// double. strtod in the "C" locale is what the library's stream conversion ends in; as the stream
// does, the largest double stands for one beyond the range.
double ReadSlowly(std::string_view number)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string text(number);
    std::replace(text.begin(), text.end(), ',', '.');
    const double value = strtod_l(text.c_str(), nullptr, c);
    return std::isinf(value) ? std::copysign(std::numeric_limits<double>::max(), value) : value;
}

} // namespace

double ReadReal(std::string_view value)
{
    const char* const end = value.data() + value.size();
    const char* p = SkipBlanks(value.data(), end);
    const char* number = p; // from here on from_chars takes it: a '-' kept, a '+' left out
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        number += negative ? 0 : 1;
        ++p;
    }
    uint64_t mantissa = 0;
    const char* const whole = p;
    p = ReadDigits(p, end, mantissa);
    std::ptrdiff_t digits = p - whole;
    std::ptrdiff_t fraction = 0;
    bool comma = false;
    if (p < end && (*p == '.' || *p == ',')) {
        comma = *p == ',';
        const char* const first = ++p;
        p = ReadDigits(p, end, mantissa);
        fraction = p - first;
        digits += fraction;
    }
    if (digits == 0)
        return 0;
    bool exponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        const char* const first = p;
        while (p < end && IsDigit(*p))
            ++p;
        if (p == first) // "1e" is no number to the library's stream conversion
            return 0;
        exponent = true;
    }
    if (!exponent && digits <= kShortDigits) {
        // The digits and the power of ten are both exact in a double, so the one division rounds
        // as from_chars does.
        const double v = static_cast<double>(mantissa) / kPowersOfTen[fraction];
        return negative ? -v : v;
    }
    double result = 0;
    if (comma || std::from_chars(number, p, result).ec != std::errc{})
        return ReadSlowly({number, static_cast<std::size_t>(p - number)});
    return result;
}

long long ReadInteger(std::string_view value)
{
    const char* const end = value.data() + value.size();
    const char* p = SkipBlanks(value.data(), end);
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    unsigned long long magnitude = 0;
    const auto [last, error] = std::from_chars(p, end, magnitude);
    if (error == std::errc::invalid_argument)
        return 0;
    constexpr auto kMax = static_cast<unsigned long long>(LLONG_MAX);
    if (error == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0))
        return negative ? LLONG_MIN : LLONG_MAX;
    return negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
}

} // namespace vantrel::dxf
