#pragma once
// The error values of the native core.
//
// A command fails with exactly one text. Database and lookup problems travel as
// `DbError` (the cause alone); a command step turns a cause into its own text
// with `with_failure_text`, giving a `CommandFailure`, which the dispatcher
// sends to the page as the call's one error reply.
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane {

// The cause of a failed database step, e.g.
// "error returned from database: (code: 19) UNIQUE constraint failed: companies.name".
class DbError : public std::runtime_error {
public:
    explicit DbError(std::string cause) : std::runtime_error(std::move(cause)) {}
};

// The whole error text of a failed command, as the page receives it.
class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(std::string text) : std::runtime_error(std::move(text)) {}
};

inline constexpr const char* kNoRowsCause = "no rows returned by a query that expected to return at least one row";
inline constexpr const char* kPoolTimeoutCause = "pool timed out while waiting for an open connection";

// Runs `step`; a DbError it throws becomes a CommandFailure with `prefix` before
// the cause ("Failed to add asset: " + cause). Anything else passes through.
template <class Step>
auto with_failure_text(const char* prefix, Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const DbError& e) {
        throw CommandFailure(std::string(prefix) + e.what());
    }
}

}  // namespace orvane
