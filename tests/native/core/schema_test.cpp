// init_db: the schema of a new file, migration of an old one, idempotence.
#include <gtest/gtest.h>

#include <fstream>

#include "core/query.h"
#include "core/schema.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;

// Joins every sqlite_schema row into one "type name: sql" line, ordered by type then name, so two
// dumps are equal only when no object was added, dropped or redefined. IFNULL keeps objects that
// have no SQL text from turning the whole line NULL, which would hand a null pointer to the
// std::string constructor.
static std::string schema_dump(ot::TestApp& app) {
    auto c = app.state().pool->acquire();
    auto s = c->prepare("SELECT type || ' ' || name || ': ' || IFNULL(sql, '') FROM sqlite_schema ORDER BY type, name");
    std::string out;
    while (s.step()) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), 0))) + "\n";
    return out;
}

// Lists a table's columns in declaration order (by cid), joined with commas, so the expected
// strings check column order as well as names. This is how the migration test can see that added
// columns land at the end.
static std::string columns(ot::TestApp& app, const std::string& table) {
    return app.sql_value("SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('" + table +
                         "') ORDER BY cid)");
}

TEST(Schema, NewFileGetsEveryTableAndIndex) {
    // The false argument skips init_db, so the file starts with no schema at all, as the next line
    // checks.
    ot::TestApp app(false);
    EXPECT_EQ(app.sql_value("SELECT COUNT(*) FROM sqlite_schema"), "0");
    // A successful init_db replies with a JSON null body.
    EXPECT_EQ(app.call("init_db").body, "null");
    // Names starting with sqlite_ are left out because SQLite may create internal tables such as
    // sqlite_sequence itself. That leaves exactly the application's eleven tables.
    EXPECT_EQ(app.sql_value("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema WHERE type = 'table' "
                            "AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "assets,attachments,companies,custom_types,entity_relationships,events,history,persons,projects,"
              "relationships,reminders");
    // Only idx_ names are counted, so the sqlite_autoindex entries made for UNIQUE and PRIMARY KEY
    // constraints do not enter the list.
    EXPECT_EQ(app.sql_value("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema WHERE type = 'index' "
                            "AND name LIKE 'idx_%' ORDER BY name)"),
              "idx_er_company,idx_er_source,idx_er_target,idx_events_company,idx_history_object,idx_history_time,"
              "idx_relationships_asset,idx_relationships_attachment,idx_relationships_event,idx_relationships_person");
    EXPECT_EQ(columns(app, "companies"), "id,name,org_category,owner_id,recovery_key");
    EXPECT_EQ(columns(app, "assets"),
              "id,name,asset_type,responsible_person_id,valid_until,event_time,notes,status,company_id,created_at,"
              "updated_at");
}

TEST(Schema, SecondRunChangesNothing) {
    // The default TestApp has already run init_db once, so the call below is the second run on the
    // same file.
    ot::TestApp app;
    std::string before = schema_dump(app);
    EXPECT_EQ(app.call("init_db").body, "null");
    // An identical dump shows the second run neither recreated, altered nor added any table or
    // index.
    EXPECT_EQ(schema_dump(app), before);
}

TEST(Schema, BringsAnOldFileUpToDateKeepingItsRows) {
    ot::TestApp app(false);
    // Builds an older layout: companies without org_category, owner_id and recovery_key, and
    // assets without event_time. Each table gets one row that must survive the migration.
    app.sql("CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
            "INSERT INTO companies (name) VALUES ('Old Co');"
            "CREATE TABLE assets (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, asset_type TEXT NOT NULL, "
            "responsible_person_id INTEGER, valid_until TEXT, notes TEXT, status TEXT DEFAULT 'active', "
            "company_id INTEGER, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);"
            "INSERT INTO assets (name, asset_type, valid_until) VALUES ('Licence', 'licence', '2030-01-01');");
    // ASSERT rather than EXPECT, because every check after this reads columns that only a
    // successful migration adds.
    ASSERT_TRUE(app.call("init_db").ok);
    EXPECT_EQ(columns(app, "companies"), "id,name,org_category,owner_id,recovery_key");
    // Columns added to an existing table are appended after the old ones, so event_time comes last
    // here.
    EXPECT_EQ(columns(app, "assets"),
              "id,name,asset_type,responsible_person_id,valid_until,notes,status,company_id,created_at,updated_at,"
              "event_time");
    // IFNULL makes a missing value visible as NULL: the old row keeps its name, and the new
    // columns hold NULL.
    EXPECT_EQ(app.sql_value("SELECT name || '|' || IFNULL(org_category, 'NULL') || '|' || IFNULL(owner_id, 'NULL') "
                            "FROM companies"),
              "Old Co|NULL|NULL");
    EXPECT_EQ(app.sql_value("SELECT valid_until || '|' || IFNULL(event_time, 'NULL') FROM assets"), "2030-01-01|NULL");
    // Bringing the file up to date writes no history rows.
    EXPECT_EQ(app.count("history"), 0);
}

TEST(Schema, DefaultsAndConstraints) {
    ot::TestApp app;
    // Each INSERT names only the columns it must, so every other column takes its default.
    app.sql("INSERT INTO companies (name) VALUES ('A');"
            "INSERT INTO events (title, event_type, event_time) VALUES ('t', 'k', 'x');"
            "INSERT INTO reminders (reminder_date) VALUES ('d');"
            "INSERT INTO history (object_type, object_id, action) VALUES ('event', 1, 'CREATE');");
    EXPECT_EQ(app.sql_value("SELECT status FROM events"), "pending");
    // The three defaults are concatenated without separators, so the single expected text "3010"
    // pins all of them at once.
    EXPECT_EQ(app.sql_value("SELECT days_before || enabled || is_triggered FROM reminders"), "3010");
    // The brackets show field defaults to an empty string rather than NULL; a NULL would make the
    // whole concatenation NULL. Operator defaults to System.
    EXPECT_EQ(app.sql_value("SELECT '[' || field || ']' || operator FROM history"), "[]System");
    // Nineteen characters is the "YYYY-MM-DD HH:MM:SS" form that SQLite's CURRENT_TIMESTAMP
    // produces.
    EXPECT_EQ(app.sql_value("SELECT length(created_at) FROM events"), "19");

    struct Refused {
        const char* sql;
        const char* cause;
    };
    // The numbers are SQLite extended result codes: 2067 for UNIQUE, 275 for CHECK and 787 for
    // FOREIGN KEY. The last case also shows foreign keys are enforced on these connections.
    const Refused refused[] = {
        {"INSERT INTO companies (name) VALUES ('A')", "(code: 2067) UNIQUE constraint failed: companies.name"},
        {"INSERT INTO custom_types (category, name) VALUES ('Asset', 'x')", "(code: 275) CHECK constraint failed"},
        {"INSERT INTO persons (name, company_id) VALUES ('p', 99)", "(code: 787) FOREIGN KEY constraint failed"},
    };
    for (const auto& r : refused) {
        try {
            app.sql(r.sql);
            // This is reached only when the statement ran without throwing.
            ADD_FAILURE() << r.sql << " was accepted";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(r.cause), std::string::npos) << e.what();
            // rfind with position 0 is a starts-with test: every database error text must begin
            // with this prefix.
            EXPECT_EQ(std::string(e.what()).rfind("error returned from database: (code: ", 0), 0u);
        }
    }
    // The UNIQUE rule on companies.name compares case-sensitively, so 'a' is accepted beside 'A'.
    // The CHECK on category refuses 'Asset' yet takes 'asset' below.
    app.sql("INSERT INTO companies (name) VALUES ('a')");  // names differ by case
    // If a uniqueness rule covers company_id, SQLite counts NULLs as distinct, so these two
    // identical rows do not collide.
    app.sql("INSERT INTO custom_types (category, name) VALUES ('asset', 'x'), ('asset', 'x')");  // NULL company
}

TEST(Schema, DeletingAnEventCascadesToItsLinks) {
    ot::TestApp app;
    // The explicit id 1 lets each child row below refer to the event.
    app.sql("INSERT INTO events (id, title, event_type, event_time) VALUES (1, 't', 'k', 'x');"
            "INSERT INTO attachments (file_name, file_path, file_type, event_id) VALUES ('f', '/f', 'pdf', 1);"
            "INSERT INTO relationships (event_id, relation_type) VALUES (1, 'r');"
            "INSERT INTO reminders (event_id, reminder_date) VALUES (1, 'd');"
            "INSERT INTO history (object_type, object_id, action) VALUES ('event', 1, 'CREATE');"
            "DELETE FROM events WHERE id = 1;");
    // All three linked tables lose their rows when the event goes.
    EXPECT_EQ(app.count("attachments") + app.count("relationships") + app.count("reminders"), 0);
    // History refers to the event only by object_type and object_id, so the audit row outlives the
    // event.
    EXPECT_EQ(app.count("history"), 1);
}

TEST(Schema, FailuresEndWithTheirTexts) {
    ot::TempDir dir;
    // Not a database: the first CREATE fails and nothing after it runs.
    auto file = (dir.path() / "text.db").string();
    std::ofstream(file) << "this is not a database, just some text that is long enough to look like a header....";
    // Opening the pool on a text file succeeds; the failure surfaces only when the first statement
    // runs.
    AppState state{file, (dir.path() / "att").string(), Pool::open(file)};
    try {
        init_db(state);
        FAIL();
    } catch (const CommandFailure& e) {
        // init_db puts its step's own prefix before the database text. Code 26 is SQLite's "not a
        // database" result.
        EXPECT_EQ(std::string(e.what()),
                  "Failed to create companies table: error returned from database: (code: 26) file is not a database");
    }
    // An attachments folder that cannot be made stops everything.
    AppState bad{(dir.path() / "ok.db").string(), "/proc/orvane-no/attachments", Pool::open((dir.path() / "ok.db").string())};
    try {
        init_db(bad);
        FAIL();
    } catch (const CommandFailure& e) {
        // Only the prefix is checked, since the cause that follows comes from the operating
        // system.
        EXPECT_EQ(std::string(e.what()).rfind("Failed to create storage directory: ", 0), 0u) << e.what();
    }
    auto c = bad.pool->acquire();
    // No schema objects exist, so the folder is made before any table is created.
    EXPECT_EQ(fetch_integer(*c, "SELECT COUNT(*) FROM sqlite_schema"), 0);
}
