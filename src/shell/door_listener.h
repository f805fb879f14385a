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
// is not whole within `arrival`, when a reply waits more than
// `write_timeout` for the client to take more of it, and, when more than
// `max_connections` are open, if it is the one to make room.
//
// Making room is decided by what each connection has shown, after reading
// what is ready on the one to be closed (when that brings bytes, it is
// judged again): of the connections waiting for a request or for their
// reply to be taken, one that sent nothing within `silent_after` of being
// accepted goes first, then one whose first request is still arriving, then
// one that has had only requests without the run's key answered, then one
// accepted less than `silent_after` ago that sent nothing yet, and last one
// that has carried a request with the key (see DoorConnection::keyed);
// among these alike, the one accepted longest ago.
//
// Replies are written without waiting: what the socket does not take at
// once is kept on the connection (the page's files by reference, not
// copied) and sent by the accepting thread as the client reads, so a client
// that reads slowly or not at all holds no worker. A reply to a request with
// the key is written by its worker, waiting for the client as needed.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    std::chrono::milliseconds silent_after{1'000};   // a new connection's time to speak before it counts as silent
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

// Bytes of a reply the client has not taken yet: `bytes` from `from` on.
struct DoorUnsent {
    std::shared_ptr<const std::string> bytes;
    size_t from = 0;
};

// An open connection and the bytes received on it that no request has read
// yet (a whole head, or the start of the next pipelined request).
struct DoorConnection {
    int fd = -1;
    std::string received;
    size_t read = 0;                         // bytes of `received` a request has read
    DoorClock::time_point accepted;          // a connection that sent nothing is silent from silent_after on
    uint64_t order = 0;                      // of those alike, the one accepted first is closed first
    DoorClock::time_point idle_since;        // no byte of the next request yet
    DoorClock::time_point last_byte;         // of the request being received
    DoorClock::time_point arrival_deadline;  // of the request being received (set at its first byte)
    DoorClock::time_point last_sent;         // of the reply being sent
    bool request_started = false;
    size_t requests = 0;  // answered on this connection
    // Has carried a request with the run's key (set by the one who answers
    // it): such a connection is closed last to make room.
    bool keyed = false;
    std::deque<DoorUnsent> unsent;  // of the last reply, in order
    bool close_when_sent = false;
    uint64_t probed = 0;  // the last making of room that read it
    HeadScan head;
};

// Sends what the socket takes now without waiting and keeps the rest, after
// what is kept already, on the connection for the door to send as the
// client reads. False when the connection failed. The first form keeps a
// copy of only the bytes the socket did not take; the second keeps `bytes`
// itself.
bool send_or_keep(DoorConnection& connection, const char* data, size_t size);
bool send_or_keep(DoorConnection& connection, std::shared_ptr<const std::string> bytes);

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
    // Sends more of a kept reply; false when the connection failed.
    bool send_kept(DoorConnection& connection, DoorClock::time_point now);
    // Moves a waiting connection on: to the workers once its head is whole,
    // closed (after a 431) when the head is too large; false when it stays.
    bool dispatch(Owned& connection);
    // Moves a connection whose reply is sent on to its next request (or
    // closes it); false when it stays waiting.
    bool reply_sent(Owned& connection, DoorClock::time_point now);
    bool expired(const DoorConnection& connection, DoorClock::time_point now) const;
    DoorClock::time_point next_deadline(const DoorConnection& connection) const;
    // Closes waiting connections, the one that gives up its place first
    // each time (see above), until at most `open` are open.
    void make_room(size_t open, DoorClock::time_point now);
    // Takes the waiting connection at `index` out of the waiting ones.
    Owned take_waiting(size_t index);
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
    uint64_t accepted_count_ = 0;
    uint64_t room_rounds_ = 0;

    std::mutex mutex_;
    std::condition_variable ready_cv_;
    std::deque<Owned> ready_;      // whole heads for the workers
    std::vector<Owned> returned_;  // open connections the workers are done with
    bool shutting_down_ = false;
};

}  // namespace orvane::shell
