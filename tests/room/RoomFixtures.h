#pragma once

#include "PostgresServer.h"
#include "room/RoomDatabase.h"
#include "room/RoomIntake.h"
#include "room/RoomStation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test {

// Each test has a database of its own on the program's one server.
class RoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TheServer().Error(), "");
        const PostgresServer::Database database = TheServer().NewRoomDatabase();
        m_database = database.name;
        m_conninfo = database.conninfo;
        ASSERT_EQ(TheServer().Error(), "");
        ASSERT_TRUE(m_db.Open(m_conninfo).ok());
    }

    // Statements as the superuser on the test's database: empty when they succeeded.
    std::string Admin(const std::string& sql) const { return TheServer().Admin(m_database, sql); }
    std::string AdminValue(const std::string& sql) const { return TheServer().AdminValue(m_database, sql); }

    // A file of `count` pages of the given extent, each with one copy and the full-cut knife.
    int64_t AddFile(const std::string& name, int count, int32_t width = 1000, int32_t height = 1000,
                    ToolMask tools = ToolBit(Tool::FullCut), int copies = 1)
    {
        std::vector<RoomPageIn> pages;
        for (int i = 1; i <= count; ++i)
            pages.push_back({i, name + " " + std::to_string(i), "geometry of " + std::to_string(i), width, height,
                             tools, copies});
        int64_t fileId = 0;
        bool added = false;
        const Result status =
            AddRoomFile(m_db, {name + "#" + std::to_string(++m_files), name, m_origin, "bytes of " + name}, pages,
                        1000, fileId, added);
        EXPECT_TRUE(status.ok()) << status.message;
        EXPECT_TRUE(added);
        return fileId;
    }

    static StationInfo Station(const std::string& name, int32_t width = 10000, int32_t height = 10000,
                               std::chrono::milliseconds lease = kRoomLease, ToolMask tools = kAllTools)
    {
        return {name, width, height, tools, lease};
    }

    // Waits for a condition with a bound, never for a fixed time.
    static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string m_database;
    std::string m_conninfo;
    std::string m_origin = "/drops/north";
    RoomDatabase m_db;
    int m_files = 0;
};

} // namespace vantrel::test
