/*
 * Accepts loopback connections and hands each complete request head to a pool of worker threads,
 * with one thread (the one in run()) owning every connection that is not being served. That thread
 * polls the listening socket, an eventfd used for wake-ups and each waiting connection, reading
 * bytes until HeadScan finds a whole head, then queues the connection in ready_ under mutex_ and
 * signals ready_cv_. A worker takes it, calls the serve callback, and either closes it or hands it
 * back through returned_ and a wake(), after which the poll thread sends any kept reply and scans
 * for the next pipelined request. Deadlines from next_deadline() close stalled connections, and
 * make_room() closes the least promising waiting ones when the connection limit is reached.
 */
#include "shell/door_listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace orvane::shell {

namespace {

using std::chrono::milliseconds;

void close_socket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Built once per listener in the constructor; the Content-Length counts the bytes of the text, and
// "Connection: close" matches the connection being closed right after.
std::string head_too_large_reply(const DoorLimits& limits) {
    const std::string text = "The request head is larger than the " + std::to_string(limits.max_head) + " bytes or " +
                             std::to_string(limits.max_header_lines) + " header lines the door accepts";
    return "HTTP/1.1 431 Request Header Fields Too Large\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
}

// Sends what the socket takes of `size` bytes now; how many it took, or -1
// when the connection failed.
ssize_t send_now(int fd, const char* data, size_t size) {
    size_t sent = 0;
    // Stops at EAGAIN with a partial count rather than waiting, so the poll loop never blocks on a
    // slow reader; a zero return from send is treated as a failure.
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return -1;
        }
    }
    return ssize_t(sent);
}

// How many bytes of kept replies one connection is sent at most in one
// round, so that a client that reads fast does not delay the others.
constexpr size_t kSendPerRound = size_t(1) << 20;

}  // namespace

// While earlier bytes are still kept, nothing is sent directly (sent stays 0), so the new bytes
// queue behind them and the reply order holds. Example: 10000 bytes of which the socket takes 6000
// now become a kept copy of the last 4000.
bool send_or_keep(DoorConnection& connection, const char* data, size_t size) {
    ssize_t sent = 0;
    if (connection.unsent.empty() && (sent = send_now(connection.fd, data, size)) < 0) return false;
    if (size_t(sent) < size)
        connection.unsent.push_back({std::make_shared<const std::string>(data + sent, size - size_t(sent)), 0});
    return true;
}

// Unlike the copying overload, the remainder is kept as the same shared buffer with `from` set to
// the count already sent, so a large page file is never copied.
bool send_or_keep(DoorConnection& connection, std::shared_ptr<const std::string> bytes) {
    ssize_t sent = 0;
    if (connection.unsent.empty() && (sent = send_now(connection.fd, bytes->data(), bytes->size())) < 0) return false;
    if (size_t(sent) < bytes->size()) connection.unsent.push_back({std::move(bytes), size_t(sent)});
    return true;
}

// The head ends with the first empty line ("\r\n") after the request line; a
// line that ends in a bare "\n" is a line of the head as any other (httplib
// reads heads the same way, so it never reads past what was scanned here).
HeadScan::State HeadScan::advance(std::string_view received, const DoorLimits& limits) {
    // Scanning resumes at line_start_, so across calls each received byte is looked at once;
    // lines_ counts the request line too.
    for (size_t newline; (newline = received.find('\n', line_start_)) != std::string_view::npos;) {
        const std::string_view line = received.substr(line_start_, newline + 1 - line_start_);
        line_start_ = newline + 1;
        if (lines_ > 0 && line == "\r\n") return line_start_ > limits.max_head ? State::too_large : State::whole;
        // The request line is not a header line.
        if (++lines_ > limits.max_header_lines + 1) return State::too_large;
    }
    // Without a terminator yet, the head is only refused once the received bytes exceed max_head.
    return received.size() > limits.max_head ? State::too_large : State::partial;
}

// The eventfd is non-blocking, so wake() never blocks even when the counter cannot take another
// increment.
DoorListener::DoorListener(const DoorLimits& limits)
    : limits_(limits),
      head_too_large_reply_(head_too_large_reply(limits)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_fd_ < 0) throw std::runtime_error("cannot make the door's wake-up descriptor");
}

DoorListener::~DoorListener() {
    stop();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    ::close(wake_fd_);
}

// Port 0 lets the kernel choose; getsockname then reports the port actually bound, which is what
// is returned. The socket is non-blocking so accept4 in accept_new ends with EAGAIN once the queue
// is drained.
int DoorListener::bind(int port) {
    const std::string where = port == 0 ? "127.0.0.1" : "127.0.0.1:" + std::to_string(port);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot listen on " + where);
    // Address reuse only: no second listener may share the door's port.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on " + where);
    }
    // Binding again replaces the previous listening socket.
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = fd;
    return ntohs(addr.sin_port);
}

// The wake makes a poll that is already sleeping return at once, so the loop sees stop_ without
// waiting for its timeout.
void DoorListener::stop() {
    stop_ = true;
    wake();
}

void DoorListener::wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
}

void DoorListener::run(const DoorServe& serve) {
    if (listen_fd_ < 0) return;
    std::vector<std::thread> workers;
    // No more workers are started once stop() has been called.
    for (size_t i = 0; i < limits_.workers && !stop_; ++i) workers.emplace_back([this, &serve] { work(serve); });

    std::vector<pollfd> fds;
    while (!stop_) {
        auto now = DoorClock::now();
        std::vector<Owned> back;
        {
            std::lock_guard lock(mutex_);
            back.swap(returned_);
        }
        // last_sent is reset so a kept reply's write timeout runs from its return; a connection
        // without one is dispatched at once, since a pipelined request may already be whole in its
        // buffer.
        for (auto& connection : back) {
            connection->last_sent = now;
            if (!connection->unsent.empty() || !dispatch(connection)) waiting_.push_back(std::move(connection));
        }
        // Poll wakes at least once a second, and earlier for the nearest connection deadline or
        // the end of an accept pause.
        auto until = now + std::chrono::seconds(1);
        for (size_t i = waiting_.size(); i-- > 0;) {
            if (expired(*waiting_[i], now))
                close(take_waiting(i));
            else
                until = std::min(until, next_deadline(*waiting_[i]));
        }
        const bool accepting = now >= accept_paused_until_;
        if (!accepting) until = std::min(until, accept_paused_until_);

        fds.clear();
        fds.push_back({wake_fd_, POLLIN, 0});
        // A negative descriptor is ignored by poll, which pauses accepting without changing the
        // layout of fds.
        fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
        for (const auto& connection : waiting_)
            fds.push_back({connection->fd, short(connection->unsent.empty() ? POLLIN : POLLOUT), 0});
        // Rounding up keeps poll from returning just before a deadline and spinning; a passed
        // deadline becomes 0.
        const auto wait = std::chrono::ceil<milliseconds>(until - now);
        if (::poll(fds.data(), fds.size(), int(std::max<milliseconds::rep>(wait.count(), 0))) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        now = DoorClock::now();
        // Reading the eventfd resets its counter so the next poll does not return immediately
        // again.
        if (fds[0].revents) {
            uint64_t count;
            [[maybe_unused]] auto got = ::read(wake_fd_, &count, sizeof count);
        }
        // Backwards, so that moving the last one into a freed place leaves
        // the places still to visit as they were.
        for (size_t i = waiting_.size(); i-- > 0;) {
            // Entries 0 and 1 are the eventfd and the listener, so waiting connection i sits at 2
            // + i.
            if (!fds[2 + i].revents) continue;
            Owned& connection = waiting_[i];
            if (!connection->unsent.empty()) {
                if (!send_kept(*connection, now))
                    close(take_waiting(i));
                else if (connection->unsent.empty() && reply_sent(connection, now))
                    take_waiting(i);
            } else if (!receive(*connection, now)) {
                close(take_waiting(i));
            } else if (dispatch(connection)) {
                take_waiting(i);
            }
        }
        // Accepting last keeps new connections out of waiting_ until this round's indices into fds
        // have all been used.
        if (fds[1].revents) accept_new(now);
    }

    ::close(listen_fd_);
    listen_fd_ = -1;
    {
        std::lock_guard lock(mutex_);
        // Workers return as soon as they see this flag, even with connections still in ready_;
        // those are closed below after the join.
        shutting_down_ = true;
    }
    ready_cv_.notify_all();
    for (auto& worker : workers) worker.join();
    for (auto& connection : waiting_) close(std::move(connection));
    for (auto& connection : ready_) close(std::move(connection));
    for (auto& connection : returned_) close(std::move(connection));
    waiting_.clear();
    ready_.clear();
    returned_.clear();
}

// Constant-time removal that does not keep order: the last connection takes the freed place.
DoorListener::Owned DoorListener::take_waiting(size_t index) {
    Owned taken = std::move(waiting_[index]);
    waiting_[index] = std::move(waiting_.back());
    waiting_.pop_back();
    return taken;
}

void DoorListener::accept_new(DoorClock::time_point now) {
    // At most 64 connections per call, so a flood of connects cannot keep the loop from serving
    // the others.
    for (int i = 0; i < 64; ++i) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the lowest-ranked waiting connection is closed and accept
            // retried; with none waiting, accepting pauses for 100 ms. Any other error, including
            // EAGAIN on an empty queue, ends this call.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: make room, or try again a little later.
                if (!waiting_.empty()) {
                    make_room(open_ - 1, now);
                    continue;
                }
                accept_paused_until_ = now + milliseconds(100);
            }
            return;
        }
        // At the limit with nothing waiting to shed, the new connection is closed at once.
        if (open_ >= limits_.max_connections && waiting_.empty()) {  // every open one has a request being answered
            close_socket(fd);
            continue;
        }
        int yes = 1;
        // Disables Nagle's algorithm so small replies are not held back waiting for more data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<DoorConnection>();
        connection->fd = fd;
        connection->accepted = connection->idle_since = now;
        // A lower order marks an older connection; among equal ranks make_room closes the older
        // first.
        connection->order = ++accepted_count_;
        ++open_;
        // What it sent already is read before anyone is judged.
        if (!receive(*connection, now)) {
            close(std::move(connection));
            continue;
        }
        if (!dispatch(connection)) waiting_.push_back(std::move(connection));
        // May close the connection just accepted if it ranks lowest.
        make_room(limits_.max_connections, now);
    }
}

bool DoorListener::receive(DoorConnection& connection, DoorClock::time_point now) {
    char buffer[4096];
    ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // No data yet is not a failure; a zero-byte read means the peer has closed.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;
    if (!connection.request_started) {
        connection.request_started = true;
        // A request's arrival time starts at its first byte, not at accept; idle time before it is
        // bounded by keep_alive instead.
        connection.arrival_deadline = now + limits_.arrival;
    }
    connection.last_byte = now;
    connection.received.append(buffer, size_t(n));
    return true;
}

bool DoorListener::send_kept(DoorConnection& connection, DoorClock::time_point now) {
    // Example: a 3 MiB kept reply takes at least three rounds of 1 MiB each, interleaved with
    // other connections.
    size_t budget = kSendPerRound;
    while (!connection.unsent.empty() && budget > 0) {
        DoorUnsent& piece = connection.unsent.front();
        const size_t size = std::min(piece.bytes->size() - piece.from, budget);
        const ssize_t sent = send_now(connection.fd, piece.bytes->data() + piece.from, size);
        if (sent < 0) return false;
        // last_sent moves only on progress, so the write timeout measures how long the client has
        // stopped reading.
        if (sent > 0) connection.last_sent = now;
        piece.from += size_t(sent);
        budget -= size_t(sent);
        if (piece.from == piece.bytes->size())
            connection.unsent.pop_front();
        else if (size_t(sent) < size)
            break;  // the socket takes no more for now
    }
    return true;
}

// Returns true when the connection has left waiting_ (closed, or queued in ready_); hand_back
// already reset the buffer and head scan before the reply was kept.
bool DoorListener::reply_sent(Owned& connection, DoorClock::time_point now) {
    if (connection->close_when_sent) {
        close(std::move(connection));
        return true;
    }
    DoorConnection& c = *connection;
    c.idle_since = c.last_byte = now;
    c.request_started = !c.received.empty();
    c.arrival_deadline = now + limits_.arrival;
    return dispatch(connection);
}

// Returns true when the caller no longer owns the connection (queued for a worker or closed) and
// false when the head is still partial.
bool DoorListener::dispatch(Owned& connection) {
    switch (connection->head.advance(connection->received, limits_)) {
        case HeadScan::State::partial:
            return false;
        case HeadScan::State::whole: {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(connection));
            ready_cv_.notify_one();
            return true;
        }
        case HeadScan::State::too_large: {
            // Unparsed and unread beyond this point; the reply fits the empty
            // send buffer of a connection that was sent nothing yet.
            const std::string& reply = head_too_large_reply_;
            ::send(connection->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            close(std::move(connection));
            return true;
        }
    }
    return false;
}

bool DoorListener::expired(const DoorConnection& connection, DoorClock::time_point now) const {
    return now >= next_deadline(connection);
}

// Example: with arrival 10 s and read_timeout 2 s, a request begun at t=0 whose last byte came at
// t=9 expires at min(10, 11) = 10.
DoorClock::time_point DoorListener::next_deadline(const DoorConnection& connection) const {
    if (!connection.unsent.empty()) return connection.last_sent + limits_.write_timeout;
    if (!connection.request_started) return connection.idle_since + limits_.keep_alive;
    return std::min(connection.arrival_deadline, connection.last_byte + limits_.read_timeout);
}

namespace {

// Which waiting connections are closed first to make room (see
// door_listener.h), by what each has shown by `now`.
int shed_rank(const DoorConnection& connection, DoorClock::time_point now, const DoorLimits& limits) {
    // Lower ranks are closed first: silent past silent_after (0), a request begun but not finished
    // (1), served before and now idle (2), new and still within silent_after (3), ever sent the
    // run's key (4).
    if (connection.keyed) return 4;
    if (connection.requests > 0) return 2;
    if (connection.request_started) return 1;
    return now - connection.accepted < limits.silent_after ? 3 : 0;
}

}  // namespace

// Closes waiting connections until at most `open` remain open or none are waiting; connections
// being served count toward open_ but cannot be closed here.
void DoorListener::make_room(size_t open, DoorClock::time_point now) {
    ++room_rounds_;
    while (open_ > open && !waiting_.empty()) {
        const auto first = std::min_element(waiting_.begin(), waiting_.end(), [&](const Owned& a, const Owned& b) {
            const int rank_a = shed_rank(*a, now, limits_), rank_b = shed_rank(*b, now, limits_);
            return rank_a != rank_b ? rank_a < rank_b : a->order < b->order;
        });
        const size_t index = size_t(first - waiting_.begin());
        Owned& connection = *first;
        // Read what it has sent before judging it by what it has shown.
        if (connection->unsent.empty() && connection->probed != room_rounds_) {
            connection->probed = room_rounds_;
            const size_t before = connection->received.size();
            if (!receive(*connection, now)) {
                close(take_waiting(index));
                continue;
            }
            if (connection->received.size() != before) {
                if (dispatch(connection)) take_waiting(index);
                continue;
            }
        }
        close(take_waiting(index));
    }
}

void DoorListener::close(Owned connection) {
    close_socket(connection->fd);
    --open_;
}

void DoorListener::work(const DoorServe& serve) {
    for (;;) {
        Owned connection;
        {
            std::unique_lock lock(mutex_);
            ready_cv_.wait(lock, [this] { return shutting_down_ || !ready_.empty(); });
            if (shutting_down_) return;
            connection = std::move(ready_.front());
            ready_.pop_front();
        }
        // requests counts those already served. Example: with requests_per_connection 100, the
        // request served while requests is 99 is the last.
        const bool last = connection->requests + 1 >= limits_.requests_per_connection;
        const bool keep = serve(*connection, last) && !last && !stop_;
        if (!connection->unsent.empty()) {
            // The poll thread finishes sending the reply and then closes or continues according to
            // this flag.
            connection->close_when_sent = !keep;  // once the client has taken the reply
            hand_back(std::move(connection));
        } else if (keep) {
            hand_back(std::move(connection));
        } else {
            close(std::move(connection));
        }
    }
}

void DoorListener::hand_back(Owned connection) {
    const auto now = DoorClock::now();
    DoorConnection& c = *connection;
    ++c.requests;
    // Drops only the bytes the request consumed; anything after them is a pipelined request kept
    // for the next scan.
    c.received.erase(0, c.read);
    c.read = 0;
    c.head = HeadScan{};
    c.idle_since = c.last_byte = now;
    // The start of a pipelined request: its time runs from here.
    c.request_started = !c.received.empty();
    c.arrival_deadline = now + limits_.arrival;
    {
        std::lock_guard lock(mutex_);
        returned_.push_back(std::move(connection));
    }
    // Without the wake, the poll thread would notice the returned connection only at its next
    // timeout, up to a second later.
    wake();
}

}  // namespace orvane::shell
