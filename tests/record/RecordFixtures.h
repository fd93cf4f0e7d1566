#pragma once

#include "record/PageRecord.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::test {

// A start as a finished page records it.
inline PageRecord SamplePage(std::string file = "part.plt", int pageIndex = 1,
                             RecordOutcome outcome = RecordOutcome::Done, int64_t startedMs = 1'700'000'000'000)
{
    PageRecord page;
    page.file = std::move(file);
    page.filePath = "/drop/.claimed/" + page.file;
    page.fileHash = std::string(64, 'a');
    page.pageIndex = pageIndex;
    page.pageName = page.file;
    page.copiesLeft = 0;
    page.startedMs = startedMs;
    page.endedMs = startedMs + 12'500;
    page.outcome = outcome;
    page.records = 300;
    page.blocks = 2;
    page.metres = {1.5, 0.25, 3.0, 2.0};
    page.link = "127.0.0.1:5737";
    page.estimatedSeconds = 12.0;
    return page;
}

// Runs SQL on the file with a connection of the test's own, as another program would.
inline void RawSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Runs `body` in a child process and gives its exit code (100 + the signal when one ended it): for
// conditions that must not outlive the case (a file size limit, another user, a mount namespace).
inline int InChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Runs `body` in a child as a user who may read the record at `path` but write neither it nor its
// folder: the user nobody when this is root (root writes whatever the modes say), whose record it
// then is. The modes and the owner are put back afterwards. The exit code as InChild gives it, 20 when the user could not be taken.
inline int AsReaderOnly(const std::string& path, const std::function<int()>& body)
{
    constexpr uid_t kNobody = 65534;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat file {}, dir {};
    stat(path.c_str(), &file);
    stat(folder.c_str(), &dir);
    chmod(path.c_str(), 0444);
    chmod(folder.c_str(), 0555);
    // The record is the reader's own (only its own record is opened), but not to be written.
    const int code = InChild([&] {
        return geteuid() == 0 && (chown(path.c_str(), kNobody, kNobody) != 0 || setuid(kNobody) != 0) ? 20 : body();
    });
    if (geteuid() == 0)
        chown(path.c_str(), file.st_uid, file.st_gid);
    chmod(folder.c_str(), dir.st_mode & 07777);
    chmod(path.c_str(), file.st_mode & 07777);
    return code;
}

} // namespace vantrel::test
