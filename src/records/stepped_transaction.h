#pragma once
// A write transaction whose failure text names the step in progress.
#include <string>
#include <utility>

#include "core/failure.h"
#include "core/pool.h"
#include "core/transaction.h"

namespace orvane {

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
