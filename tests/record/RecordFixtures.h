#pragma once

#include "record/PageRecord.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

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

} // namespace vantrel::test
