/*
 * Implements the test helpers: a uniquely named temporary folder, and a TestApp that wires a
 * command registry, an AppState with a connection pool, and a dispatcher over a database in that
 * folder. It also gives direct SQL access through the pool, and a separate raw SQLite connection
 * that holds a lock.
 */
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "core/query.h"
#include "core/startup.h"
#include "main/commands.h"

namespace orvane::testing {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so the loop draws new random
    // names until it makes a new folder.
    for (;;) {
        path_ = base / ("orvane-test-" + std::to_string(rd()) + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
}

// The order matters: commands are registered and the folders exist before the pool opens the
// database, and the dispatcher is built from the finished state and registry.
TestApp::TestApp(bool run_init_db, PoolOptions pool_options, size_t threads) {
    register_all_commands(registry_);
    auto paths = data_paths_under((temp_.path() / "data").string());
    std::filesystem::create_directories(paths.app_folder);
    std::filesystem::create_directories(paths.storage_path);
    state_ = std::make_shared<AppState>(AppState{paths.db_path, paths.storage_path, Pool::open(paths.db_path, pool_options)});
    dispatcher_ = std::make_unique<Dispatcher>(state_, registry_, threads);
    if (run_init_db) {
        Reply r = dispatcher_->call("init_db", "{}");
        // A failing init_db aborts construction, carrying the dispatcher's error body.
        if (!r.ok) throw std::runtime_error("init_db failed: " + r.body);
    }
}

Reply TestApp::call(const std::string& name, const nlohmann::json& args) { return dispatcher_->call(name, args.dump()); }

Reply TestApp::call_text(const std::string& name, const std::string& args_json) {
    return dispatcher_->call(name, args_json);
}

nlohmann::json TestApp::ok(const std::string& name, const nlohmann::json& args) {
    Reply r = call(name, args);
    EXPECT_TRUE(r.ok) << name << " failed: " << r.body;
    // After recording the failure, returns JSON null instead of parsing an error body.
    if (!r.ok) return nullptr;
    return nlohmann::json::parse(r.body);
}

std::string TestApp::error(const std::string& name, const nlohmann::json& args) {
    Reply r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " succeeded: " << r.body;
    // An unexpected success yields an empty string, so the caller's own comparison also fails.
    return r.ok ? std::string() : r.body;
}

void TestApp::sql(const std::string& script) {
    auto c = state_->pool->acquire();
    c->execute_script(script.c_str());
}

std::string TestApp::sql_value(const std::string& query) {
    auto c = state_->pool->acquire();
    Statement s = c->prepare(query);
    // No row and a NULL first column both give "", so callers cannot tell either apart from an
    // empty text value.
    if (!s.step() || sqlite3_column_type(s.handle(), 0) == SQLITE_NULL) return "";
    return reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), 0));
}

long long TestApp::count(const std::string& table) {
    // The table name is pasted into the query as it is.
    return std::stoll(sql_value("SELECT COUNT(*) FROM " + table));
}

ForeignLock::ForeignLock(const std::string& file, const char* begin) {
    // If opening fails, held_ stays false and held() reports that.
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) return;
    held_ = sqlite3_exec(db_, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
}

ForeignLock::~ForeignLock() {
    // Rolls back only a transaction that began, releasing the lock before the connection closes.
    if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

PoolOptions short_busy_timeout() {
    PoolOptions options;
    options.connection.busy_timeout = std::chrono::milliseconds(200);
    return options;
}

}  // namespace orvane::testing
