#pragma once
// One connection, BEGIN IMMEDIATE ... COMMIT: for commands whose writes and
// audit rows must land together or not at all.
#include <utility>

#include "core/pool.h"

namespace orvane {

// Runs `body(connection)` inside a write transaction on one pooled
// connection and commits; when `body` throws, rolls back and rethrows.
// BEGIN IMMEDIATE takes the write lock first, so no concurrent writer can
// slip between the body's reads and writes.
template <class Body>
auto in_transaction(Pool& pool, Body&& body) -> decltype(body(std::declval<Connection&>())) {
    auto lease = pool.acquire();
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

}  // namespace orvane
