#pragma once
// The database pool: at most `max_connections` connections on one file,
// handed out whole to one caller at a time.
//
// - The first connection is opened by `open` (so a bad file is found at start).
// - Waiters are served strictly in order of arrival; one that waits longer
//   than `acquire_timeout` fails with DbError(kPoolTimeoutCause).
// - An idle connection is pinged before it is lent again; one that fails the
//   ping, or has been idle past `idle_timeout`, or is older than
//   `max_lifetime`, is closed instead of lent.
// - An upkeep thread closes such connections every `upkeep_interval`.
// - Writes go through `acquire_for_writing`: the process's own writers take
//   turns on one write lock per database file, in order of arrival, so they
//   never meet inside SQLite's locking (where a loser only gets "database is
//   locked" once the busy timeout runs out) and none is overtaken until its
//   wait times out. The busy timeout then only ever waits for another
//   process. Readers never take the write lock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite.h"
#include "core/turn_lock.h"

namespace orvane {

struct PoolOptions {
    size_t max_connections = 5;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds idle_timeout{600'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    std::chrono::milliseconds upkeep_interval{600'000};
    ConnectionOptions connection{};
};

class Pool : public std::enable_shared_from_this<Pool> {
public:
    // A connection on loan; it goes back to the pool when the lease ends.
    class Lease {
    public:
        Lease(Lease&& other) noexcept : pool_(other.pool_), conn_(std::move(other.conn_)) { other.pool_ = nullptr; }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_.get(); }
        // Closes the connection instead of returning it (it is in a bad state).
        void discard() { conn_.reset(); }

    private:
        friend class Pool;
        Lease(Pool* pool, std::unique_ptr<Connection> conn) : pool_(pool), conn_(std::move(conn)) {}
        Pool* pool_;
        std::unique_ptr<Connection> conn_;
    };

    // Opens the pool and its first connection. Throws DbError.
    static std::shared_ptr<Pool> open(std::string file, PoolOptions options = {});
    ~Pool();

    Lease acquire();

    // A connection with this process's write lock on the file held until the
    // lease ends (the connection goes back first, then the lock). Writers get
    // the lock in order of arrival. Waits at most `acquire_timeout` for the
    // lock, then throws DbError(kPoolTimeoutCause), as it does for the
    // connection. Not reentrant: a thread already holding a write lease must
    // not ask again.
    struct WriteLease {
        std::unique_lock<TurnLock> lock;
        Lease lease;
        Connection& operator*() const { return *lease; }
        Connection* operator->() const { return lease.operator->(); }
    };
    WriteLease acquire_for_writing();
    // Writers of this process waiting for the write lock on the file.
    size_t waiting_writers() const { return write_lock_->waiting(); }
    // Closes idle connections past their idle timeout or lifetime.
    void upkeep();
    // Closes every idle connection (those on loan stay open).
    void close_idle();

    size_t open_connections() const;
    size_t idle_connections() const;
    const std::string& file() const { return file_; }

private:
    Pool(std::string file, PoolOptions options);
    void give_back(std::unique_ptr<Connection> conn);
    bool expired(const Connection& c, std::chrono::steady_clock::time_point now) const;
    void upkeep_loop();

    std::string file_;
    PoolOptions options_;
    std::shared_ptr<TurnLock> write_lock_;  // shared by every pool of this process on the file
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t open_ = 0;
    std::deque<uint64_t> queue_;  // tickets of waiting callers, oldest first
    uint64_t next_ticket_ = 0;
    bool stopping_ = false;
    std::condition_variable upkeep_wake_;
    std::thread upkeep_thread_;
};

}  // namespace orvane
