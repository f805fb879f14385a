#pragma once
// The command bridge: the one router behind both front doors (the window's
// URI scheme and the loopback door). A front door checks the caller (bridge
// key, origin) and then hands each request here.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/dispatcher.h"
#include "shell/capability.h"

namespace orvane::shell {

// The reply of one bridge request as the page receives it: status 200 with
// the JSON value, or 400 with the error text as a JSON string.
struct BridgeReply {
    int status = 200;
    std::string body;

    static BridgeReply value(std::string json) { return {200, std::move(json)}; }
    static BridgeReply error(std::string_view text);
};

using BridgeDone = std::function<void(BridgeReply)>;

// A run's bridge key: 32 random bytes as 64 hexadecimal digits.
std::string make_bridge_key();
// Constant-time comparison of a presented key with the run's key.
bool bridge_key_matches(std::string_view presented, std::string_view key);

// The platform commands of one front door. `run` carries out an admitted
// command and calls `done` exactly once (now or later, on any thread); it
// returns false, without calling `done`, for a command it does not implement.
class PlatformCommands {
public:
    virtual ~PlatformCommands() = default;
    virtual bool run(std::string_view component, std::string_view command, const nlohmann::json& args,
                     BridgeDone done) = 0;
};

class Bridge {
public:
    Bridge(Dispatcher& dispatcher, const Capability& capability, PlatformCommands& platform)
        : dispatcher_(dispatcher), capability_(capability), platform_(platform) {}

    // Admits and runs one request of an already verified caller. `body` is
    // the JSON arguments text ("" counts as {}). `done` is called exactly
    // once; for program commands it runs on a command worker thread.
    void handle(std::string_view name, std::string_view body, std::string_view window_label, BridgeDone done);

private:
    Dispatcher& dispatcher_;
    const Capability& capability_;
    PlatformCommands& platform_;
};

// Percent-decodes a request path segment ("plugin%3Awindow%7Cclose");
// malformed escapes are kept as they are.
std::string percent_decode(std::string_view text);

}  // namespace orvane::shell
