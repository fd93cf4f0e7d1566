/*
 * Runs a private PostgreSQL server for tests as a child process. The constructor prepares a data
 * folder with initdb and then starts postgres on it; failures are not thrown but left as text in
 * m_error. Start polls until the server answers and, the first time, makes the role that room
 * databases belong to. Stop and Start can alternate on the same data, with m_pid above zero only
 * while a child is held. SQL goes through short-lived libpq connections, one for each call.
 */
#include "PostgresServer.h"

#include "Process.h"

#include <libpq-fe.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrel::test {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr const char* kBinDir = VANTREL_PG_BINDIR;
// The quotes mean it has to pass through SqlQuoted before it goes into a statement.
constexpr const char* kPassword = "room 'pass' 1";
// The socket's name ends in the port; nothing else listens in our folder, so any number does.
constexpr const char* kPort = "5432";
constexpr auto kStartPatience = std::chrono::seconds(60);
constexpr auto kReadyCheck = std::chrono::milliseconds(20);

// Starts a program of the server's as `uid`, its output appended to `log`. In the child only calls
// that are safe after fork in a program with threads.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log, uid_t uid, gid_t gid)
{
    // Built before the fork, since allocating memory in the child of a threaded program could
    // deadlock. The pointers borrow from argv, which outlives the call.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const bool drop = ::geteuid() == 0;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Groups go first and the user last: after setuid the process may no longer change its groups.
    // The death signal is set afterwards because Linux clears it when the credentials change.
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
        ::_exit(126);
    // A test program that dies leaves no server behind: immediate shutdown when it goes.
    ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
    // If the parent died between fork and prctl, no signal will ever come; a changed parent pid
    // shows that case.
    if (::getppid() != parent)
        ::_exit(125);
    // Opened after the change of user, so a new log belongs to that user. The copies made by dup2
    // survive the exec, while the original descriptor closes.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0)
        ::_exit(124);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// Gives the exit code, or -1 when the wait fails or a signal ended the child.
int WaitFor(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Doubles each single quote and wraps the text in quotes: a'b becomes 'a''b'.
std::string SqlQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    return quoted + "'";
}

std::string Bin(const char* program)
{
    return std::string(kBinDir) + "/" + program;
}

} // namespace

PostgresServer::PostgresServer(Commits commits) : m_commits(commits)
{
    if (::geteuid() == 0) {
        m_uid = kNobody;
        m_gid = kNogroup;
    } else {
        m_uid = ::geteuid();
        m_gid = ::getegid();
    }
    if (Init())
        Start();
}

// The body runs before the members are destroyed, so the server has ended by the time m_dir goes.
PostgresServer::~PostgresServer()
{
    Stop();
}

bool PostgresServer::Init()
{
    // The user the server runs as has to pass through the test's folder to its own.
    ::chmod(m_dir.Path().c_str(), 0711);
    m_pgDir = (m_dir.Path() / "pg").string();
    if (::mkdir(m_pgDir.c_str(), 0700) != 0 || ::chown(m_pgDir.c_str(), m_uid, m_gid) != 0) {
        m_error = "cannot make the server's folder " + m_pgDir;
        return false;
    }
    const std::string log = m_pgDir + "/initdb.log";
    const pid_t initdb = Spawn({Bin("initdb"), "-D", m_pgDir + "/data", "-U", "postgres", "-A", "trust", "-E", "UTF8",
                                "--locale=C", "--no-sync"},
                               log, m_uid, m_gid);
    if (initdb < 0 || WaitFor(initdb) != 0) {
        m_error = "initdb failed: " + ReadText(log);
        return false;
    }
    // The first matching line decides, so the line for postgres must stand before the one for all
    // roles. This replaces the rules initdb wrote with "-A trust".
    const std::string hba = m_pgDir + "/data/pg_hba.conf";
    std::ofstream(hba, std::ios::trunc) << "local all postgres trust\nlocal all all scram-sha-256\n";
    ::chown(hba.c_str(), m_uid, m_gid);
    m_passFile = (m_dir.Path() / "pgpass").string();
    // The fields are host, port, database, user and password. A colon or backslash in the password
    // would need escaping here, and libpq ignores the file if group or others can access it.
    std::ofstream(m_passFile) << "*:*:*:" << kRoomRole << ":" << kPassword << "\n";
    ::chmod(m_passFile.c_str(), 0600);
    return true;
}

bool PostgresServer::Start()
{
    if (m_pid > 0)
        return true;
    if (m_pgDir.empty())
        return false;
    m_error.clear();
    std::vector<std::string> args = {Bin("postgres"), "-D", m_pgDir + "/data", "-k", m_pgDir, "-p", kPort, "-c",
                                     "listen_addresses=", "-c", "max_connections=100", "-c",
                                     "log_min_messages=warning"};
    if (m_commits == Commits::Fast)
        args.insert(args.end(), {"-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"});
    m_pid = Spawn(args, m_pgDir + "/server.log", m_uid, m_gid);
    // After a failed fork m_pid is negative and Stop does nothing; after a timeout Stop ends the
    // child still running.
    if (m_pid < 0 || !WaitReady()) {
        m_error = "the server did not start: " + ReadText(m_pgDir + "/server.log");
        Stop();
        return false;
    }
    // The role lives in the data folder, so a restart finds it there and a second CREATE ROLE
    // would fail.
    if (m_roleMade)
        return true;
    const std::string made =
        Admin("postgres", "CREATE ROLE " + std::string(kRoomRole) + " LOGIN PASSWORD " + SqlQuoted(kPassword));
    if (!made.empty()) {
        m_error = "cannot make the room's role: " + made;
        return false;
    }
    m_roleMade = true;
    return true;
}

bool PostgresServer::WaitReady()
{
    const std::string conninfo = AdminConninfo("postgres");
    const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (PQping(conninfo.c_str()) == PQPING_OK)
            return true;
        int status = 0;
        // Notices a server that exited early instead of waiting out the deadline. The child is now
        // reaped, so m_pid is reset to keep Stop from signalling a pid that may be reused.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(kReadyCheck);
    }
    return false;
}

void PostgresServer::Stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGINT);
    WaitFor(m_pid);
    m_pid = -1;
}

std::string PostgresServer::AdminConninfo(const std::string& database) const
{
    return "host=" + m_pgDir + " port=" + kPort + " user=postgres dbname=" + database;
}

std::string PostgresServer::Admin(const std::string& database, const std::string& sql) const
{
    const std::string value = AdminValue(database, sql);
    return value.starts_with("error: ") ? value : "";
}

std::string PostgresServer::AdminValue(const std::string& database, const std::string& sql) const
{
    PGconn* conn = PQconnectdb(AdminConninfo(database).c_str());
    std::string value;
    if (PQstatus(conn) != CONNECTION_OK) {
        value = "error: " + std::string(PQerrorMessage(conn));
    } else {
        // Notices would otherwise be printed to stderr.
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        PGresult* result = PQexec(conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            value = "error: " + std::string(PQresultErrorMessage(result));
        else if (PQntuples(result) > 0 && PQnfields(result) > 0 && !PQgetisnull(result, 0, 0))
            value = PQgetvalue(result, 0, 0);
        PQclear(result);
    }
    // Needed even when the connection failed, as libpq still allocated the object.
    PQfinish(conn);
    return value;
}

PostgresServer::Database PostgresServer::NewRoomDatabase()
{
    Database database;
    // Counts up before use, so the names run room1, room2 and so on.
    database.name = "room" + std::to_string(++m_databases);
    const std::string made = Admin("postgres", "CREATE DATABASE " + database.name + " OWNER " + std::string(kRoomRole));
    if (!made.empty())
        m_error = "cannot make a database: " + made;
    database.conninfo = "host=" + m_pgDir + " port=" + kPort + " dbname=" + database.name + " user=" +
                        std::string(kRoomRole) + " passfile=" + m_passFile;
    return database;
}

PostgresServer& TheServer()
{
    static PostgresServer server;
    return server;
}

} // namespace vantrel::test
