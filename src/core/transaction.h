#pragma once
// One connection, BEGIN IMMEDIATE ... COMMIT: for commands whose writes and
// audit rows must land together or not at all.
#include <string>
#include <utility>

#include "core/failure.h"
#include "core/pool.h"

namespace orvane {

// Runs `body(connection)` inside a write transaction on one pooled
// connection and commits; when `body` throws, rolls back and rethrows.
// The process's write lock (Pool::acquire_for_writing) is held from before
// BEGIN IMMEDIATE until after COMMIT or ROLLBACK, so the process's own
// writers take turns; BEGIN IMMEDIATE then takes SQLite's write lock first,
// so no other process can slip between the body's reads and writes.
// The body must not start another write of its own through the pool.
template <class Body>
auto in_transaction(Pool& pool, Body&& body) -> decltype(body(std::declval<Connection&>())) {
    auto writing = pool.acquire_for_writing();
    Pool::Lease& lease = writing.lease;
    Connection& c = *lease;
    c.execute_script("BEGIN IMMEDIATE");
    try {
        if constexpr (std::is_void_v<decltype(body(c))>) {
            body(c);
            c.execute_script("COMMIT");
        } else {
            auto result = body(c);
            c.execute_script("COMMIT");
            return result;
        }
    } catch (...) {
        if (!sqlite3_get_autocommit(c.handle())) {
            try {
                c.execute_script("ROLLBACK");
            } catch (...) {
                lease.discard();
            }
        }
        throw;
    }
}

// Runs `body(connection, step)` inside one write transaction (in_transaction:
// BEGIN IMMEDIATE ... COMMIT, rolled back on any throw). `step` starts as
// `first_step`; the body moves it to the failure prefix of each step as that
// step begins. A DbError from acquiring the connection, BEGIN, any statement
// or COMMIT is reported as the prefix of the step in progress followed by the
// cause; nothing of the body stays stored then.
template <class Body>
auto in_stepped_transaction(Pool& pool, const char* first_step, Body&& body) {
    const char* step = first_step;
    try {
        return in_transaction(pool, [&](Connection& c) { return body(c, step); });
    } catch (const DbError& e) {
        throw CommandFailure(std::string(step) + e.what());
    }
}

}  // namespace orvane
