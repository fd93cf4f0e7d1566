#pragma once

#include <cstdio>
#include <string>

// The job's texts for the operator, in Chinese and English: the window picks the language shown
// at the moment a text is made, the command-line tool English.
namespace vantrel {

struct JobText {
    const char* chinese;
    const char* english;

    const char* In(bool inEnglish) const { return inEnglish ? english : chinese; }
};

// printf's formatting into a string; empty when the pattern does not format.
template <class... Values>
std::string Format(const char* pattern, Values... values)
{
    const int size = std::snprintf(nullptr, 0, pattern, values...);
    if (size <= 0)
        return {};
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, values...);
    out.resize(static_cast<size_t>(size));
    return out;
}

} // namespace vantrel
