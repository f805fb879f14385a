#pragma once
// Running SQL: literal statement text with values bound as parameters, on a
// pooled connection or on a connection the caller already holds (inside a
// transaction). Every failure throws DbError with the cause text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.h"
#include "core/pool.h"
#include "core/record_form.h"
#include "core/sqlite.h"

namespace orvane {

// Runs a statement that returns no rows; gives the number of changed rows.
template <class... P>
int64_t execute(Connection& c, std::string_view sql, const P&... params) {
    Statement s = c.prepare(sql);
    s.bind_all(params...);
    s.run();
    return c.changes();
}

// Runs an INSERT; gives the new row's id.
template <class... P>
int64_t insert(Connection& c, std::string_view sql, const P&... params) {
    Statement s = c.prepare(sql);
    s.bind_all(params...);
    s.run();
    return c.last_insert_rowid();
}

// Every row as a record, in the order of the query; a row that fails to read
// fails the whole fetch.
template <class R, class... P>
std::vector<R> fetch_all(Connection& c, std::string_view sql, const P&... params) {
    Statement s = c.prepare(sql);
    s.bind_all(params...);
    std::vector<R> out;
    if (!s.step()) return out;
    RowReader<R> reader(s);
    do out.push_back(reader.read());
    while (s.step());
    return out;
}

// Every row written straight into a JSON array of records (the list reply),
// without keeping the records.
template <class R, class... P>
std::string fetch_all_json(Connection& c, std::string_view sql, const P&... params) {
    Statement s = c.prepare(sql);
    s.bind_all(params...);
    JsonWriter w;
    w.put('[');
    if (s.step()) {
        RowReader<R> reader(s);
        R r{};
        bool first = true;
        do {
            reader.read(r);
            if (!first) w.put(',');
            first = false;
            write_record(w, r);
        } while (s.step());
    }
    w.put(']');
    return w.take();
}

// The first row as a record, or none.
template <class R, class... P>
std::optional<R> fetch_optional(Connection& c, std::string_view sql, const P&... params) {
    Statement s = c.prepare(sql);
    s.bind_all(params...);
    if (!s.step()) return std::nullopt;
    return RowReader<R>(s).read();
}

// The first row as a record; no row throws DbError(kNoRowsCause).
template <class R, class... P>
R fetch_one(Connection& c, std::string_view sql, const P&... params) {
    auto r = fetch_optional<R>(c, sql, params...);
    if (!r) throw DbError(kNoRowsCause);
    return std::move(*r);
}

// The first column of the first row as an integer; none when there is no row
// or the value is NULL.
template <class... P>
std::optional<int64_t> fetch_integer(Connection& c, std::string_view sql, const P&... params) {
    Statement s = c.prepare(sql);
    s.bind_all(params...);
    if (!s.step() || sqlite3_column_type(s.handle(), 0) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(s.handle(), 0);
}

// The same, each on a connection of its own from the pool; the two writing
// forms hold the process's write lock for their one statement.
template <class... P>
int64_t execute(Pool& pool, std::string_view sql, const P&... params) {
    auto c = pool.acquire_for_writing();
    return execute(*c, sql, params...);
}
template <class... P>
int64_t insert(Pool& pool, std::string_view sql, const P&... params) {
    auto c = pool.acquire_for_writing();
    return insert(*c, sql, params...);
}
template <class R, class... P>
std::vector<R> fetch_all(Pool& pool, std::string_view sql, const P&... params) {
    auto c = pool.acquire();
    return fetch_all<R>(*c, sql, params...);
}
template <class R, class... P>
std::string fetch_all_json(Pool& pool, std::string_view sql, const P&... params) {
    auto c = pool.acquire();
    return fetch_all_json<R>(*c, sql, params...);
}
template <class R, class... P>
std::optional<R> fetch_optional(Pool& pool, std::string_view sql, const P&... params) {
    auto c = pool.acquire();
    return fetch_optional<R>(*c, sql, params...);
}
template <class R, class... P>
R fetch_one(Pool& pool, std::string_view sql, const P&... params) {
    auto c = pool.acquire();
    return fetch_one<R>(*c, sql, params...);
}
template <class... P>
std::optional<int64_t> fetch_integer(Pool& pool, std::string_view sql, const P&... params) {
    auto c = pool.acquire();
    return fetch_integer(*c, sql, params...);
}

}  // namespace orvane
