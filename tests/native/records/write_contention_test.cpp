// Many writers in one process: the process's own writes take turns on its
// write lock, so none of them ever fails for lock contention.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/record_fixtures.h"

namespace orvane::testing {
namespace {

// 64 threads, each sending 40 writes of four kinds (single statements and
// transactions with audit rows) through the dispatcher. A busy timeout of
// 200 ms would be outrun at once if the pooled connections met inside
// SQLite's own locking; no write may fail.
TEST(WriteContention, WritesFromManyThreadsAllSucceed) {
    constexpr int kThreads = 64;
    constexpr int kWritesEach = 40;
    // Built with short_busy_timeout(), so a write that had to wait inside SQLite's own locking
    // would give up quickly and count as a failure. The third argument is kThreads, the same
    // number as there are writer threads.
    TestApp app(true, short_busy_timeout(), kThreads);
    // The organisation is created before any thread starts so that every relationship write can
    // name an existing company_id. An unknown id would fail on the foreign key, as a later test in
    // the relationships file shows.
    const int64_t company = app.ok("add_company", {{"company", {{"name", "Busy"}}}}).get<int64_t>();

    // Each thread updates these counters, so they are atomics. first_failure is a plain string, so
    // it is guarded by failure_mutex, and only the first failing body is kept for the message at
    // the end.
    std::atomic<int> tried = 0;
    std::atomic<int> failed = 0;
    std::string first_failure;
    std::mutex failure_mutex;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda captures t by value so each thread keeps its own index. Capturing it by
        // reference would race with the loop's ++t.
        writers.emplace_back([&, t] {
            for (int i = 0; i < kWritesEach; ++i) {
                // The tag makes each title and name unique; for example, thread 3, write 7 gives
                // "3-7".
                const std::string tag = std::to_string(t) + "-" + std::to_string(i);
                Reply r;
                // i % 4 cycles through the four kinds, so each thread's 40 writes are 10 of each
                // kind.
                switch (i % 4) {
                    case 0:
                        r = app.call("add_event", {{"event", event_record("e" + tag)}, {"operator", "Op"}});
                        break;
                    case 1:
                        r = app.call("add_asset", {{"asset", asset_record("a" + tag)}, {"operator", "Op"}});
                        break;
                    case 2:
                        r = app.call("add_reminder", {{"reminder",
                                                       {{"reminder_date", "2030-01-01"},
                                                        {"days_before", 30},
                                                        {"enabled", true},
                                                        {"is_triggered", false}}}});
                        break;
                    default:
                        // Writes of this kind have i in {3, 7, …, 39}, so every (t, i) pair is
                        // distinct. No two links are identical, and none is answered with an
                        // already stored row.
                        r = app.call("add_entity_relationship", {{"rel",
                                                                  {{"source_type", "event"},
                                                                   {"source_id", t},
                                                                   {"target_type", "asset"},
                                                                   {"target_id", i},
                                                                   {"relation_label", "uses"},
                                                                   {"relation_direction", "forward"},
                                                                   {"is_auto", false},
                                                                   {"company_id", company}}}});
                        break;
                }
                // This counts every call, whether it succeeded or not.
                ++tried;
                if (!r.ok) {
                    ++failed;
                    std::lock_guard lock(failure_mutex);
                    if (first_failure.empty()) first_failure = r.body;
                }
            }
        });
    }
    // All threads are joined before the counters and the tables are read.
    for (auto& w : writers) w.join();

    std::cout << "[ figures  ] writes tried " << tried << ", failed " << failed << "\n";
    EXPECT_EQ(tried.load(), kThreads * kWritesEach);
    EXPECT_EQ(failed.load(), 0) << first_failure;
    // 64 × 40 / 4 = 640 rows are expected in each of the four tables.
    EXPECT_EQ(app.count("events"), kThreads * kWritesEach / 4);
    EXPECT_EQ(app.count("assets"), kThreads * kWritesEach / 4);
    EXPECT_EQ(app.count("reminders"), kThreads * kWritesEach / 4);
    EXPECT_EQ(app.count("entity_relationships"), kThreads * kWritesEach / 4);
    // Only event and asset adds are counted here: 2 × 640 = 1280 CREATE rows. Reminder and
    // relationship writes are not part of this check.
    EXPECT_EQ(
        app.sql_value("SELECT COUNT(*) FROM history WHERE action = 'CREATE' AND object_type IN ('event', 'asset')"),
        std::to_string(2 * kThreads * kWritesEach / 4));
}

}  // namespace
}  // namespace orvane::testing
