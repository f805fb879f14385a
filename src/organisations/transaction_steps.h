#pragma once
// A command whose steps share one write transaction (in_transaction) and
// whose failures carry the text of the step that failed.
#include <string>
#include <type_traits>

#include "core/failure.h"
#include "core/transaction.h"

namespace orvane {

// Runs `body(connection)` in one transaction. The body turns its own steps'
// failures into their texts (with_failure_text); a database failure outside
// them is given a step's text here: waiting for a connection or starting the
// transaction counts as `first_step`, committing as `last_step`. Either way
// nothing of the body stays.
template <class Body>
auto in_transaction_as_steps(Pool& pool, const char* first_step, const char* last_step, Body&& body)
    -> decltype(body(std::declval<Connection&>())) {
    bool body_done = false;
    try {
        return in_transaction(pool, [&](Connection& c) {
            if constexpr (std::is_void_v<decltype(body(c))>) {
                body(c);
                body_done = true;
            } else {
                auto result = body(c);
                body_done = true;
                return result;
            }
        });
    } catch (const DbError& e) {
        throw CommandFailure(std::string(body_done ? last_step : first_step) + e.what());
    }
}

}  // namespace orvane
