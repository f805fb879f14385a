// Backing up and restoring the whole database.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "core/backup.h"
#include "core/query.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;
using nlohmann::json;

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

TEST(Backup, NameStripsEveryTrailingDb) {
    EXPECT_EQ(backup_path_for("/d/events.db", "20240301_081500"), "/d/events_backup_20240301_081500.db");
    EXPECT_EQ(backup_path_for("/d/x.db.db", "20240301_081500"), "/d/x_backup_20240301_081500.db");
    EXPECT_EQ(backup_path_for("/d/x.sqlite", "1"), "/d/x.sqlite_backup_1.db");
}

TEST(Backup, WritesAConsistentCopyWhileOthersWrite) {
    ot::TestApp app;
    app.sql("CREATE TABLE load (id INTEGER PRIMARY KEY, payload TEXT)");
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            try {
                execute(*app.state().pool, "INSERT INTO load (payload) VALUES (?)", std::string(2000, 'x'));
            } catch (const DbError&) {
                // busy while the copy holds its lock: try again
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    json path = app.ok("backup_database");
    stop = true;
    writer.join();

    ASSERT_TRUE(path.is_string());
    std::string file = path.get<std::string>();
    EXPECT_TRUE(std::regex_match(file, std::regex(".*/com\\.halvorine\\.orvane/events_backup_\\d{8}_\\d{6}\\.db")))
        << file;
    EXPECT_EQ(open_and_query(file, "PRAGMA integrity_check"), "ok");
    EXPECT_NE(open_and_query(file, "SELECT COUNT(*) FROM load"), "<error>");
    // No temporary file is left beside it.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        files += e.path().filename().string().find("partial") != std::string::npos;
    EXPECT_EQ(files, 0);
}

TEST(Restore, BringsBackAnEarlierBackup) {
    ot::TestApp app;
    app.sql("INSERT INTO companies (name) VALUES ('Kept')");
    std::string backup = app.ok("backup_database").get<std::string>();
    app.sql("INSERT INTO companies (name) VALUES ('Later'); DELETE FROM companies WHERE name = 'Kept'");

    EXPECT_EQ(app.call("restore_database", {{"filePath", backup}}).body, "null");
    EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Kept");
}

TEST(Restore, AnOlderBackupIsBroughtUpToDate) {
    ot::TestApp app;
    auto old_file = (app.dir() / "old.db").string();
    {
        sqlite3* db = nullptr;
        sqlite3_open(old_file.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
                         "INSERT INTO companies (name) VALUES ('Vintage');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ASSERT_TRUE(app.call("restore_database", {{"filePath", old_file}}).ok);
    EXPECT_EQ(app.sql_value("SELECT name || IFNULL(owner_id, '-') FROM companies"), "Vintage-");
    EXPECT_EQ(app.sql_value("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'history'"), "1");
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
    const Case cases[] = {
        {{{"filePath", (app.dir() / "missing.db").string()}},
         "Failed to restore database: No such file or directory (os error 2)"},
        {{{"filePath", text_file}}, "Failed to restore database: the file is not a SQLite database"},
        {{{"filePath", foreign}}, "Failed to restore database: the database holds no organisations table"},
        {{{"filePath", app.dir().string()}}, "Failed to restore database: "},
        {{{"file_path", foreign}},
         "invalid args `filePath` for command `restore_database`: command restore_database missing required key filePath"},
    };
    for (const auto& c : cases) {
        std::string err = app.error("restore_database", c.args);
        EXPECT_EQ(err.rfind(c.starts, 0), 0u) << err;
        EXPECT_EQ(app.sql_value("SELECT group_concat(name) FROM companies"), "Safe");
    }
}
