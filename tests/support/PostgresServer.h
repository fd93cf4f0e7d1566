#pragma once

#include "TestFiles.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::test {

// A PostgreSQL server of the tests' own: made with initdb in a temporary folder, run as a user
// that is not root (the user nobody when the tests run as root, as in CI; the test's own user
// otherwise), listening only on a Unix socket in that folder, stopped and removed with the object.
//
// The superuser "postgres" is trusted over the socket; every other role logs in with a password,
// which the rooms below take from a password file of the test's, as a station would from ~/.pgpass.
class PostgresServer {
public:
    // A server for tests does not wait for the disk at a commit; a durable one (for the
    // benchmarks) commits as a room's server does.
    enum class Commits { Fast, Durable };
    explicit PostgresServer(Commits commits = Commits::Fast);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Why the server is not running; empty while it runs.
    const std::string& Error() const { return m_error; }

    // Fast shutdown, waiting until the server has ended: every connection to it breaks.
    void Stop();
    // Starts it again on the same data; false (and Error says why) when it does not come up.
    bool Start();

    // The role every room connects as, and its password (only in the password file and here).
    static constexpr std::string_view kRoomRole = "vantrel";

    struct Database {
        std::string name;
        std::string conninfo; // as the room's role, without a password
    };
    // Makes an empty database owned by the room's role.
    Database NewRoomDatabase();
    // The superuser's connection to a database.
    std::string AdminConninfo(const std::string& database) const;
    // Runs statements as the superuser; empty when they succeeded, the server's message otherwise.
    std::string Admin(const std::string& database, const std::string& sql) const;
    // The first value a query of the superuser's returns ("" for NULL), or "error: " and why.
    std::string AdminValue(const std::string& database, const std::string& sql) const;

private:
    bool Init();
    bool WaitReady();

    TempDir m_dir;
    std::string m_pgDir;   // the server's own folder: data, socket, log
    std::string m_passFile;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    Commits m_commits;
    pid_t m_pid = -1;
    int m_databases = 0;
    bool m_roleMade = false;
    std::string m_error;
};

// The one server of a test program: started at the first call, stopped when the program ends.
PostgresServer& TheServer();

} // namespace vantrel::test
