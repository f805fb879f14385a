#pragma once
// A real Orvane core on a fresh SQLite file in a temporary folder, with every
// command registered, for tests that go through the dispatcher.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/pool.h"
#include "core/registry.h"

namespace orvane::testing {

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class TestApp {
public:
    // Starts the core on <temp>/data with `threads` command workers; runs
    // init_db unless told not to.
    explicit TestApp(bool run_init_db = true, PoolOptions pool_options = {}, size_t threads = 4);

    // One call through the dispatcher, waited for.
    Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object());
    Reply call_text(const std::string& name, const std::string& args_json);
    // A call that must succeed: its reply parsed. Fails the test otherwise.
    nlohmann::json ok(const std::string& name, const nlohmann::json& args = nlohmann::json::object());
    // A call that must fail: its error text. Fails the test otherwise.
    std::string error(const std::string& name, const nlohmann::json& args = nlohmann::json::object());

    // Runs SQL text directly on the database (fixtures, fault injection).
    void sql(const std::string& script);
    // The first column of the first row of a query, as text ("" for none/NULL).
    std::string sql_value(const std::string& query);
    long long count(const std::string& table);

    const AppState& state() const { return *state_; }
    const std::filesystem::path& dir() const { return temp_.path(); }

private:
    TempDir temp_;
    CommandRegistry registry_;
    std::shared_ptr<AppState> state_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

// A lock on a database file held by a connection of its own, as another
// process would hold it: "BEGIN IMMEDIATE" (a writer at work: others may
// still read) or "BEGIN EXCLUSIVE" (a writer committing: nobody may read).
// Released when it goes out of scope.
class ForeignLock {
public:
    ForeignLock(const std::string& file, const char* begin);
    ~ForeignLock();
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// A busy timeout short enough for tests that meet a held lock.
PoolOptions short_busy_timeout();

}  // namespace orvane::testing
