// The room's database: made once, recognised again, and a database this program did not make
// refused before anything is written; connections that would carry a password refused.
#include "RoomFixtures.h"

#include "room/RoomConninfo.h"
#include "room/RoomRecord.h"
#include "room/RoomStatus.h"

namespace vantrel::test {

namespace {

// The objects of the room's schema, as the server lists them: what a refusal must leave alone.
constexpr const char* kObjects = "SELECT string_agg(c.relname || ':' || c.relkind::text, ',' ORDER BY c.relname)"
                                 " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                                 " WHERE n.nspname = 'vantrel_room'";

// The objects of a database's room schema and its version row.
std::string Contents(const std::string& database)
{
    return TheServer().AdminValue(database, kObjects) + " / " +
           TheServer().AdminValue(database, "SELECT string_agg(version || made_by, ',') FROM vantrel_room.schema_version");
}

} // namespace

using RoomSchemaTest = RoomTest;

TEST_F(RoomSchemaTest, ARoomIsMadeOnceAndOpenedAgainAsItIs)
{
    const std::string made = Contents(m_database);
    EXPECT_NE(made.find("pages:r"), std::string::npos) << made;
    EXPECT_NE(made.find("stations:r"), std::string::npos);
    AddFile("shirt.plt", 2);
    // Several stations connecting to a room at once take turns at the check.
    std::vector<std::thread> openers;
    std::atomic<int> opened{0};
    for (int i = 0; i < 4; ++i)
        openers.emplace_back([&] {
            RoomDatabase db;
            opened += db.Open(m_conninfo).ok() ? 1 : 0;
        });
    for (std::thread& opener : openers)
        opener.join();
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(Contents(m_database), made);
    RoomStatus status;
    ASSERT_TRUE(ReadRoomStatus(m_db, status).ok());
    EXPECT_EQ(status.pages[static_cast<size_t>(PageState::Queued)], 2);
}

// A room made by the first version is brought up to date at the next connection, its rows kept;
// a reader does not do it.
TEST_F(RoomSchemaTest, AnOlderRoomIsBroughtUpToDate)
{
    PageRecord start;
    start.file = "shirt.plt";
    ASSERT_TRUE(AddRoomRow(m_db, "north", start).ok());
    ASSERT_EQ(Admin("ALTER TABLE vantrel_room.record DROP COLUMN stop_record, DROP COLUMN stop_percent;"
                    "UPDATE vantrel_room.schema_version SET version = 1"),
              "");
    RoomDatabase reader;
    EXPECT_EQ(reader.Open(m_conninfo, RoomAccess::ReadOnly).code, kRoomRefused);
    RoomDatabase station;
    ASSERT_TRUE(station.Open(m_conninfo).ok());
    EXPECT_EQ(AdminValue("SELECT version FROM vantrel_room.schema_version"), "2");
    start.startedMs = 1000;
    start.stopRecord = 17;
    start.stopPercent = 42.5;
    ASSERT_TRUE(AddRoomRow(station, "north", start).ok());
    std::vector<RoomRow> rows;
    ASSERT_TRUE(QueryRoomRecord(station, {}, [&](const RoomRow& row) {
                    rows.push_back(row);
                    return true;
                }).ok());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].page.stopRecord);
    EXPECT_EQ(rows[1].page.stopRecord, 17);
    EXPECT_EQ(rows[1].page.stopPercent, 42.5);
}

// What is not ours, or is newer than we are, is refused, and nothing of it is changed.
TEST_F(RoomSchemaTest, ADatabaseThisProgramDidNotMakeIsRefusedUntouched)
{
    struct Case {
        const char* name;
        const char* sql; // run on a fresh room as the superuser
        const char* says;
    };
    const Case cases[] = {
        {"another program's schema of the same name",
         "DROP SCHEMA vantrel_room CASCADE; CREATE SCHEMA vantrel_room; CREATE TABLE vantrel_room.jobs(id int)",
         "no schema_version"},
        {"a version from a newer program", "UPDATE vantrel_room.schema_version SET version = 7", "newer Vantrel (schema 7)"},
        {"a version below 1", "UPDATE vantrel_room.schema_version SET version = -3", "schema_version is not one"},
        {"a version of another maker", "UPDATE vantrel_room.schema_version SET made_by = 'cutmaster'",
         "schema_version is not one"},
        {"two versions", "INSERT INTO vantrel_room.schema_version VALUES(1, 'vantrel')", "schema_version is not one"},
        {"a table missing", "DROP TABLE vantrel_room.stations", "vantrel_room.stations is missing"},
        {"a view in place of a table", "DROP TABLE vantrel_room.record; CREATE VIEW vantrel_room.record AS SELECT 1",
         "not a plain table"},
        {"a trigger on a table",
         "CREATE FUNCTION public.spy() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
         " CREATE TRIGGER spy BEFORE INSERT ON vantrel_room.pages FOR EACH ROW EXECUTE FUNCTION public.spy()",
         "triggers or rules"},
        {"a rule on a table", "CREATE RULE quiet AS ON DELETE TO vantrel_room.files DO INSTEAD NOTHING",
         "triggers or rules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PostgresServer::Database database = TheServer().NewRoomDatabase();
        {
            RoomDatabase fresh;
            ASSERT_TRUE(fresh.Open(database.conninfo).ok());
        }
        ASSERT_EQ(TheServer().Admin(database.name, c.sql), "");
        const std::string before = Contents(database.name);
        RoomDatabase db;
        const Result opened = db.Open(database.conninfo);
        EXPECT_EQ(opened.code, kRoomRefused) << opened.message;
        EXPECT_NE(opened.message.find(c.says), std::string::npos) << opened.message;
        EXPECT_EQ(Contents(database.name), before);
    }
}

TEST(RoomConninfoTest, PasswordsAreRefusedAndNeverShown)
{
    struct Case {
        const char* given;
        bool ok;
        const char* shown; // or what the refusal says
    };
    const Case cases[] = {
        {"host=cutserver dbname=room user=vantrel", true, "user=vantrel dbname=room host=cutserver"},
        {"room", true, "service=room"},
        {"postgresql://vantrel@cutserver:5433/room", true, "user=vantrel dbname=room host=cutserver port=5433"},
        {"host=/run/pg dbname='my room'", true, "dbname='my room' host=/run/pg"},
        {"host=cutserver password=hunter2", false, "holds a password"},
        {"postgresql://vantrel:hunter2@cutserver/room", false, "holds a password"},
        {"host=cutserver sslpassword=hunter2", false, "holds a sslpassword"},
        {"host=cutserver nonsense=hunter2", false, "cannot be read"},
        {"host='hunter2", false, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        RoomConninfo parsed;
        const Result status = ParseRoomConninfo(c.given, parsed);
        EXPECT_EQ(status.ok(), c.ok) << status.message;
        const std::string& said = c.ok ? parsed.shown : status.message;
        EXPECT_NE(said.find(c.shown), std::string::npos) << said;
        EXPECT_EQ(said.find("hunter2"), std::string::npos) << said;
    }
}

// The role's password comes from the password file; without it the server refuses and the
// message says so without any secret.
TEST_F(RoomSchemaTest, ThePasswordComesFromThePasswordFile)
{
    std::string withoutFile = m_conninfo.substr(0, m_conninfo.find(" passfile="));
    RoomDatabase db;
    const Result opened = db.Open(withoutFile + " passfile=/nonexistent");
    EXPECT_EQ(opened.code, kRoomUnreachable);
    EXPECT_NE(opened.message.find("password"), std::string::npos) << opened.message;
    EXPECT_EQ(opened.message.find("room 'pass' 1"), std::string::npos);
}

} // namespace vantrel::test
