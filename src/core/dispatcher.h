#pragma once
// The dispatcher: matches a command name among the registered commands and
// runs the command as a task of its own on the command runtime.
#include <functional>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/registry.h"
#include "core/thread_pool.h"

namespace orvane {

// The one reply of a call: on success `body` is the JSON value as text; on
// failure it is the error text itself (not JSON-quoted).
struct Reply {
    bool ok = false;
    std::string body;
};

using ReplyFn = std::function<void(Reply)>;

// "Command NAME not found"
std::string command_not_found_text(std::string_view name);

class Dispatcher {
public:
    // `threads` = 0 takes one worker per processor core (at least four).
    Dispatcher(std::shared_ptr<const AppState> state, const CommandRegistry& registry, size_t threads = 0);

    // Called on the caller's (UI) thread; never blocks. When `name` is one of
    // the registered commands, starts its task and returns true: `reply` is
    // then called exactly once, on a worker thread, also when the command
    // throws. Otherwise returns false and `reply` is never called.
    // `args_json` is the arguments object as JSON text ("" counts as {}).
    bool dispatch(std::string name, std::string args_json, ReplyFn reply);

    // Runs one call to its end and returns the reply; an unknown name gives
    // the not-found error. For tests, benchmarks and tools.
    Reply call(const std::string& name, const std::string& args_json = "{}");

    const AppState& state() const { return *state_; }

private:
    std::shared_ptr<const AppState> state_;
    const CommandRegistry& registry_;
    ThreadPool runtime_;
};

// Runs one command synchronously on the calling thread.
Reply run_command(const CommandFn& fn, const AppState& state, std::string_view name, const std::string& args_json);

}  // namespace orvane
