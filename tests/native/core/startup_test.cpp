// Start-up of the core: data folder, path lines, first connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/startup.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;

TEST(Startup, CreatesFoldersPrintsPathsAndOpensTheFile) {
    ot::TempDir dir;
    auto paths = data_paths_under((dir.path() / "share").string());
    std::ostringstream out;
    auto state = start_core(paths, out);
    std::string db = (dir.path() / "share" / "com.halvorine.orvane" / "events.db").string();
    EXPECT_EQ(out.str(), "Database path: " + db + "\nSQLite path: " + db + "\n");
    EXPECT_EQ(state->db_path, db);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "share" / "com.halvorine.orvane" / "attachments"));
    EXPECT_TRUE(std::filesystem::exists(db));
    EXPECT_EQ(std::filesystem::file_size(db), 0u);  // no schema work at start-up

    // A second start on existing folders goes on quietly.
    std::ostringstream again;
    EXPECT_NO_THROW(start_core(paths, again));
}

TEST(Startup, AFileWhereTheFolderShouldBeIsFatal) {
    ot::TempDir dir;
    std::ofstream(dir.path() / "com.halvorine.orvane") << "x";
    std::ostringstream out;
    try {
        start_core(data_paths_under(dir.path().string()), out);
        FAIL();
    } catch (const StartupError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to create data directory", 0), 0u) << e.what();
    }
    EXPECT_EQ(out.str(), "");
}

// The path lines cannot be written: start-up stops, naming the cause, before
// the database is opened.
TEST(Startup, AnOutputThatCannotBeWrittenIsFatalWithItsCause) {
    ot::TempDir dir;
    auto paths = data_paths_under(dir.path().string());
    std::ofstream full("/dev/full");
    ASSERT_TRUE(full.is_open());
    try {
        start_core(paths, full);
        FAIL();
    } catch (const StartupError& e) {
        EXPECT_STREQ(e.what(), "failed printing to stdout: No space left on device");
    }
    EXPECT_FALSE(std::filesystem::exists(paths.db_path));
}

TEST(Startup, DataFolderFromTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {"relative", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, "."},
    };
    std::string saved_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const auto& c : cases) {
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        auto p = data_paths_from_environment();
        EXPECT_EQ(p.data_folder, c.folder);
        EXPECT_EQ(p.db_path, c.folder + "/com.halvorine.orvane/events.db");
        EXPECT_EQ(p.storage_path, c.folder + "/com.halvorine.orvane/attachments");
    }
    saved_xdg.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    setenv("HOME", saved_home.c_str(), 1);
}
