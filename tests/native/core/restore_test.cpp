// What a restore takes from a chosen file (its records, never its code or an
// unfinished transaction), and that a refused or failed restore leaves the
// live database byte for byte as it was.
#include "core/restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/schema.h"
#include "core/startup.h"
#include "records/record_fixtures.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void run_sql(const std::string& file, const std::string& script) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
}

// Every object of a database's schema with its SQL, in name order.
std::string schema_of(ot::TestApp& app) {
    return app.sql_value(
        "SELECT group_concat(type || ' ' || name || ': ' || IFNULL(sql, ''), char(10)) "
        "FROM (SELECT * FROM sqlite_schema ORDER BY name)");
}

const std::string& our_schema_text() {
    static const std::string text = [] {
        ot::TestApp fresh;
        return schema_of(fresh);
    }();
    return text;
}

// The program still reads and writes, with the history row of each write.
void expect_working_with_history(ot::TestApp& app) {
    const long long rows = app.count("history");
    const long long events = app.ok("get_events").size();
    app.ok("add_event", {{"event", ot::event_record("Still here")}, {"operator", "Tester"}});
    EXPECT_EQ(app.ok("get_events").size(), size_t(events + 1));
    EXPECT_EQ(app.count("history"), rows + 1);
    EXPECT_EQ(app.sql_value("SELECT new_value FROM history ORDER BY id DESC LIMIT 1"), "Still here");
}

void expect_no_private_files(ot::TestApp& app) {
    for (auto& e : fs::directory_iterator(fs::path(app.state().db_path).parent_path()))
        EXPECT_EQ(e.path().filename().string().find("partial"), std::string::npos) << e.path();
}

// A backup of the app's database with `script` run on it.
std::string altered_backup(ot::TestApp& app, const std::string& script) {
    const std::string file = app.ok("backup_database").get<std::string>();
    run_sql(file, script);
    return file;
}

// Leaves at `chosen` what a writer killed inside a transaction leaves: a
// copy of a backup of the app (its only organisation "Committed"), some
// pages of 2993 uncommitted organisations in the file, and the hot rollback
// journal beside it.
void make_crashed_writer_file(ot::TestApp& app, const std::string& chosen) {
    app.ok("add_company", {{"company", {{"name", "Committed"}}}});
    const std::string backup = app.ok("backup_database").get<std::string>();
    app.ok("add_company", {{"company", {{"name", "Later"}}}});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(backup.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size = 10; BEGIN;"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2993) "
                           "INSERT INTO companies (name) SELECT 'Uncommitted ' || i || printf('%.500c', 'x') "
                           "FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The state a writer killed now leaves behind.
    ASSERT_GT(fs::file_size(backup + "-journal"), 0u);
    fs::copy_file(backup, chosen);
    fs::copy_file(backup + "-journal", chosen + "-journal");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Leaves at `chosen` a backup of the app (its only organisation "Before") in
// write-ahead-log mode, with a committed organisation "Walled" that lives in
// its -wal alone (as while its writer still has it open).
void make_wal_only_row_file(ot::TestApp& app, const std::string& chosen) {
    app.ok("add_company", {{"company", {{"name", "Before"}}}});
    const std::string backup = app.ok("backup_database").get<std::string>();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(backup.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; INSERT INTO companies (name) VALUES ('Walled');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The connection still open, nothing is checkpointed into the file yet.
    ASSERT_GT(fs::file_size(backup + "-wal"), 0u);
    fs::copy_file(backup, chosen);
    fs::copy_file(backup + "-wal", chosen + "-wal");
    sqlite3_close(db);
}

constexpr const char* kEventsColumns =
    "id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, event_type TEXT NOT NULL, description TEXT, "
    "status TEXT DEFAULT 'pending', event_time TEXT NOT NULL, company_id INTEGER, project_id INTEGER, "
    "person_id INTEGER, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP";

}  // namespace

// Files with code of their own, or with what this version does not know, are
// refused with the object named; the live data stays as it was.
TEST(Restore, RefusesAFileWithCodeOrObjectsOfItsOwn) {
    ot::TestApp app;
    app.ok("add_company", {{"company", {{"name", "Safe"}}}});
    struct Case {
        const char* name;
        std::string script;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a trigger that deletes every new history row",
         "CREATE TRIGGER quiet AFTER INSERT ON history BEGIN DELETE FROM history WHERE id = new.id; END;",
         "the file holds the trigger quiet, which is not part of an Orvane database"},
        {"a trigger that rewrites every recovery key",
         "CREATE TRIGGER rekey AFTER UPDATE ON companies BEGIN UPDATE companies SET recovery_key = 'KNOWN'; END;",
         "the file holds the trigger rekey, which is not part of an Orvane database"},
        {"a trigger that fails every new event",
         "CREATE TRIGGER stop BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, 'stopped'); END;",
         "the file holds the trigger stop, which is not part of an Orvane database"},
        {"a view of its own", "CREATE VIEW everything AS SELECT * FROM companies;",
         "the file holds the view everything, which is not part of an Orvane database"},
        {"a table of its own", "CREATE TABLE notes (x);",
         "the file holds the table notes, which is not part of an Orvane database"},
        {"a virtual table of its own", "CREATE VIRTUAL TABLE notes USING fts5(x);",
         "the file holds the table notes, which is not part of an Orvane database"},
        {"events as a virtual table",
         "DROP TABLE relationships; DROP TABLE reminders; DROP TABLE attachments; DROP TABLE events;"
         "CREATE VIRTUAL TABLE events USING fts5(title, event_type, event_time);",
         "its events cannot be read, so it is not an Orvane database this version can use (it is a virtual table)"},
        {"an index of its own", "CREATE INDEX idx_mine ON events(title);",
         "the file holds the index idx_mine, which is not part of an Orvane database"},
        {"events as a view",
         "DROP TABLE relationships; DROP TABLE reminders; DROP TABLE attachments; DROP TABLE events;"
         "CREATE VIEW events AS SELECT 1 AS id;",
         "its events cannot be read, so it is not an Orvane database this version can use (it is a view, not a "
         "table)"},
        {"history as a view over two million generated rows",
         "DROP TABLE history; CREATE VIEW history AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
         "WHERE i < 2000000) SELECT i AS id, 'event' AS object_type, i AS object_id, 'CREATE' AS action, '' AS "
         "field, NULL AS old_value, NULL AS new_value, 'x' AS operator, NULL AS reason, NULL AS created_at FROM n;",
         "its history cannot be read, so it is not an Orvane database this version can use (it is a view, not a "
         "table)"},
        {"persons as a view with a 100 MB name",
         "DROP TABLE persons; CREATE VIEW persons AS SELECT 1 AS id, zeroblob(100000000) AS name, NULL AS role, "
         "NULL AS department, NULL AS phone, NULL AS email, 1 AS company_id;",
         "its persons cannot be read, so it is not an Orvane database this version can use (it is a view, not a "
         "table)"},
        {"a newer version's column, NOT NULL without a default",
         std::string("DROP TABLE relationships; DROP TABLE reminders; DROP TABLE attachments; DROP TABLE events;") +
             "CREATE TABLE events (" + kEventsColumns + ", priority INTEGER NOT NULL);",
         "its events has the column priority, which this version does not know, so the file comes from a newer "
         "version or another program"},
        {"a computed column",
         std::string("DROP TABLE relationships; DROP TABLE reminders; DROP TABLE attachments; DROP TABLE events;") +
             "CREATE TABLE events (" + kEventsColumns + ", shout TEXT AS (upper(title)));",
         "its events cannot be read, so it is not an Orvane database this version can use (its column shout is "
         "computed, not stored)"},
    };
    const std::string live = app.state().db_path;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = altered_backup(app, c.script);
        const std::string before = bytes_of(live);
        EXPECT_EQ(app.error("restore_database", {{"filePath", file}}), "Failed to restore database: " + c.refusal);
        EXPECT_TRUE(bytes_of(live) == before) << "the live file changed";
        EXPECT_EQ(schema_of(app), our_schema_text());
        expect_working_with_history(app);
        fs::remove(file);
    }
    expect_no_private_files(app);
}

// What a file declares beyond our names (checks, defaults, collations) is
// not taken over: the records, as stored, are written into our own schema,
// and the ids a table has given stay given.
TEST(Restore, TakesTheRecordsIntoOurOwnSchema) {
    ot::TestApp app;
    const std::string file = (app.dir() / "theirs.db").string();
    run_sql(file,
            "CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
            " org_category TEXT DEFAULT 'taken', owner_id INTEGER, recovery_key TEXT CHECK (recovery_key IS NULL));"
            "INSERT INTO companies (name) VALUES ('Acme'), ('Gone');"
            "DELETE FROM companies WHERE name = 'Gone';"
            "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, object_type TEXT NOT NULL, "
            "object_id INTEGER NOT NULL, action TEXT NOT NULL CHECK (action <> 'TRANSFER'), "
            "field TEXT NOT NULL DEFAULT '', old_value TEXT, new_value TEXT, operator TEXT NOT NULL DEFAULT 'System',"
            " reason TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP);");
    EXPECT_EQ(app.call("restore_database", {{"filePath", file}}).body, "null");
    EXPECT_EQ(schema_of(app), our_schema_text());
    // The deleted organisation's id is not given again.
    app.ok("add_company", {{"company", {{"name", "acme"}, {"recovery_key", "K"}}}});
    EXPECT_EQ(app.sql_value("SELECT group_concat(id || name || IFNULL(org_category, '-'), ',') FROM companies"),
              "1Acmetaken,3acme-");
    app.sql("INSERT INTO history (object_type, object_id, action) VALUES ('company', 1, 'TRANSFER')");
    expect_working_with_history(app);
}

// A chosen path whose header already shows it is no database of ours is
// refused at once, before anything is written into the data folder: a
// folder, a device, a pipe nobody writes to, a copy of our database in
// UTF-16, and a file much longer than its header states.
TEST(Restore, RefusesByTheChosenFileItselfBeforeAnyCopy) {
    ot::TestApp app;
    app.ok("add_company", {{"company", {{"name", "Safe"}}}});
    const std::string backup = app.ok("backup_database").get<std::string>();
    const auto page_count = fs::file_size(backup) / 4096;

    const std::string fifo = (app.dir() / "pipe.db").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string utf16 = (app.dir() / "utf16.db").string();
    run_sql(utf16,
            "PRAGMA encoding = 'UTF-16le';"
            "CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
            "INSERT INTO companies (name) VALUES ('Foreign');");
    const std::string sparse = (app.dir() / "sparse.db").string();
    fs::copy_file(backup, sparse);
    fs::resize_file(sparse, uintmax_t(8) << 30);

    // Chosen through links: one to a folder, one to nothing, and links of
    // /proc that name no path (a pipe, a deleted file).
    const fs::path folder_link = app.dir() / "folder-link.db", dangling = app.dir() / "dangling.db";
    fs::create_directory_symlink(app.dir() / "data", folder_link);
    fs::create_symlink(app.dir() / "missing.db", dangling);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const std::string deleted = (app.dir() / "deleted.db").string();
    fs::copy_file(backup, deleted);
    const int deleted_fd = ::open(deleted.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(deleted_fd, 0);
    fs::remove(deleted);
    auto proc_link = [](int fd) { return "/proc/self/fd/" + std::to_string(fd); };

    struct Case {
        const char* name;
        std::string path;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a folder", app.dir().string(), "the chosen path is a folder, not a database file"},
        {"a link to a folder", folder_link.string(), "the chosen path is a folder, not a database file"},
        {"a link to nothing", dangling.string(), "No such file or directory (os error 2)"},
        {"a pipe behind a link of /proc", proc_link(pipe_ends[0]), "the chosen path is a pipe, not a database file"},
        {"a deleted file behind a link of /proc", proc_link(deleted_fd),
         "the chosen path cannot be followed to the file itself: No such file or directory (os error 2)"},
        {"a device", "/dev/zero", "the chosen path is a device, not a database file"},
        {"a pipe", fifo, "the chosen path is a pipe, not a database file"},
        {"UTF-16", utf16, "the file's text is in UTF-16le, but an Orvane database is in UTF-8"},
        {"8 GB, sparse", sparse,
         "the file is 8589934592 bytes long but its header states " + std::to_string(page_count) + " pages of 4096 " +
             "bytes (" + std::to_string(page_count * 4096) + " bytes), so it is cut short or damaged"},
    };
    const fs::path folder = fs::path(app.state().db_path).parent_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = bytes_of(app.state().db_path);
        // Creating a file in the data folder would change the folder's time.
        const auto folder_time = fs::last_write_time(folder);
        EXPECT_EQ(app.error("restore_database", {{"filePath", c.path}}), "Failed to restore database: " + c.refusal);
        EXPECT_EQ(fs::last_write_time(folder), folder_time);
        EXPECT_TRUE(bytes_of(app.state().db_path) == before) << "the live file changed";
        expect_working_with_history(app);
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::close(deleted_fd);
    expect_no_private_files(app);
}

// A backup left by a writer that ended inside a transaction, some of whose
// pages reached the file: what its journal holds is rolled back on the
// private copy, so the last committed state comes back, and the chosen file
// and its journal stay untouched. A write-ahead log beside the file is
// taken along as before.
TEST(Restore, BringsBackTheLastCommittedStateOfAFileWithAHotJournal) {
    ot::TestApp app;
    const std::string chosen = (app.dir() / "crashed.db").string();
    ASSERT_NO_FATAL_FAILURE(make_crashed_writer_file(app, chosen));
    const std::string file_before = bytes_of(chosen), journal_before = bytes_of(chosen + "-journal");

    EXPECT_EQ(app.call("restore_database", {{"filePath", chosen}}).body, "null");
    EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Committed");
    EXPECT_EQ(schema_of(app), our_schema_text());
    EXPECT_TRUE(bytes_of(chosen) == file_before) << "the chosen file changed";
    EXPECT_TRUE(bytes_of(chosen + "-journal") == journal_before) << "its journal changed";
    expect_working_with_history(app);
    expect_no_private_files(app);
}

// A file chosen through a symbolic link in another folder: its journal and
// its log are the ones beside the real file, where SQLite itself looks for
// them, so a crashed writer's uncommitted rows are rolled back and a row
// committed only to the log comes back. The real file and what lies beside
// it stay untouched.
TEST(Restore, TakesTheJournalOrLogBesideTheRealFileOfALink) {
    struct Case {
        const char* name;
        void (*make)(ot::TestApp&, const std::string&);
        const char* side;      // the file beside the real one
        const char* restored;  // the organisations afterwards
    };
    const std::vector<Case> cases = {
        {"a crashed writer's file with its hot rollback journal", make_crashed_writer_file, "-journal", "Committed"},
        {"a database with a committed row only in its write-ahead log", make_wal_only_row_file, "-wal",
         "Before,Walled"},
    };
    for (const auto& c : cases) {
        for (const bool through_folder_link : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(through_folder_link ? "a relative link through a link to the real folder"
                                             : "a link to the real file");
            ot::TestApp app;
            const std::string real = (app.dir() / "chosen.db").string();
            ASSERT_NO_FATAL_FAILURE(c.make(app, real));
            ot::TempDir elsewhere;
            const fs::path link = elsewhere.path() / "link.db";
            if (through_folder_link) {
                fs::create_directory_symlink(app.dir(), elsewhere.path() / "folder");
                fs::create_symlink("folder/chosen.db", link);
            } else {
                fs::create_symlink(real, link);
            }
            ASSERT_FALSE(fs::exists(link.string() + c.side));
            const std::string file_before = bytes_of(real), side_before = bytes_of(real + c.side);

            EXPECT_EQ(app.call("restore_database", {{"filePath", link.string()}}).body, "null");
            EXPECT_EQ(app.sql_value("SELECT group_concat(name, ',') FROM (SELECT name FROM companies ORDER BY id)"),
                      c.restored);
            EXPECT_EQ(schema_of(app), our_schema_text());
            EXPECT_TRUE(bytes_of(real) == file_before) << "the chosen file changed";
            EXPECT_TRUE(bytes_of(real + c.side) == side_before) << "the file beside it changed";
            std::vector<std::string> beside_link;
            for (auto& e : fs::directory_iterator(elsewhere.path())) beside_link.push_back(e.path().filename());
            std::sort(beside_link.begin(), beside_link.end());
            EXPECT_EQ(beside_link, (through_folder_link ? std::vector<std::string>{"folder", "link.db"}
                                                        : std::vector<std::string>{"link.db"}));
            expect_working_with_history(app);
            expect_no_private_files(app);
        }
    }
}

// Whether SQLite itself reads the database at `file` (with what lies beside it).
bool sqlite_reads(const std::string& file) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "SELECT count(*) FROM companies", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// SQLite never follows a symbolic link to a database's rollback journal or
// write-ahead log: a file whose hot journal, or whose log with bytes in it,
// is a link, or a file in write-ahead-log mode whose log is a link of any
// kind, is refused with the reason, as SQLite refuses to open it; a link
// SQLite passes over (to nothing, or to an empty file, beside a file in
// rollback-journal mode) is passed over. Each verdict is checked against
// SQLite's own.
TEST(Restore, RefusesAJournalOrLogThatIsALinkAsSQLiteDoes) {
    enum class Target { moved_away, nothing, empty_file };
    struct Case {
        const char* name;
        void (*make)(ot::TestApp&, const std::string&);
        const char* side;
        Target target;
        const char* refusal;  // followed by the side file's path; nullptr: restored
    };
    const char* journal_link = "its rollback journal is a symbolic link, which SQLite does not open: ";
    const char* log_link = "its write-ahead log is a symbolic link, which SQLite does not open: ";
    auto make_plain_file = [](ot::TestApp& app, const std::string& chosen) {
        app.ok("add_company", {{"company", {{"name", "Committed"}}}});
        fs::copy_file(app.ok("backup_database").get<std::string>(), chosen);
    };
    const std::vector<Case> cases = {
        {"a hot journal moved away and linked", make_crashed_writer_file, "-journal", Target::moved_away, journal_link},
        {"a log with a committed row moved away and linked", make_wal_only_row_file, "-wal", Target::moved_away,
         log_link},
        {"a file in write-ahead-log mode whose log links to nothing", make_wal_only_row_file, "-wal", Target::nothing,
         log_link},
        {"a file in write-ahead-log mode whose log links to an empty file", make_wal_only_row_file, "-wal",
         Target::empty_file, log_link},
        {"a journal that links to nothing", make_plain_file, "-journal", Target::nothing, nullptr},
        {"a journal that links to an empty file", make_plain_file, "-journal", Target::empty_file, nullptr},
        {"a log that links to nothing", make_plain_file, "-wal", Target::nothing, nullptr},
        {"a log that links to an empty file", make_plain_file, "-wal", Target::empty_file, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ot::TestApp app;
        ot::TempDir elsewhere;
        const std::string chosen = (app.dir() / "chosen.db").string();
        ASSERT_NO_FATAL_FAILURE(c.make(app, chosen));
        const std::string side = chosen + c.side;
        const fs::path target = elsewhere.path() / "side";
        if (c.target == Target::moved_away) fs::copy_file(side, target);
        if (c.target == Target::empty_file) std::ofstream(target.string()).close();
        fs::remove(side);
        fs::create_symlink(target, side);
        app.ok("add_company", {{"company", {{"name", "Live"}}}});
        const std::string live_before = bytes_of(app.state().db_path), chosen_before = bytes_of(chosen);
        const std::string side_before = c.target == Target::nothing ? "" : bytes_of(target.string());

        if (c.refusal) {
            EXPECT_EQ(app.error("restore_database", {{"filePath", chosen}}),
                      "Failed to restore database: " + (c.refusal + fs::canonical(chosen).string()) + c.side);
            EXPECT_TRUE(bytes_of(app.state().db_path) == live_before) << "the live file changed";
        } else {
            EXPECT_EQ(app.call("restore_database", {{"filePath", chosen}}).body, "null");
            EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Committed");
        }
        EXPECT_TRUE(bytes_of(chosen) == chosen_before) << "the chosen file changed";
        EXPECT_TRUE(fs::is_symlink(side));
        EXPECT_EQ(c.target == Target::nothing ? "" : bytes_of(target.string()), side_before);
        EXPECT_EQ(sqlite_reads(chosen), c.refusal == nullptr) << "SQLite's own verdict differs";
        expect_working_with_history(app);
        expect_no_private_files(app);
    }
}

// Each step after the chosen file is copied fails in turn, the overwrite of
// the live database in its middle: the live file is byte for byte as it was,
// nothing private stays behind, and the program goes on working.
TEST(Restore, LeavesTheLiveFileAsItWasWhenAnyLaterStepFails) {
    ot::TestApp app;
    // A backup large enough that its overwrite of the live file goes in
    // several parts and outgrows the connection's page cache.
    app.sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
        "INSERT INTO history (object_type, object_id, action, new_value) "
        "SELECT 'event', i, 'CREATE', printf('%.1500c', 'h') FROM n");
    const std::string backup = app.ok("backup_database").get<std::string>();
    app.sql("DELETE FROM history");
    app.ok("add_company", {{"company", {{"name", "Live"}}}});
    const std::string live = app.state().db_path;

    for (const std::string& failing : restore_steps()) {
        SCOPED_TRACE(failing);
        int reached = 0;
        set_restore_fault([&](std::string_view step) {
            // Within the overwrite, after several parts have been written.
            if (step == failing && ++reached == (failing == "overwrite" ? 4 : 1)) throw DbError("injected failure");
        });
        const std::string before = bytes_of(live);
        const std::string err = app.error("restore_database", {{"filePath", backup}});
        set_restore_fault({});
        EXPECT_NE(err.find("injected failure"), std::string::npos) << err;
        EXPECT_TRUE(bytes_of(live) == before) << "the live file changed";
        EXPECT_FALSE(fs::exists(live + "-journal"));
        EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Live");
        expect_working_with_history(app);
        expect_no_private_files(app);
    }
    EXPECT_EQ(app.call("restore_database", {{"filePath", backup}}).body, "null");
    EXPECT_EQ(app.count("history"), 4000);
}

// A restore killed with kill -9 in its middle leaves its private files; the
// next start clears them at once, since no process holds them any more.
TEST(Restore, WhatAKilledRestoreLeftIsClearedAtTheNextStart) {
    ot::TempDir dir;
    const DataPaths paths = data_paths_under((dir.path() / "data").string());
    const std::string source = (dir.path() / "source.db").string();
    run_sql(source,
            "CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
            "INSERT INTO companies (name) VALUES ('Restored');");
    auto private_files = [&] {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(paths.app_folder))
            if (e.path().filename().string().find("partial") != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    };

    int reached[2];
    ASSERT_EQ(pipe(reached), 0);
    const pid_t restorer = fork();
    if (restorer == 0) {
        std::ostringstream lines;
        auto state = start_core(paths, lines);
        init_db(*state);
        set_restore_fault([&](std::string_view step) {
            if (step != "rebuild") return;
            (void)!write(reached[1], "x", 1);
            pause();
        });
        restore_database(*state, source);
        _exit(1);
    }
    char signal = 0;
    ASSERT_EQ(read(reached[0], &signal, 1), 1);
    // The private copy of the chosen file.
    const auto in_use = private_files();
    EXPECT_EQ(in_use.size(), 1u);
    std::ostringstream lines;
    start_core(paths, lines);
    EXPECT_EQ(private_files(), in_use) << "still in use";

    kill(restorer, SIGKILL);
    waitpid(restorer, nullptr, 0);
    start_core(paths, lines);
    EXPECT_TRUE(private_files().empty());
}
