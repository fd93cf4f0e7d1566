#include "room/RoomDatabase.h"

#include "room/RoomSchema.h"
#include "room/RoomTypes.h"

#include <array>
#include <string_view>

namespace vantrel {

namespace {

constexpr int kTextResults = 0;
constexpr int kBinaryResults = 1;

// Given before the operator's connection, which overrides any of them: a server that does not
// answer is given up after a few seconds, and a connection whose server went away without a word
// is found broken within about ten, not after the system's two hours.
constexpr std::array<std::pair<const char*, const char*>, 8> kConnectionDefaults = {{
    {"connect_timeout", "5"},
    {"keepalives", "1"},
    {"keepalives_idle", "5"},
    {"keepalives_interval", "2"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "10000"},
    {"application_name", "vantrel"},
    {"client_encoding", "UTF8"},
}};

// Tables are always named with their schema and built-in functions come first, so that nothing
// another role made in the database stands in for ours; no statement, lock wait or open
// transaction of ours lasts long enough to hold a station up.
constexpr const char* kSessionSettings = "SET search_path = pg_catalog;"
                                         "SET statement_timeout = 10000;"
                                         "SET lock_timeout = 5000;"
                                         "SET idle_in_transaction_session_timeout = 30000";
// A reader's session: the server refuses any write, whatever the role may do.
constexpr const char* kReadOnlySession = "SET default_transaction_read_only = on";

// The server's error classes that mean the connection is gone or the server is going.
bool IsConnectionError(std::string_view state)
{
    return state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

RoomDatabase::~RoomDatabase()
{
    Close();
}

void RoomDatabase::Close()
{
    PQfinish(m_conn);
    m_conn = nullptr;
    m_prepared.clear();
    m_inTransaction = false;
    m_conninfo = {};
}

Result RoomDatabase::Open(std::string_view conninfo, RoomAccess access)
{
    Close();
    RoomConninfo parsed;
    if (Result status = ParseRoomConninfo(conninfo, parsed); !status.ok())
        return status;
    m_conninfo = std::move(parsed);
    m_access = access;
    return Connect();
}

Result RoomDatabase::Connect()
{
    PQfinish(m_conn);
    m_prepared.clear();
    m_inTransaction = false;
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : kConnectionDefaults) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
    keywords.push_back("dbname");
    values.push_back(m_conninfo.text.c_str());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        Result failed = Failure("cannot connect to the room", nullptr);
        failed.code = kRoomUnreachable;
        PQfinish(m_conn);
        m_conn = nullptr;
        return failed;
    }
    // The server's notices (a table that exists already, a transaction already open) are not for
    // the operator.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    for (const char* session : {kSessionSettings, m_access == RoomAccess::ReadOnly ? kReadOnlySession : nullptr}) {
        if (session == nullptr)
            continue;
        PgResult settings(PQexec(m_conn, session));
        if (PQresultStatus(settings.Get()) != PGRES_COMMAND_OK) {
            Result failed = Failure("cannot set up the room's session", &settings);
            PQfinish(m_conn);
            m_conn = nullptr;
            return failed;
        }
    }
    Result schema = m_access == RoomAccess::ReadOnly ? CheckRoomSchema(*this) : PrepareRoomSchema(*this);
    if (!schema.ok()) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    return schema;
}

Result RoomDatabase::EnsureConnected()
{
    if (!IsOpen())
        return Result::Failure("the room is not open");
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return {};
    if (m_inTransaction) {
        Result lost = Failure("the connection to the room broke", nullptr);
        lost.code = kRoomUnreachable;
        return lost;
    }
    return Connect();
}

Result RoomDatabase::Failure(std::string_view what, const PgResult* result) const
{
    std::string text = m_conninfo.shown + ": " + std::string(what);
    const char* detail = nullptr;
    if (result && result->Get())
        detail = PQresultErrorMessage(result->Get());
    if ((!detail || *detail == '\0') && m_conn)
        detail = PQerrorMessage(m_conn);
    if (detail && *detail)
        text += ": " + Trimmed(detail);
    int code = kFailed;
    const char* state = result && result->Get() ? PQresultErrorField(result->Get(), PG_DIAG_SQLSTATE) : nullptr;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || (state && IsConnectionError(state)))
        code = kRoomUnreachable;
    return Result::Failure(std::move(text), code);
}

Result RoomDatabase::Run(const char* sql, PgParams& params, int format, PgResult& out, std::string_view what)
{
    if (Result connected = EnsureConnected(); !connected.ok())
        return connected;
    if (params.LargestValue() > kRoomMaxBytes)
        return Result::Failure(m_conninfo.shown + ": " + std::string(what) + ": a value is larger than the room takes");
    auto prepared = m_prepared.find(sql);
    if (prepared == m_prepared.end()) {
        const std::string name = "vantrel_" + std::to_string(m_prepared.size() + 1);
        out = PgResult(PQprepare(m_conn, name.c_str(), sql, params.Count(), nullptr));
        if (PQresultStatus(out.Get()) != PGRES_COMMAND_OK)
            return Failure(what, &out);
        prepared = m_prepared.emplace(sql, name).first;
    }
    out = PgResult(PQexecPrepared(m_conn, prepared->second.c_str(), params.Count(), params.Values(), params.Lengths(),
                                  params.Formats(), format));
    const ExecStatusType status = PQresultStatus(out.Get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {};
    return Failure(what, &out);
}

Result RoomDatabase::Exec(const char* sql, PgParams params, PgResult& out, std::string_view what)
{
    return Run(sql, params, kTextResults, out, what);
}

Result RoomDatabase::Exec(const char* sql, PgParams params, std::string_view what)
{
    PgResult ignored;
    return Run(sql, params, kTextResults, ignored, what);
}

Result RoomDatabase::ExecBinary(const char* sql, PgParams params, PgResult& out, std::string_view what)
{
    return Run(sql, params, kBinaryResults, out, what);
}

Result RoomDatabase::Transaction(const std::function<Result()>& work)
{
    if (m_inTransaction)
        return work();
    if (Result begun = Exec("BEGIN", {}, "cannot begin a transaction"); !begun.ok())
        return begun;
    m_inTransaction = true;
    Result status = work();
    if (status.ok())
        status = Exec("COMMIT", {}, "cannot commit");
    if (!status.ok() && m_conn && PQstatus(m_conn) == CONNECTION_OK)
        PgResult(PQexec(m_conn, "ROLLBACK"));
    m_inTransaction = false;
    return status;
}

} // namespace vantrel
