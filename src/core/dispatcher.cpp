/*
 * Runs registered commands and turns every outcome into one Reply. run_command parses the argument
 * text and builds Args. It calls the command and maps each exception to a failed Reply, so nothing
 * escapes a worker. Dispatcher looks a name up in the registry and queues a task on its ThreadPool
 * that runs run_command and hands the result to the reply callback. call waits on that reply
 * through a promise.
 */
#include "core/dispatcher.h"

#include <future>
#include <thread>

#include "core/args.h"

namespace orvane {

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

Reply run_command(const CommandFn& fn, const AppState& state, std::string_view name, const std::string& args_json) {
    try {
        // Empty argument text keeps this default empty object, so "" behaves like "{}".
        ArgumentText text{Json::object(), {}};
        if (!args_json.empty()) {
            auto parsed = parse_argument_text(args_json);
            if (!parsed)
                return {false, "invalid args for command `" + std::string(name) + "`: the arguments are not JSON"};
            text = std::move(*parsed);
        }
        Args args(name, text);
        return {true, fn(state, args)};
    } catch (const CommandFailure& e) {
        return {false, e.what()};
    } catch (const DbError& e) {
        // A step that named no failure text of its own.
        return {false, e.what()};
    } catch (const std::exception& e) {
        return {false, "Command " + std::string(name) + " failed: " + e.what()};
    } catch (...) {
        return {false, "Command " + std::string(name) + " failed"};
    }
}

// hardware_concurrency may return 0, and a 2-core machine gives 2, so both get 4 workers.
static size_t default_threads() {
    size_t n = std::thread::hardware_concurrency();
    return n < 4 ? 4 : n;
}

Dispatcher::Dispatcher(std::shared_ptr<const AppState> state, const CommandRegistry& registry, size_t threads)
    : state_(std::move(state)), registry_(registry), runtime_(threads ? threads : default_threads()) {}

bool Dispatcher::dispatch(std::string name, std::string args_json, ReplyFn reply) {
    const CommandFn* fn = registry_.find(name);
    if (!fn) return false;
    // The task captures this and a pointer into the registry, so the Dispatcher and the registry
    // must outlive every queued task.
    runtime_.submit([this, fn, name = std::move(name), args = std::move(args_json), reply = std::move(reply)] {
        Reply r = run_command(*fn, *state_, name, args);
        reply(std::move(r));
    });
    return true;
}

Reply Dispatcher::call(const std::string& name, const std::string& args_json) {
    // The promise is held through a shared_ptr because ReplyFn is a std::function, which must be
    // copyable, and std::promise is not.
    auto done = std::make_shared<std::promise<Reply>>();
    auto future = done->get_future();
    if (!dispatch(name, args_json, [done](Reply r) { done->set_value(std::move(r)); }))
        return {false, command_not_found_text(name)};
    // This blocks the calling thread until a worker has run the command and set the reply.
    return future.get();
}

}  // namespace orvane
