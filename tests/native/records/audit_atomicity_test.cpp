// Each audited write and its audit rows land together: a failed audit insert
// is dropped alone, a process killed between the change and its audit rows
// leaves neither, and concurrent updates each audit the row they replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/dispatcher.h"
#include "core/pool.h"
#include "core/registry.h"
#include "record_fixtures.h"
#include "records/commands.h"

namespace orvane::testing {
namespace {

// The trigger refuses every CREATE, REVOKE and ARCHIVE row and any row for the title or name
// fields. All six commands still reply success, and their changes stay in the tables.
TEST(RecordAuditRows, AFailedAuditInsertIsDroppedAndTheChangeStands) {
    TestApp app;
    int64_t event = app.ok("add_event", {{"event", event_record("T")}, {"operator", "S"}});
    int64_t asset = app.ok("add_asset", {{"asset", asset_record("N")}, {"operator", "S"}});
    // The trigger is created after history is cleared, so only rows from the calls below are
    // counted.
    app.sql("DELETE FROM history;"
            "CREATE TRIGGER refuse_some_audit_rows BEFORE INSERT ON history "
            "WHEN NEW.action IN ('CREATE', 'REVOKE', 'ARCHIVE') OR NEW.field IN ('title', 'name') "
            "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");

    int64_t added_event = app.ok("add_event", {{"event", event_record("new")}, {"operator", "S"}});
    int64_t added_asset = app.ok("add_asset", {{"asset", asset_record("new")}, {"operator", "S"}});
    json sent_event = event_record("T2");
    sent_event["id"] = event;
    sent_event["status"] = "completed";
    json sent_asset = asset_record("N2");
    sent_asset["id"] = asset;
    sent_asset["notes"] = "n";
    EXPECT_EQ(app.call("update_event", {{"event", sent_event}, {"operator", "S"}}).body, "null");
    EXPECT_EQ(app.call("update_asset", {{"asset", sent_asset}, {"operator", "S"}}).body, "null");
    EXPECT_EQ(app.call("revoke_event", {{"id", added_event}, {"operator", "S"}}).body, "null");
    EXPECT_EQ(app.call("archive_asset", {{"id", added_asset}, {"operator", "S"}}).body, "null");

    // The new event shows '已撤销' although its REVOKE row was refused, and its refused CREATE row
    // did not undo the add.
    EXPECT_EQ(app.sql_value("SELECT group_concat(title || ':' || status) FROM events"), "T2:completed,new:已撤销");
    EXPECT_EQ(app.sql_value("SELECT group_concat(name || ':' || notes || ':' || status) FROM assets"),
              "N2:n:active");  // the archived asset has no notes
    EXPECT_EQ(app.sql_value("SELECT status FROM assets WHERE id = " + std::to_string(added_asset)), "已失效");
    // The title and name rows were refused, so only the status and notes rows remain, 2 in all.
    EXPECT_EQ(update_rows(app), json::parse(R"([["status","pending","completed"],["notes",null,"n"]])"));
    EXPECT_EQ(app.count("history"), 2);
}

// Runs one command in a forked child whose only connection ends the process
// at the first audit insert, i.e. after the change and before its audit row.
// Returns the child's exit status (0: it died there as planned).
int run_and_die_at_audit(const TestApp& app, const std::string& command, const json& args) {
    pid_t pid = fork();
    // The child opens its own pool with one connection. This makes the connection that gets
    // die_now the one the command must use.
    if (pid == 0) {
        PoolOptions options;
        options.max_connections = 1;
        auto pool = Pool::open(app.state().db_path, options);
        {
            auto c = pool->acquire();
            // die_now calls _exit(0), which ends the process at once without unwinding. No commit,
            // rollback or destructor runs after the trigger fires. It is flagged innocuous so
            // SQLite will call it from inside a trigger.
            sqlite3_create_function(
                c->handle(), "die_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                [](sqlite3_context*, int, sqlite3_value**) { _exit(0); }, nullptr, nullptr);
        }
        // The state reuses the test's database and storage paths but holds the child's own pool.
        AppState state{app.state().db_path, app.state().storage_path, pool};
        CommandRegistry registry;
        register_record_commands(registry);
        Reply reply = run_command(*registry.find(command), state, command, args.dump());
        // Exit codes 3 or 4 mean the command finished, with success or error, without ever
        // reaching a history insert.
        _exit(reply.ok ? 3 : 4);
    }
    // The parent polls every 10 ms for up to 60 s. A stuck child is killed and reported as -1, and
    // a child ended by a signal is reported as -2.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// For each audited command, a fresh database holds event 1 and asset 1, and a trigger ends the
// process on any history insert. Afterwards id, title or name, status and updated_at must match
// the earlier snapshot and history must be empty. This shows the change made before the audit
// insert was never committed.
TEST(RecordAuditRows, AProcessEndedBeforeTheAuditRowLeavesNoChange) {
    json event1 = event_record("changed");
    event1["id"] = 1;
    json asset1 = asset_record("changed");
    asset1["id"] = 1;
    struct Case {
        const char* command;
        json args;
    } cases[] = {
        {"add_event", {{"event", event_record("new")}, {"operator", "S"}}},
        {"update_event", {{"event", event1}, {"operator", "S"}}},
        {"revoke_event", {{"id", 1}, {"operator", "S"}}},
        {"add_asset", {{"asset", asset_record("new")}, {"operator", "S"}}},
        {"update_asset", {{"asset", asset1}, {"operator", "S"}}},
        {"archive_asset", {{"id", 1}, {"operator", "S"}}},
    };
    for (const auto& c : cases) {
        // A new TestApp per case gives each command its own rows and trigger.
        TestApp app;
        app.sql("INSERT INTO events (id, title, event_type, status, event_time) VALUES (1, 'E', 't', 'pending', 'x');"
                "INSERT INTO assets (id, name, asset_type, status) VALUES (1, 'A', 't', 'active');"
                "CREATE TRIGGER end_process_at_audit BEFORE INSERT ON history BEGIN SELECT die_now(); END");
        const std::string before = app.sql_value(
            "SELECT json_array((SELECT json_group_array(json_array(id, title, status, updated_at)) FROM events),"
            "(SELECT json_group_array(json_array(id, name, status, updated_at)) FROM assets))");

        // ASSERT stops here, so the checks below only run when the child died at the audit insert.
        ASSERT_EQ(run_and_die_at_audit(app, c.command, c.args), 0) << c.command;

        EXPECT_EQ(app.sql_value(
                      "SELECT json_array((SELECT json_group_array(json_array(id, title, status, updated_at)) FROM "
                      "events), (SELECT json_group_array(json_array(id, name, status, updated_at)) FROM assets))"),
                  before)
            << c.command;
        EXPECT_EQ(app.count("history"), 0) << c.command;
    }
}

// Without one transaction around read, update and audit, two updates could
// read the same stored title and both audit it as their old value.
TEST(RecordAuditRows, ConcurrentUpdatesEachAuditTheRowTheyReplaced) {
    // Six threads each send eight updates with distinct titles to the same event, so 48 title rows
    // are expected.
    TestApp app;
    int64_t id = app.ok("add_event", {{"event", event_record("t0")}, {"operator", "S"}});
    constexpr int kThreads = 6, kUpdates = 8;
    std::vector<std::thread> threads;
    // Each thread writes only its own string, and the results are read after join.
    std::vector<std::string> failures(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kUpdates; ++i) {
                json e = event_record("t" + std::to_string(t) + "-" + std::to_string(i));
                e["id"] = id;
                Reply r = app.call("update_event", {{"event", e}, {"operator", "S"}});
                // The failing reply body is kept, so an error shows what went wrong.
                if (!r.ok) failures[t] += r.body + "\n";
            }
        });
    for (auto& th : threads) th.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");

    json rows = update_rows(app);
    // 6 × 8 = 48 rows, one per update, since every update changes the title.
    ASSERT_EQ(rows.size(), size_t{kThreads * kUpdates});
    std::string previous = "t0";
    // Walking the rows in the order update_rows returns them, each old title must equal the new
    // title of the row before, starting from "t0". Two updates that read the same stored title
    // would break this chain.
    for (const auto& row : rows) {
        EXPECT_EQ(row[0], "title");
        EXPECT_EQ(row[1], previous);
        previous = row[2];
    }
    // The last new value must be the title that is finally stored.
    EXPECT_EQ(app.sql_value("SELECT title FROM events"), previous);
}

}  // namespace
}  // namespace orvane::testing
