/*
 * Turns C++ values into the parameter arrays libpq takes, and the cells of its answers back into
 * checked values. PgParams keeps values, lengths, formats and null flags in vectors that grow
 * together, and Values builds the pointers for sending. In PgResult the typed readers go through
 * Text, which asks IsNull first, so a missing cell, a NULL and an oversized value all end as
 * nullopt.
 */
#include "room/PgValues.h"

#include "model/Encoding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace vantrel {

namespace {

constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string StorableText(std::string_view text)
{
    // NUL is valid UTF-8, so it has to be looked for separately, after the conversion.
    std::string utf8 = IsValidUtf8(text) ? std::string(text) : AnsiToUtf8(text);
    if (utf8.find('\0') == std::string::npos)
        return utf8;
    std::string clean;
    clean.reserve(utf8.size() + 2);
    for (const char c : utf8) {
        if (c == '\0')
            clean += kReplacement;
        else
            clean += c;
    }
    return clean;
}

// The whole text as a number, or nothing.
template <typename T>
std::optional<T> Number(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Characters left over fail it as well: 12 is read, 12x is not.
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

} // namespace

// Entry i of each vector belongs to parameter $(i+1), so values are added in the order of their
// numbers. The size is read before value is moved away.
void PgParams::Add(std::string value, int format, bool null)
{
    m_largest = std::max(m_largest, value.size());
    m_lengths.push_back(static_cast<int>(std::min<size_t>(value.size(), INT32_MAX)));
    m_formats.push_back(format);
    m_null.push_back(null);
    m_values.push_back(std::move(value));
}

PgParams& PgParams::Int(int64_t value)
{
    Add(std::to_string(value), kTextFormat);
    return *this;
}

PgParams& PgParams::Real(double value)
{
    char text[32];
    // Without a precision to_chars gives the shortest text that reads back as the same double, at
    // most 24 characters, so 32 are enough.
    const auto end = std::to_chars(text, text + sizeof text, std::isfinite(value) ? value : 0.0).ptr;
    Add(std::string(text, end), kTextFormat);
    return *this;
}

PgParams& PgParams::Bool(bool value)
{
    Add(value ? "true" : "false", kTextFormat);
    return *this;
}

PgParams& PgParams::Text(std::string_view text)
{
    Add(StorableText(text), kTextFormat);
    return *this;
}

PgParams& PgParams::Bytes(std::string_view bytes)
{
    Add(std::string(bytes), kBinaryFormat);
    return *this;
}

PgParams& PgParams::Null()
{
    Add({}, kTextFormat, true);
    return *this;
}

const char* const* PgParams::Values()
{
    // Built anew at each call, because adding a value can move the strings and leave older
    // pointers dangling. A null pointer is how libpq sends NULL; an empty text still gets a
    // pointer.
    m_pointers.clear();
    for (size_t i = 0; i < m_values.size(); ++i)
        m_pointers.push_back(m_null[i] ? nullptr : m_values[i].c_str());
    return m_pointers.data();
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

bool PgResult::IsNull(int row, int column) const
{
    return !m_result || row >= Rows() || column >= PQnfields(m_result) || PQgetisnull(m_result, row, column);
}

std::optional<std::string_view> PgResult::Text(int row, int column, size_t most) const
{
    if (IsNull(row, column))
        return std::nullopt;
    const size_t length = static_cast<size_t>(PQgetlength(m_result, row, column));
    if (length > most)
        return std::nullopt;
    // The view points into the answer and is valid only as long as that is kept.
    return std::string_view(PQgetvalue(m_result, row, column), length);
}

std::optional<int64_t> PgResult::Int(int row, int column, int64_t least, int64_t most) const
{
    // The longest int64_t, -9223372036854775808, has 20 characters.
    constexpr size_t kIntChars = 24;
    const std::optional<int64_t> value = Number<int64_t>(Text(row, column, kIntChars));
    if (!value || *value < least || *value > most)
        return std::nullopt;
    return value;
}

std::optional<double> PgResult::Real(int row, int column) const
{
    constexpr size_t kRealChars = 64;
    const std::optional<double> value = Number<double>(Text(row, column, kRealChars));
    // from_chars accepts NaN and Infinity, so they are turned away here.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<bool> PgResult::Bool(int row, int column) const
{
    const std::optional<std::string_view> text = Text(row, column, 1);
    // In text format the server writes a boolean as t or f, not as the words sent by PgParams.
    if (text == "t")
        return true;
    if (text == "f")
        return false;
    return std::nullopt;
}

std::optional<std::string_view> PgResult::Bytes(int row, int column, size_t most) const
{
    // In text format a bytea arrives escaped, and its characters would be mistaken for the bytes.
    if (IsNull(row, column) || PQfformat(m_result, column) != kBinaryFormat)
        return std::nullopt;
    return Text(row, column, most);
}

} // namespace vantrel
