// Backing up and restoring the whole database.
#include "core/backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/partial_files.h"
#include "core/query.h"
#include "core/schema.h"
#include "core/startup.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;
using nlohmann::json;

// Opens its own read-only connection, apart from the app's pool, so the check sees what is on
// disk. Returns the first column of the first row, or "<error>" when preparing fails or no row
// comes back.
static std::string open_and_query(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Every trailing ".db" is stripped before the stamp is added, so "x.db.db" gives
// "x_backup_<stamp>.db". A name ending in anything else keeps it whole: "x.sqlite" gives
// "x.sqlite_backup_1.db".
TEST(Backup, NameStripsEveryTrailingDb) {
    EXPECT_EQ(backup_path_for("/d/events.db", "20240301_081500"), "/d/events_backup_20240301_081500.db");
    EXPECT_EQ(backup_path_for("/d/x.db.db", "20240301_081500"), "/d/x_backup_20240301_081500.db");
    EXPECT_EQ(backup_path_for("/d/x.sqlite", "1"), "/d/x.sqlite_backup_1.db");
}

TEST(Backup, WritesAConsistentCopyWhileOthersWrite) {
    ot::TestApp app;
    app.sql("CREATE TABLE load (id INTEGER PRIMARY KEY, payload TEXT)");
    std::atomic<bool> stop = false;
    // The writer inserts 2000-byte rows without pause, so the backup has to copy while the file
    // keeps changing.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            try {
                execute(*app.state().pool, "INSERT INTO load (payload) VALUES (?)", std::string(2000, 'x'));
            } catch (const DbError&) {
                // busy while the copy holds its lock: try again
            }
        }
    });
    // Gives the writer a head start, and stop is set only after the backup returns, so the writes
    // overlap the whole copy.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    json path = app.ok("backup_database");
    stop = true;
    writer.join();

    ASSERT_TRUE(path.is_string());
    std::string file = path.get<std::string>();
    // The name is the database stem plus an eight-digit and a six-digit stamp, in the app's data
    // folder.
    EXPECT_TRUE(std::regex_match(file, std::regex(".*/com\\.halvorine\\.orvane/events_backup_\\d{8}_\\d{6}\\.db")))
        << file;
    // The integrity check runs through a separate connection, so it proves the copy on disk is
    // whole even though writes went on during the copy.
    EXPECT_EQ(open_and_query(file, "PRAGMA integrity_check"), "ok");
    // Only checks that the table can be read, since how many rows the writer managed varies from
    // run to run.
    EXPECT_NE(open_and_query(file, "SELECT COUNT(*) FROM load"), "<error>");
    // No temporary file is left beside it.
    int files = 0;
    // Any name containing "partial" counts, so a staging copy that was not renamed or removed
    // fails the test.
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        files += e.path().filename().string().find("partial") != std::string::npos;
    EXPECT_EQ(files, 0);
}

TEST(Restore, BringsBackAnEarlierBackup) {
    ot::TestApp app;
    app.sql("INSERT INTO companies (name) VALUES ('Kept')");
    std::string backup = app.ok("backup_database").get<std::string>();
    // Rows added after the backup must vanish, and the deleted row must come back, so the restore
    // is shown to replace the contents.
    app.sql("INSERT INTO companies (name) VALUES ('Later'); DELETE FROM companies WHERE name = 'Kept'");

    // A successful restore replies with the JSON text null.
    EXPECT_EQ(app.call("restore_database", {{"filePath", backup}}).body, "null");
    EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Kept");
}

TEST(Restore, RefusesWhatIsNotOurDatabaseAndKeepsTheData) {
    ot::TestApp app;
    app.sql("INSERT INTO companies (name) VALUES ('Safe')");
    auto text_file = (app.dir() / "notes.txt").string();
    std::ofstream(text_file) << "Just some notes, not a database at all. Just some notes, not a database at all.";
    auto foreign = (app.dir() / "foreign.db").string();
    {
        sqlite3* db = nullptr;
        sqlite3_open(foreign.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    struct Case {
        json args;
        const char* starts;
    };
    // The cases are: a missing file, which gives the OS error text; plain text; a SQLite file
    // without the expected table; a directory, where only the prefix is fixed; and a misspelt key,
    // which the argument check refuses before any restore starts.
    const Case cases[] = {
        {{{"filePath", (app.dir() / "missing.db").string()}},
         "Failed to restore database: No such file or directory (os error 2)"},
        {{{"filePath", text_file}}, "Failed to restore database: the file is not a SQLite database"},
        {{{"filePath", foreign}}, "Failed to restore database: the database holds no organisations table"},
        {{{"filePath", app.dir().string()}}, "Failed to restore database: "},
        {{{"file_path", foreign}},
         "invalid args `filePath` for command `restore_database`: command restore_database missing required key "
         "filePath"},
    };
    for (const auto& c : cases) {
        std::string err = app.error("restore_database", c.args);
        // rfind with position 0 is a starts-with test, so the directory case passes whatever OS
        // message follows the prefix.
        EXPECT_EQ(err.rfind(c.starts, 0), 0u) << err;
        // The live rows are checked after every refusal, not only after the last one.
        EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Safe");
    }
}

namespace {

// Creates a database file from an SQL script.
void make_database(const std::string& file, const char* script) {
    sqlite3* db = nullptr;
    // An ASSERT inside a void helper only returns from the helper, so the caller carries on and
    // fails at its own checks.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
}

// The byte at `offset` of a file, or -1.
int byte_at(const std::string& file, std::streamoff offset) {
    // Seeking past the end, or a missing file, leaves the stream failed, so the result is -1
    // rather than a stale byte.
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    int c = in.get();
    return in ? c : -1;
}

// Matches the app's own companies table, so the cases built on it can vary only the other table.
constexpr const char* kOurCompanies =
    "CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);";

}  // namespace

// Files that are SQLite databases with a `companies` table, but whose lists
// the app could not read once restored: refused, the live data untouched and
// still readable, nothing left behind.
TEST(Restore, RefusesADatabaseTheAppCouldNotWorkWith) {
    ot::TestApp app;
    app.sql("INSERT INTO companies (name) VALUES ('Safe')");
    struct Case {
        const char* name;
        std::string script;
        const char* refusal;
    };
    // The empty foreign table is refused with the same message as the filled one, so the column
    // check does not depend on rows being present.
    const std::vector<Case> cases = {
        {"another program's companies",
         "CREATE TABLE companies (id INTEGER PRIMARY KEY, title TEXT, revenue REAL);"
         "INSERT INTO companies VALUES (1, 'Initech', 1.5e6);",
         "its companies cannot be read, so it is not an Orvane database this version can use (no column found for "
         "name: name)"},
        {"another program's companies, empty",
         "CREATE TABLE companies (id INTEGER PRIMARY KEY, title TEXT, revenue REAL);",
         "its companies cannot be read, so it is not an Orvane database this version can use (no column found for "
         "name: name)"},
        {"our companies, another program's events",
         std::string(kOurCompanies) + "CREATE TABLE events (id INTEGER PRIMARY KEY, what TEXT);",
         "its events cannot be read, so it is not an Orvane database this version can use (no column found for "
         "name: title)"},
        {"a name that is no text", std::string(kOurCompanies) + "INSERT INTO companies (name) VALUES (x'00ff');",
         "its companies cannot be read, so it is not an Orvane database this version can use (error occurred while "
         "decoding column \"name\": mismatched types; expected SQL type TEXT, found BLOB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = (app.dir() / "candidate.db").string();
        // The same path is reused for every case, so it is removed first; otherwise make_database
        // would add to the previous case's tables.
        std::filesystem::remove(file);
        make_database(file, c.script.c_str());
        EXPECT_EQ(app.error("restore_database", {{"filePath", file}}),
                  std::string("Failed to restore database: ") + c.refusal);
        // get_companies still answers after a refusal, which shows the pool still points at the
        // live file.
        EXPECT_EQ(app.ok("get_companies").size(), 1u);
        EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Safe");
    }
    // Checked once, after every case, in the live database's own folder, where a refused restore
    // must leave no staging copy.
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(app.state().db_path).parent_path()))
        EXPECT_EQ(e.path().filename().string().find("partial"), std::string::npos) << e.path();
}

// A backup whose length does not match what its header states (SQLite's own
// quick check can pass such a file) is refused.
TEST(Restore, RefusesAFileOfAnotherLengthThanItsHeaderStates) {
    ot::TestApp app;
    // With 200 rows the file spans several pages, so even the one-page-short case keeps a full
    // header.
    for (int i = 0; i < 200; ++i) app.sql("INSERT INTO companies (name) VALUES ('Org " + std::to_string(i) + "')");
    const std::string backup = app.ok("backup_database").get<std::string>();
    // After the backup the live data is cut down to 'Org 7', so any partial restore of a bad file
    // would show.
    app.sql("DELETE FROM companies WHERE name <> 'Org 7'");
    const auto length = std::filesystem::file_size(backup);
    // The backup is a whole number of 4096-byte pages, and the expected messages are derived from
    // that.
    ASSERT_EQ(length % 4096, 0u);
    std::string bytes;
    {
        std::ifstream in(backup, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::string content;
        std::string refusal;
    };
    // For example, a 40960-byte backup gives "10 pages of 4096 bytes (40960 bytes), so it is cut
    // short or damaged".
    const std::string pages = std::to_string(length / 4096) + " pages of 4096 bytes (" + std::to_string(length) +
                              " bytes), so it is cut short or damaged";
    // The first 100 bytes are the SQLite header, so a file of exactly 100 bytes still has a
    // readable page count and is refused for its length. At 99 bytes it is not recognised as
    // SQLite at all, and an empty file gets its own message.
    const std::vector<Case> cases = {
        {"one byte short", bytes.substr(0, bytes.size() - 1),
         "the file is " + std::to_string(length - 1) + " bytes long but its header states " + pages},
        {"one byte more", bytes + '\0',
         "the file is " + std::to_string(length + 1) + " bytes long but its header states " + pages},
        {"one page short", bytes.substr(0, bytes.size() - 4096),
         "the file is " + std::to_string(length - 4096) + " bytes long but its header states " + pages},
        {"the header alone", bytes.substr(0, 100), "the file is 100 bytes long but its header states " + pages},
        {"shorter than a header", bytes.substr(0, 99), "the file is not a SQLite database"},
        {"empty", "", "the file is empty, not a database"},
    };
    const auto cut = (app.dir() / "cut.db").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is truncated and rewritten for each case, so no bytes carry over from a longer
        // earlier case.
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(app.error("restore_database", {{"filePath", cut}}), "Failed to restore database: " + c.refusal);
        EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Org 7");
    }
    // The whole file restores.
    EXPECT_EQ(app.call("restore_database", {{"filePath", backup}}).body, "null");
    EXPECT_EQ(app.count("companies"), 200);
}

// A source in write-ahead-log mode is restored, and the live database ends
// in rollback-journal mode (also when it was left in WAL mode before): events.db
// alone holds the data, with no -wal or -shm beside it, also after further
// writes.
TEST(Restore, AWriteAheadLogSourceLeavesTheLiveFileInRollbackMode) {
    // Runs once with the live file in rollback mode and once with it in WAL mode.
    for (bool live_in_wal : {false, true}) {
        SCOPED_TRACE(live_in_wal ? "live file in WAL mode" : "live file in rollback mode");
        ot::TestApp app;
        app.sql("INSERT INTO companies (name) VALUES ('Before')");
        const std::string source = app.ok("backup_database").get<std::string>();
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
            // Turns the fresh backup into a WAL-mode source holding one more row, 'Walled'.
            ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; INSERT INTO companies (name) VALUES ('Walled');",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        // In the SQLite file header, byte 18 (the write version) is 2 for WAL mode and 1 for
        // rollback mode.
        ASSERT_EQ(byte_at(source, 18), 2);  // the source is a WAL database
        if (live_in_wal) {
            // 'Lost' is written only to the live file, so the restore must discard it.
            app.sql("PRAGMA journal_mode = WAL; INSERT INTO companies (name) VALUES ('Lost')");
            // Several pooled connections have the live file open in WAL mode.
            std::vector<std::thread> readers;
            // Four concurrent reads make the pool open several connections on the WAL-mode live
            // file before the restore.
            for (int i = 0; i < 4; ++i) readers.emplace_back([&] { app.ok("get_companies"); });
            for (auto& t : readers) t.join();
        }

        EXPECT_EQ(app.call("restore_database", {{"filePath", source}}).body, "null");
        // A write after the restore checks that rollback mode holds beyond the restore itself.
        app.ok("add_company", {{"company", {{"name", "After"}}}});
        const std::string live = app.state().db_path;
        // Bytes 18 and 19, the write and read versions, both being 1 means rollback mode.
        EXPECT_EQ(byte_at(live, 18), 1);
        EXPECT_EQ(byte_at(live, 19), 1);
        EXPECT_EQ(app.sql_value("PRAGMA journal_mode"), "delete");
        EXPECT_FALSE(std::filesystem::exists(live + "-wal"));
        EXPECT_FALSE(std::filesystem::exists(live + "-shm"));
        // A fresh connection reads events.db alone; the order by id shows the source's rows
        // followed by the new one, with 'Lost' gone.
        EXPECT_EQ(open_and_query(live, "SELECT group_concat(name, ',') FROM (SELECT name FROM companies ORDER BY id)"),
                  "Before,Walled,After");
    }
}

// Our own older layout (organisations with id and name only, assets without
// `event_time`) restores and is brought up to date.
TEST(Restore, OurOlderLayoutRestoresWithItsRows) {
    ot::TestApp app;
    auto old_file = (app.dir() / "older.db").string();
    // An older companies table with only id and name, and assets without event_time.
    make_database(old_file,
                  "CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
                  "INSERT INTO companies (name) VALUES ('Vintage');"
                  "CREATE TABLE assets (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                  "asset_type TEXT NOT NULL, responsible_person_id INTEGER, valid_until TEXT, notes TEXT, "
                  "status TEXT DEFAULT 'active', company_id INTEGER, created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
                  "updated_at TEXT DEFAULT CURRENT_TIMESTAMP);"
                  "INSERT INTO assets (name, asset_type, company_id) VALUES ('Lease', '合同', 1);");
    EXPECT_EQ(app.call("restore_database", {{"filePath", old_file}}).body, "null");
    json assets = app.ok("get_assets");
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0]["name"], "Lease");
    // The column added by the upgrade comes back as null for the restored row.
    EXPECT_TRUE(assets[0]["event_time"].is_null());
    // owner_id exists after the upgrade and is null for the old row, so IFNULL yields "-".
    EXPECT_EQ(app.sql_value("SELECT name || IFNULL(owner_id, '-') FROM companies"), "Vintage-");
    // The upgrade also creates the history table, which the older layout lacked.
    EXPECT_EQ(app.sql_value("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'history'"), "1");
}

// What interrupted backups and restores left beside the database is cleared
// at start-up and before each backup as soon as no process uses it (its lock
// can be taken), however young; a file that a running process holds stays
// until that process is killed; everything else stays.
TEST(Backup, ClearsWhatInterruptedCopiesLeftBehind) {
    ot::TempDir dir;
    // Builds the data folder and database path under a temporary directory, so start_core works on
    // a throwaway location.
    const DataPaths paths = data_paths_under((dir.path() / "data").string());
    const std::filesystem::path folder = paths.app_folder;
    std::filesystem::create_directories(folder);

    // Another process at work on a private file (and its journal).
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child holds a restore staging file plus a journal beside it, reports readiness through
    // the pipe, then sleeps until it is killed. _exit skips the parent's exit handlers in the
    // forked copy.
    const pid_t worker = fork();
    if (worker == 0) {
        PartialFile held(restore_copy_prefix(paths.db_path));
        std::ofstream(held.path() + "-journal") << "j";
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char signal = 0;
    // Blocks until the child has written its byte, so its files exist before they are listed.
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    std::vector<std::string> held;
    for (auto& e : std::filesystem::directory_iterator(folder)) held.push_back(e.path().filename().string());
    // Exactly two files are expected: the held staging file and its journal.
    ASSERT_EQ(held.size(), 2u);

    struct Leftover {
        const char* name;
        bool cleared;
    };
    // The first five are leftovers of backups and restores that no process holds, including a
    // journal whose main file is gone. A finished backup and an unrelated ".partial-" name must
    // survive.
    const std::vector<Leftover> files = {
        {"events_backup_20200101_000000.db.partial-123", true},
        {"events_backup_20200101_000000.db.partial-123-journal", true},
        {"events_restore.partial-99", true},
        {"events_restore.partial-99-wal", true},
        {"events_restore.partial-7-journal", true},   // its file is gone
        {"events_backup_20200101_000000.db", false},  // a finished backup
        {"notes.partial-1", false},
    };
    // Files are placed again before each phase, because the previous phase cleared them.
    auto place = [&] {
        for (const auto& f : files) std::ofstream(folder / f.name) << "x";
    };
    // Each cleared leftover must be gone and each kept file still present. The child's files must
    // exist exactly when held_kept is true.
    auto check = [&](const char* when, bool held_kept) {
        SCOPED_TRACE(when);
        for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(folder / f.name), !f.cleared) << f.name;
        for (const auto& name : held) EXPECT_EQ(std::filesystem::exists(folder / name), held_kept) << name;
    };

    place();
    std::ostringstream lines;
    // Start-up is the first point where cleaning happens; lines only collects start_core's output.
    auto state = start_core(paths, lines);
    check("at start-up", true);

    place();
    // Cleaning also runs before a backup, and the child's files stay because its lock is still
    // taken.
    init_db(*state);
    backup_database(*state);
    check("before a backup", true);

    // Killing the child releases its lock, so the next start-up clears its files as well.
    kill(worker, SIGKILL);
    waitpid(worker, nullptr, 0);
    start_core(paths, lines);
    check("at the start after the other process was killed", false);
}
