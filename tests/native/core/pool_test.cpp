// The database pool: limits, time-out, fairness, upkeep, connection settings.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/pool.h"
#include "core/query.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;
using namespace std::chrono_literals;

// Two connections and a 300 ms wait, so the limit and time-out tests fail fast.
static PoolOptions quick_pool() {
    PoolOptions o;
    o.max_connections = 2;
    o.acquire_timeout = 300ms;
    return o;
}

TEST(Pool, OpensTheFileAtOnceAndAppliesSettingsToEveryConnection) {
    ot::TempDir dir;
    auto file = (dir.path() / "new.db").string();
    PoolOptions o;
    o.max_connections = 5;
    // One connection is opened at once, so the file exists before any acquire.
    auto pool = Pool::open(file, o);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(pool->open_connections(), 1u);

    std::vector<Pool::Lease> leases;
    // All five are leased together, so each check runs on a separate connection.
    for (int i = 0; i < 5; ++i) leases.push_back(pool->acquire());
    for (auto& l : leases) {
        EXPECT_EQ(fetch_integer(*l, "PRAGMA foreign_keys"), 1);
        EXPECT_EQ(fetch_integer(*l, "PRAGMA busy_timeout"), 5000);
        EXPECT_EQ(fetch_integer(*l, "PRAGMA trusted_schema"), 0);
        int defensive = -1;
        // Passing -1 only reads the current setting into defensive without changing it.
        sqlite3_db_config(l->handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        EXPECT_EQ(defensive, 1);
    }
    auto c = leases.front()->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(c.step());
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(c.handle(), 0)), "delete");
}

TEST(Pool, TimesOutWithItsCause) {
    ot::TempDir dir;
    auto pool = Pool::open((dir.path() / "t.db").string(), quick_pool());
    // Both connections are held, so the third acquire must wait the full 300 ms, then throw
    // without opening a third connection.
    auto a = pool->acquire();
    auto b = pool->acquire();
    auto start = std::chrono::steady_clock::now();
    try {
        pool->acquire();
        FAIL() << "a third connection was lent";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "pool timed out while waiting for an open connection");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(pool->open_connections(), 2u);
}

TEST(Pool, ServesWaitersInOrderOfArrival) {
    ot::TempDir dir;
    PoolOptions o = quick_pool();
    o.max_connections = 1;
    o.acquire_timeout = 10s;
    auto pool = Pool::open((dir.path() / "f.db").string(), o);
    // The single connection is held while five waiters queue, 50 ms apart. Releasing it lets each
    // waiter in turn take it and give it back at the end of its thread.
    auto held = std::make_unique<Pool::Lease>(pool->acquire());

    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            auto lease = pool->acquire();
            std::lock_guard lock(m);
            order.push_back(i);
        });
        // Let each waiter join the queue before the next one arrives.
        std::this_thread::sleep_for(50ms);
    }
    held.reset();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A writer that lets go and at once asks again goes behind the writer already
// waiting instead of overtaking it (repeated under load, overtaking left one
// waiting writer to time out while the others went ahead).
TEST(Pool, WritersTakeTheWriteLockInOrderOfArrival) {
    ot::TempDir dir;
    PoolOptions o = quick_pool();
    o.acquire_timeout = 10s;
    auto pool = Pool::open((dir.path() / "w.db").string(), o);
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](const char* who) {
        std::lock_guard lock(m);
        order.emplace_back(who);
    };

    std::vector<std::string> expected;
    for (int round = 0; round < 5; ++round) {
        // Each round, the main thread releases its write lease and asks again at once, while a
        // waiter is already queued.
        auto held = std::make_unique<Pool::WriteLease>(pool->acquire_for_writing());
        std::thread waiter([&] {
            auto lease = pool->acquire_for_writing();
            note("waiter");
        });
        while (pool->waiting_writers() == 0) std::this_thread::yield();
        held.reset();
        {
            auto again = pool->acquire_for_writing();
            note("again");
        }
        waiter.join();
        expected.insert(expected.end(), {"waiter", "again"});
    }
    EXPECT_EQ(order, expected);
}

// The write lock is the file's, shared by every pool on it: a writer of one
// pool that gives up waiting leaves the queue, and the writer behind it
// still gets its turn.
TEST(Pool, AWriterThatGivesUpLeavesTheQueue) {
    ot::TempDir dir;
    const auto file = (dir.path() / "w.db").string();
    PoolOptions patient = quick_pool();
    patient.acquire_timeout = 10s;
    auto a = Pool::open(file, patient);
    auto b = Pool::open(file, quick_pool());

    // Both pools share one file, so b holding the write lock also blocks a's writers.
    auto held = std::make_unique<Pool::WriteLease>(b->acquire_for_writing());
    try {
        b->acquire_for_writing();
        FAIL() << "a second writer got the write lock";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "pool timed out while waiting for an open connection");
    }
    // b's writer that timed out has left the queue, which a sees as empty.
    EXPECT_EQ(a->waiting_writers(), 0u);

    std::thread waiter([&] { a->acquire_for_writing(); });
    while (a->waiting_writers() == 0) std::this_thread::yield();
    try {
        b->acquire_for_writing();
        FAIL() << "a writer got the held write lock";
    } catch (const DbError&) {
    }
    // b's failed attempt left the queue again, so only a's patient waiter is counted.
    EXPECT_EQ(a->waiting_writers(), 1u);
    // Releasing b's lock lets a's waiter through; once it has finished, the queue is empty and b
    // can write.
    held.reset();
    waiter.join();
    EXPECT_EQ(b->waiting_writers(), 0u);
    EXPECT_NO_THROW(b->acquire_for_writing());
}

TEST(Pool, UpkeepClosesIdleAndOldConnections) {
    ot::TempDir dir;
    PoolOptions o = quick_pool();
    o.idle_timeout = 50ms;
    // The 10-hour interval keeps background upkeep out of the test, so it runs only by hand.
    o.upkeep_interval = 10h;  // run by hand below
    auto pool = Pool::open((dir.path() / "u.db").string(), o);
    {
        auto a = pool->acquire();
        auto b = pool->acquire();
    }
    EXPECT_EQ(pool->idle_connections(), 2u);
    std::this_thread::sleep_for(100ms);
    pool->upkeep();
    // After the 100 ms sleep both idle connections are older than 50 ms, so upkeep closes every
    // one of them.
    EXPECT_EQ(pool->open_connections(), 0u);
    // A later acquire opens a fresh one.
    auto c = pool->acquire();
    EXPECT_EQ(fetch_integer(*c, "SELECT 41 + 1"), 42);
}

TEST(Pool, ATransactionLeftOpenIsNotLentAgain) {
    ot::TempDir dir;
    auto pool = Pool::open((dir.path() / "x.db").string(), quick_pool());
    {
        auto c = pool->acquire();
        // BEGIN leaves a transaction open when the lease goes back to the pool.
        c->execute_script("CREATE TABLE t (x); BEGIN; INSERT INTO t VALUES (1)");
    }
    auto c = pool->acquire();
    // The uncommitted insert is gone, and the connection handed out is in autocommit mode.
    EXPECT_EQ(fetch_integer(*c, "SELECT COUNT(*) FROM t"), 0);
    EXPECT_NE(sqlite3_get_autocommit(c->handle()), 0);
}

TEST(Pool, StatementCacheReusesAndEvicts) {
    ot::TempDir dir;
    PoolOptions o = quick_pool();
    o.connection.statement_cache = 2;
    auto pool = Pool::open((dir.path() / "c.db").string(), o);
    auto c = pool->acquire();
    // Four distinct texts over three rounds in a two-entry cache force evictions and re-preparing;
    // the result round + i checks that each bound value is used.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(fetch_integer(*c, "SELECT ?1 + " + std::to_string(i), int64_t{round}), round + i);
    // The same text used twice at once gets a private statement.
    auto s1 = c->prepare("SELECT 1");
    // The first statement is still alive, so the second gets its own handle rather than the cached
    // one.
    auto s2 = c->prepare("SELECT 1");
    EXPECT_NE(s1.handle(), s2.handle());
}
