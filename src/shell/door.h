#pragma once
// The loopback door: the embedded page and the command bridge over HTTP on
// 127.0.0.1, for browser tests and headless use.
//
//   GET  /PATH            a page file (with the page's fallbacks)
//   POST /ipc/NAME        a bridge request; header X-Orvane-Key: KEY, body the
//                         JSON arguments; 200 + JSON value or 400 + JSON string
//   POST /test/dialog-open  key-guarded: body is the path (JSON string) or
//                         null that the next "plugin:dialog|open" answers
//
// Every request whose Host is not 127.0.0.1:PORT or localhost:PORT, or whose
// Origin is present and not http://127.0.0.1:PORT or http://localhost:PORT,
// gets 403; so does a bridge request without the run's key. None of them runs
// anything. The key itself is never served.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/bridge.h"
#include "shell/page_files.h"
#include "shell/updater.h"

namespace httplib {
class Server;
}

namespace orvane::shell {

// The platform commands as the door answers them: window commands do
// nothing, "dialog|open" answers the path set by the test route, the
// updater works as in the window; everything else is not implemented.
class DoorPlatform : public PlatformCommands {
public:
    explicit DoorPlatform(Updater* updater) : updater_(updater) {}
    bool run(std::string_view component, std::string_view command, const nlohmann::json& args,
             BridgeDone done) override;
    // The answer of the next "plugin:dialog|open" (one use).
    void set_next_open_path(std::optional<std::string> path);

private:
    Updater* updater_;
    std::mutex mutex_;
    std::optional<std::string> next_open_;
};

class Door {
public:
    Door(Bridge& bridge, DoorPlatform& platform, const PageFileSet& page, std::string key);
    ~Door();

    // Binds 127.0.0.1:port (0: any free port) and returns the port. Throws
    // std::runtime_error when the port cannot be bound.
    int bind(int port);
    // Serves until stop(); call after bind(). Returns at once when stop()
    // came first.
    void run();
    // Ends run() (from any thread, before or while it runs).
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/#key=KEY"
    std::string address() const;

private:
    void install_routes();
    Bridge& bridge_;
    DoorPlatform& platform_;
    const PageFileSet& page_;
    std::string key_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> entered_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> stop_requested_{false};
};

}  // namespace orvane::shell
