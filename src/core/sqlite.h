#pragma once
// A thin C++ face over one SQLite connection: prepared statements from a
// per-connection cache, parameter binding, stepping, and errors as DbError.
//
// A Connection is used by one thread at a time (the pool hands it out whole).
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/failure.h"

namespace orvane {

struct ConnectionOptions {
    std::chrono::milliseconds busy_timeout{5000};
    size_t statement_cache = 100;
};

// "error returned from database: (code: N) MESSAGE" with the extended code.
std::string database_cause(sqlite3* db, int rc);

class Connection;

// A prepared statement lent by a connection's cache. Going out of scope resets
// it and clears its bindings, so the cache can lend it again.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    void bind_null(int index);
    void bind(int index, int64_t value);
    void bind(int index, int value) { bind(index, static_cast<int64_t>(value)); }
    void bind(int index, std::string_view value);
    void bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
    void bind(int index, const char* value) { bind(index, std::string_view(value)); }
    void bind(int index, std::nullptr_t) { bind_null(index); }
    void bind(int index, const std::optional<int64_t>& value) { value ? bind(index, *value) : bind_null(index); }
    void bind(int index, const std::optional<std::string>& value) {
        value ? bind(index, std::string_view(*value)) : bind_null(index);
    }

    // Binds every value to ?1, ?2, ... in order.
    template <class... P>
    void bind_all(const P&... values) {
        int i = 0;
        (bind(++i, values), ...);
    }

    // Advances one row: true while a row is there, false when done.
    // Throws DbError on failure.
    bool step();
    // Steps to the end, ignoring rows.
    void run();

    // Index of the result column named exactly `name`, or -1.
    int column_index(std::string_view name) const;
    int column_count() const { return sqlite3_column_count(stmt_); }
    sqlite3_stmt* handle() const { return stmt_; }
    Connection& connection() const { return *conn_; }

private:
    friend class Connection;
    Statement(Connection* conn, sqlite3_stmt* stmt, bool cached) : conn_(conn), stmt_(stmt), cached_(cached) {}
    Connection* conn_;
    sqlite3_stmt* stmt_;
    bool cached_;
};

class Connection {
public:
    // Opens (creating when absent) the file read-write and applies the
    // connection settings: foreign keys on, busy timeout, defensive mode,
    // untrusted schema, extended result codes. Throws DbError.
    Connection(const std::string& file, const ConnectionOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A prepared statement for `sql`, from the cache when it holds one.
    Statement prepare(std::string_view sql);
    // Runs SQL text without parameters (may hold several statements).
    void execute_script(const char* sql);
    // True when a trivial query works.
    bool ping();

    int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
    int64_t changes() const { return sqlite3_changes64(db_); }
    sqlite3* handle() const { return db_; }
    DbError error(int rc) const { return DbError(database_cause(db_, rc)); }

    std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }
    std::chrono::steady_clock::time_point last_used{};

private:
    friend class Statement;
    void give_back(sqlite3_stmt* stmt);

    struct CacheEntry {
        std::string sql;
        sqlite3_stmt* stmt;
        bool lent;
    };
    sqlite3* db_ = nullptr;
    size_t cache_capacity_;
    std::list<CacheEntry> cache_;  // most recently used first
    std::unordered_map<std::string_view, std::list<CacheEntry>::iterator> cache_index_;
    std::chrono::steady_clock::time_point opened_at_;
};

}  // namespace orvane
