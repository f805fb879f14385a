#pragma once
// The loopback door's connections. One thread accepts connections and
// gathers each request's head with poll(); only a request whose head is
// whole goes to a worker, which answers it and hands the connection back for
// its next request. Idle, slow and half-sent connections so cost a few bytes
// each and never a worker: the door's own page keeps being answered while
// hundreds of them are open.
//
// A head (request line, header lines and the empty line that ends it) larger
// than `max_head` bytes or with more than `max_header_lines` header lines is
// answered with 431 and its connection closed, before any of it is parsed.
// A connection is closed when it stays without a request for `keep_alive`,
// when a started head waits more than `read_timeout` for its next bytes or
// is not whole within `arrival`, and, when `max_connections` are open and
// another one comes, if it is the one to make room: of the connections
// waiting for a head, one that never sent a byte goes first, then one whose
// first request is still arriving, and only then one that has had a request
// answered; among these alike, the one accepted longest ago.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct DoorLimits {
    size_t max_body = size_t(64) << 20;              // larger bodies are refused with 413
    size_t max_head = size_t(64) << 10;              // larger request heads are refused with 431
    size_t max_header_lines = 100;                   // as are heads with more header lines
    std::chrono::milliseconds arrival{10'000};       // for a request's head and body together
    std::chrono::milliseconds read_timeout{5'000};   // for each wait for more bytes
    std::chrono::milliseconds write_timeout{5'000};  // for each wait to send more bytes
    std::chrono::milliseconds keep_alive{2'000};     // for the next request on an open connection
    size_t requests_per_connection = 5;
    size_t max_connections = 512;  // open at once
    size_t workers = 16;           // requests answered at once
};

using DoorClock = std::chrono::steady_clock;

// How far the bytes received on a connection make up a request head. Scans
// on from where the last call stopped, so a head that arrives a byte at a
// time is read once.
class HeadScan {
public:
    enum class State { partial, whole, too_large };
    State advance(std::string_view received, const DoorLimits& limits);

private:
    size_t line_start_ = 0;  // where the line being scanned starts
    size_t lines_ = 0;       // request line and header lines seen
};

// An open connection and the bytes received on it that no request has read
// yet (a whole head, or the start of the next pipelined request).
struct DoorConnection {
    int fd = -1;
    std::string received;
    size_t read = 0;                         // bytes of `received` a request has read
    DoorClock::time_point accepted;          // of those alike, the oldest waiting one is closed first
    DoorClock::time_point idle_since;        // no byte of the next request yet
    DoorClock::time_point last_byte;         // of the request being received
    DoorClock::time_point arrival_deadline;  // of the request being received (set at its first byte)
    bool request_started = false;
    size_t requests = 0;  // answered on this connection
    HeadScan head;
};

// Answers the request whose head `connection` holds (on a worker thread);
// `last` says the connection is closed after it. Returns whether the
// connection stays open for another request.
using DoorServe = std::function<bool(DoorConnection& connection, bool last)>;

class DoorListener {
public:
    explicit DoorListener(const DoorLimits& limits);
    ~DoorListener();

    // Binds 127.0.0.1:port (0: any free port) and returns the port. Throws
    // std::runtime_error when the port cannot be bound.
    int bind(int port);
    // Accepts and serves until stop(); returns at once when stop() came
    // first. The port is closed when it returns.
    void run(const DoorServe& serve);
    // Ends run() (from any thread, before or while it runs).
    void stop();

private:
    using Owned = std::unique_ptr<DoorConnection>;
    void accept_new(DoorClock::time_point now);
    // Takes what has arrived on a waiting connection; false when the client
    // closed it (or it failed).
    bool receive(DoorConnection& connection, DoorClock::time_point now);
    // Moves a waiting connection on: to the workers once its head is whole,
    // closed (after a 431) when the head is too large; false when it stays.
    bool dispatch(Owned& connection);
    bool expired(const DoorConnection& connection, DoorClock::time_point now) const;
    DoorClock::time_point next_deadline(const DoorConnection& connection) const;
    // Closes the waiting connection that gives up its place first (see above).
    void shed_oldest_waiting();
    void close(Owned connection);
    void work(const DoorServe& serve);
    void hand_back(Owned connection);
    void wake() const;

    DoorLimits limits_;
    std::string head_too_large_reply_;
    int listen_fd_ = -1;
    int wake_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> open_{0};
    std::vector<Owned> waiting_;  // the accepting thread's alone
    DoorClock::time_point accept_paused_until_{};

    std::mutex mutex_;
    std::condition_variable ready_cv_;
    std::deque<Owned> ready_;      // whole heads for the workers
    std::vector<Owned> returned_;  // open connections the workers are done with
    bool shutting_down_ = false;
};

}  // namespace orvane::shell
