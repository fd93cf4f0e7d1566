#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Values going to the room's server and coming back from it. Every value a statement needs goes
// in as a parameter ($1, $2, ...), never into the statement's text; every value read back is
// checked against the range its field can hold, because the database may hold anything.
namespace vantrel {

class PgParams {
public:
    PgParams& Int(int64_t value);
    // A value that is not finite is sent as 0, as the local record keeps it.
    PgParams& Real(double value);
    PgParams& Bool(bool value);
    // Text is sent as UTF-8 without NUL, which is all the server stores: anything that is not
    // valid UTF-8 is converted as the log's JSON converts it, and a NUL becomes U+FFFD.
    PgParams& Text(std::string_view text);
    // Bytes as they are (bytea, sent in binary).
    PgParams& Bytes(std::string_view bytes);
    PgParams& Null();

    int Count() const { return static_cast<int>(m_values.size()); }
    // The pointers libpq takes; valid until the next change.
    const char* const* Values();
    const int* Lengths() const { return m_lengths.data(); }
    const int* Formats() const { return m_formats.data(); }
    // The longest value given, for the size check before sending.
    size_t LargestValue() const { return m_largest; }

private:
    void Add(std::string value, int format, bool null = false);

    std::vector<std::string> m_values;
    std::vector<bool> m_null;
    std::vector<const char*> m_pointers;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    size_t m_largest = 0;
};

// One answer of the server, freed when it goes. The readers return nullopt for NULL and for any
// value outside the range asked for, so a damaged row is found where it is read.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : m_result(result) {}
    ~PgResult() { PQclear(m_result); }
    PgResult(PgResult&& other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    PGresult* Get() const { return m_result; }
    int Rows() const { return m_result ? PQntuples(m_result) : 0; }
    bool IsNull(int row, int column) const;
    // Text columns (text format).
    std::optional<int64_t> Int(int row, int column, int64_t least, int64_t most) const;
    std::optional<double> Real(int row, int column) const; // finite values only
    std::optional<bool> Bool(int row, int column) const;
    // Text no longer than `most` bytes; NULL is nullopt.
    std::optional<std::string_view> Text(int row, int column, size_t most) const;
    // A bytea column of an answer asked for in binary, no longer than `most`.
    std::optional<std::string_view> Bytes(int row, int column, size_t most) const;

private:
    PGresult* m_result = nullptr;
};

} // namespace vantrel
