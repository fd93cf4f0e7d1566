#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel {

// The number characters of a plot file: digits, '+', '-' and '.'.
inline bool IsHpglNumberChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Reads one maximal run of number characters, fed in pieces as the file's blocks arrive, and
// gives the value of its longest prefix of the form [sign] digits [. digits]: "-.5" is -0.5,
// "1.2.3" is 1.2, "5-3" is 5, and a run without digits ("+-1", ".") is 0. The value is the
// correctly rounded double that strtod gives for that prefix, however long the run: beyond
// kKeptDigits significant digits only whether a non-zero digit followed matters for rounding (no
// double lies halfway between two others at more than 767 significant digits), so memory stays
// fixed. Too large for a double gives infinity, too small zero.
class HpglNumber {
public:
    static constexpr std::size_t kKeptDigits = 800;

    // The common case read in one pass, with no state kept: a run of at most kShortDigits digits
    // that ends before end. Returns where the run ends and its value, or nullptr (nothing read)
    // for any other run, which then goes through Start and Feed. Gives the same value as they do.
    static const char* ReadShort(const char* p, const char* end, double& value);
    static constexpr int kShortDigits = 15; // below 2^53: exact in a double

    void Start();
    // Consumes the number characters from p on; returns where the first other byte is, or end.
    const char* Feed(const char* p, const char* end);
    double Value() const;

private:
    enum class Phase : uint8_t { Start, Sign, Integer, Point, Fraction, Done };

    void AddDigit(int digit, bool fraction);
    double SlowValue() const;

    Phase m_phase = Phase::Start;
    bool m_negative = false;
    bool m_sawDigit = false;
    bool m_sticky = false;       // a non-zero digit beyond the kept ones
    std::size_t m_count = 0;     // significant digits kept
    uint64_t m_mantissa = 0;     // the kept digits while there are at most 19
    int64_t m_exponent = 0;      // value = kept digits as an integer * 10^m_exponent
    std::array<char, kKeptDigits> m_digits{};
};

} // namespace vantrel
