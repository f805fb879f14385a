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
//
// All of that is decided from the request head, before any body is read: a
// refused request's body is never read (its connection is closed). A body
// declared larger than the limit gets 413, one of no declared length 411, one
// whose length is declared more than once (two Content-Length headers, or
// Content-Length with Transfer-Encoding) 400, a POST to any other path 404,
// the other methods that carry a body 405. A request must arrive whole (head
// and body) within the arrival limit, so slow senders cannot keep the
// workers; the bounds on request heads and on open connections are those of
// door_listener.h.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/bridge.h"
#include "shell/door_listener.h"
#include "shell/page_files.h"
#include "shell/updater.h"

namespace httplib {
struct Request;
}  // namespace httplib

namespace orvane::shell {

class DoorServer;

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
    Door(Bridge& bridge, DoorPlatform& platform, const PageFileSet& page, std::string key, DoorLimits limits = {});
    ~Door();

    // Binds 127.0.0.1:port (0: any free port) and returns the port. Throws
    // std::runtime_error when the port cannot be bound.
    int bind(int port);
    // Serves until stop(); call after bind(). Returns at once when stop()
    // came first; the port is closed when it returns.
    void run();
    // Ends run() (from any thread, before or while it runs).
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/#key=KEY"
    std::string address() const;

private:
    void install_routes();
    struct Refusal {
        int status;
        std::string text;
    };
    // Why a request must be refused on its head alone, or nothing.
    std::optional<Refusal> refusal(const httplib::Request& req) const;
    std::string too_large_text() const;
    Bridge& bridge_;
    DoorPlatform& platform_;
    const PageFileSet& page_;
    DecodedPageFiles page_files_;
    std::string key_;
    DoorLimits limits_;
    int port_ = 0;
    std::unique_ptr<DoorServer> server_;  // httplib's request handling and the routes
    DoorListener listener_;
};

}  // namespace orvane::shell
