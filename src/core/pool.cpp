/*
 * Lends SQLite connections on one file from a mutex-guarded idle list and an open count, with a
 * ticket queue so that only the oldest waiter in acquire may take or open a connection. A lease
 * ends in give_back, which either keeps its connection for reuse or closes it. The upkeep thread
 * and close_idle shrink the idle list. Every change to idle_, open_ or queue_ is followed by a
 * notify on changed_ so that waiters check again. Connections are closed outside the mutex: they
 * are moved into a local unique_ptr that is destroyed after the guard ends.
 */
#include "core/pool.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/failure.h"

namespace orvane {

using Clock = std::chrono::steady_clock;

namespace {

// The write lock of a database file, one per file for the whole process
// (files are told apart by their absolute path), kept while a pool uses it.
std::shared_ptr<TurnLock> write_lock_for(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<TurnLock>> locks;
    std::error_code ec;
    // weakly_canonical resolves "." and ".." and the links of the parts that exist, so "./a.db"
    // and the absolute path of the same file give one key; if resolving yields an empty path, the
    // text as given is the key.
    std::string key = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec).string();
    if (key.empty()) key = file;
    std::lock_guard guard(mutex);
    // Entries whose lock no pool holds any more are swept on every call, so the map only holds
    // files in use.
    for (auto it = locks.begin(); it != locks.end();) it = it->second.expired() ? locks.erase(it) : std::next(it);
    // For a new key, operator[] inserts an empty weak_ptr whose lock() gives null. Only weak
    // pointers are stored, so the TurnLock dies with the last pool on that file.
    std::shared_ptr<TurnLock> lock = locks[key].lock();
    if (!lock) {
        lock = std::make_shared<TurnLock>();
        locks[key] = lock;
    }
    return lock;
}

}  // namespace

// Members are initialised in declaration order, and file_ is declared before write_lock_, so file_
// is already set when it is read here.
Pool::Pool(std::string file, PoolOptions options)
    : file_(std::move(file)), options_(options), write_lock_(write_lock_for(file_)) {}

std::shared_ptr<Pool> Pool::open(std::string file, PoolOptions options) {
    // Plain new, because make_shared cannot reach the private constructor.
    std::shared_ptr<Pool> pool(new Pool(std::move(file), options));
    // If this first open throws, the pool is destroyed before any thread starts, and the
    // destructor skips the join.
    pool->idle_.push_back(std::make_unique<Connection>(pool->file_, pool->options_.connection));
    pool->open_ = 1;
    // The raw pointer stays valid because the destructor joins this thread before any member is
    // destroyed.
    pool->upkeep_thread_ = std::thread([p = pool.get()] { p->upkeep_loop(); });
    return pool;
}

Pool::~Pool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that upkeep_loop cannot miss it between checking its predicate
        // and starting to wait.
        stopping_ = true;
    }
    upkeep_wake_.notify_all();
    if (upkeep_thread_.joinable()) upkeep_thread_.join();
}

bool Pool::expired(const Connection& c, Clock::time_point now) const {
    // Either limit is enough. With the defaults, a connection used 5 minutes ago but opened 31
    // minutes ago expires (1,860,000 ms is at least max_lifetime).
    return now - c.last_used >= options_.idle_timeout || now - c.opened_at() >= options_.max_lifetime;
}

Pool::Lease Pool::acquire() {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = next_ticket_++;
    queue_.push_back(ticket);
    const auto deadline = Clock::now() + options_.acquire_timeout;

    for (;;) {
        // Only the oldest waiter may take a connection: first come, first served.
        if (queue_.front() == ticket) {
            // Takes from the back, so the most recently returned connection is lent first.
            while (!idle_.empty()) {
                std::unique_ptr<Connection> c = std::move(idle_.back());
                idle_.pop_back();
                if (expired(*c, Clock::now()) || !c->ping()) {
                    --open_;
                    // Other threads may change idle_ while the mutex is released; the loop reads
                    // idle_ afresh once it is locked again.
                    lock.unlock();
                    c.reset();  // close outside the lock
                    lock.lock();
                    continue;
                }
                // Leaving the queue and notifying lets the next waiter find itself at the head.
                queue_.pop_front();
                changed_.notify_all();
                return Lease(this, std::move(c));
            }
            if (open_ < options_.max_connections) {
                // The slot is counted before unlocking, so concurrent waiters can never open more
                // than max_connections while the slow open runs.
                ++open_;
                queue_.pop_front();
                changed_.notify_all();
                lock.unlock();
                try {
                    return Lease(this, std::make_unique<Connection>(file_, options_.connection));
                } catch (...) {
                    lock.lock();
                    --open_;
                    changed_.notify_all();
                    throw;
                }
            }
        }
        // A wake before the deadline only loops back to check the head again.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
            // Taken off the queue; the next waiter may now be at its head.
            queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
            changed_.notify_all();
            throw DbError(kPoolTimeoutCause);
        }
    }
}

Pool::WriteLease Pool::acquire_for_writing() {
    std::unique_lock lock(*write_lock_, std::defer_lock);
    // The lock wait and the later connection wait each get up to acquire_timeout, so the two
    // together can take twice that. If acquire throws, the unique_lock is destroyed and the write
    // lock is released.
    if (!lock.try_lock_for(options_.acquire_timeout)) throw DbError(kPoolTimeoutCause);
    return WriteLease{std::move(lock), acquire()};
}

Pool::Lease::~Lease() {
    // pool_ is null in a moved-from lease. conn_ is null after discard, and give_back counts that
    // as a close.
    if (pool_) pool_->give_back(std::move(conn_));
}

void Pool::give_back(std::unique_ptr<Connection> conn) {
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard lock(mutex_);
        if (!conn) {
            --open_;  // discarded
        } else if (!sqlite3_get_autocommit(conn->handle())) {
            // A transaction left open would hold its locks for the next user.
            --open_;
            // closing is destroyed after the guard, so the close runs without the mutex.
            closing = std::move(conn);
        } else {
            // The idle timeout counts from this return.
            conn->last_used = Clock::now();
            idle_.push_back(std::move(conn));
        }
    }
    // This also runs after a discard or a close, because the lower open_ lets a waiter open a new
    // connection.
    changed_.notify_all();
}

void Pool::upkeep() {
    std::vector<std::unique_ptr<Connection>> closing;
    {
        std::lock_guard lock(mutex_);
        // One timestamp is used for the whole sweep.
        auto now = Clock::now();
        for (auto it = idle_.begin(); it != idle_.end();) {
            if (expired(**it, now)) {
                closing.push_back(std::move(*it));
                it = idle_.erase(it);
                --open_;
            } else {
                ++it;
            }
        }
    }
    if (!closing.empty()) changed_.notify_all();
}

void Pool::close_idle() {
    std::vector<std::unique_ptr<Connection>> closing;
    {
        std::lock_guard lock(mutex_);
        open_ -= idle_.size();
        closing = std::move(idle_);
        // A moved-from vector is valid but in no specified state; clear makes it empty.
        idle_.clear();
    }
    if (!closing.empty()) changed_.notify_all();
}

void Pool::upkeep_loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The predicate makes the wait end early only for stopping_.
        upkeep_wake_.wait_for(lock, options_.upkeep_interval, [&] { return stopping_; });
        if (stopping_) break;
        // upkeep takes mutex_ itself, and std::mutex is not recursive, so the mutex is released
        // first.
        lock.unlock();
        upkeep();
        lock.lock();
    }
}

size_t Pool::open_connections() const {
    std::lock_guard lock(mutex_);
    // The count includes connections on loan and those being opened.
    return open_;
}

size_t Pool::idle_connections() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

}  // namespace orvane
