#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// One prepared statement, finalized when it goes. Values only ever enter through Bind.
//
// Columns are read through sqlite3_column_value, one call each: a read of many rows spends much of
// its time in the calls themselves. The value it returns is safe to read here because a
// connection is used by one thread at a time (opened without its mutex).
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return m_rc == SQLITE_OK && m_stmt; }
    // The last failure's text from the database.
    std::string Error() const { return sqlite3_errmsg(m_db); }

    void Bind(int index, int64_t value) { Check(sqlite3_bind_int64(m_stmt, index, value)); }
    void Bind(int index, double value) { Check(sqlite3_bind_double(m_stmt, index, value)); }
    void Bind(int index, std::string_view text)
    {
        Check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void BindNull(int index) { Check(sqlite3_bind_null(m_stmt, index)); }

    // SQLITE_ROW, SQLITE_DONE or a failure code; a failed bind is returned here.
    int Step()
    {
        if (m_rc != SQLITE_OK)
            return m_rc;
        return sqlite3_step(m_stmt);
    }

    bool IsNull(int column) const { return sqlite3_value_type(Value(column)) == SQLITE_NULL; }
    int64_t Int(int column) const { return sqlite3_value_int64(Value(column)); }
    double Real(int column) const { return sqlite3_value_double(Value(column)); }
    std::string Text(int column) const { return std::string(TextView(column)); }
    // Into a string kept from row to row, so that its memory is reused.
    void TextInto(int column, std::string& out) const { out.assign(TextView(column)); }
    // Valid until the next Step.
    std::string_view TextView(int column) const
    {
        sqlite3_value* value = Value(column);
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
    }

private:
    sqlite3_value* Value(int column) const { return sqlite3_column_value(m_stmt, column); }
    void Check(int rc)
    {
        if (rc != SQLITE_OK && m_rc == SQLITE_OK)
            m_rc = rc;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

} // namespace vantrel
