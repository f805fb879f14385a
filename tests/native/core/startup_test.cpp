// Start-up of the core: data folder, path lines, first connection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Each case runs in a child process of its own, since it closes the test's
// own descriptors; the child's exit status says what it found.
TEST(Startup, AMissingStandardOutputIsFilledAndAnOpenOneIsLeft) {
    ot::TempDir dir;
    const std::string file = (dir.path() / "file").string();
    auto is_dev_null = [](int fd) {
        struct stat a{}, b{};
        return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev && S_ISCHR(a.st_mode);
    };
    auto writable = [](int fd) { return (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY && write(fd, "x", 1) == 1; };

    // Closed: /dev/null takes its place, and a file opened later does not.
    EXPECT_EXIT(
        {
            close(STDOUT_FILENO);
            fill_missing_standard_output();
            const int next = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
            std::_Exit(is_dev_null(STDOUT_FILENO) && writable(STDOUT_FILENO) && next != STDOUT_FILENO ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Standard input closed as well: it stays closed.
    EXPECT_EXIT(
        {
            close(STDIN_FILENO);
            close(STDOUT_FILENO);
            fill_missing_standard_output();
            const bool input_closed = fcntl(STDIN_FILENO, F_GETFD) == -1;
            std::_Exit(is_dev_null(STDOUT_FILENO) && writable(STDOUT_FILENO) && input_closed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Open for reading only: left as it is, so the path lines fail.
    EXPECT_EXIT(
        {
            const int input = open(file.c_str(), O_RDONLY | O_CREAT, 0600);
            dup2(input, STDOUT_FILENO);
            fill_missing_standard_output();
            const bool read_only = (fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_RDONLY;
            std::_Exit(read_only && !is_dev_null(STDOUT_FILENO) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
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
