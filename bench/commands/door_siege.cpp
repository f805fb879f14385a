// How the loopback door holds against hostile clients, on orvane-serve over
// an empty data folder:
//
//  - header floods: 16 connections at once each send a GET / with the right
//    Host and then short header lines as fast as the door takes them, for at
//    most 10 s each. Prints the resident size when idle, at its peak and 2 s
//    after the floods; the settled size must be within 64 MiB of idle.
//  - sieges: a keyed get_companies on a new connection, timed while 300 idle
//    connections, 300 connections that sent one byte, or 100 slowloris
//    connections (a head sent a line a second) are kept open, each one the
//    door closes opened again. A request a second, over longer than the door
//    lets a request take to arrive; each must be answered within 2 s.
//  - keyless floods past the door's 512 connections: 600 connections that
//    send the start of a head and close 0.2 to 1 s later, over and over;
//    560 connections that each had GET / answered and keep it alive; 32
//    connections that each ask for the page's largest file and read it
//    slowly (8 KiB every 50 ms, a 16 KiB receive buffer), again and again.
//    Each one the door closes is opened again. Meanwhile two keyed clients
//    call get_companies back to back (20 ms apart), one on a new connection
//    per request, one on a kept-alive connection; none of their requests
//    may fail, and each must be answered within 2 s.
//
// Exits non-zero when a bound is missed.
//
//   orvane_bench_door_siege [SAMPLES] [SECONDS]
//     (timed requests per siege, default 12; seconds per flood, default 20)
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "serve_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A TCP socket to 127.0.0.1:port, connecting (non-blocking) or connected;
// with a receive buffer of `receive_buffer` bytes when that is not 0.
int connect_to(int port, bool blocking, int receive_buffer = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string host_line(int port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Sends short header lines after a GET / head for at most `limit`; returns
// the bytes the door took before it closed the connection or time ran out.
size_t flood(int port, std::chrono::seconds limit) {
    int fd = connect_to(port, true);
    if (fd < 0) return 0;
    timeval wait{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::string lines;
    while (lines.size() < 64 * 1024) lines += "a:b\r\n";
    const std::string head = "GET / HTTP/1.1\r\n" + host_line(port);
    size_t sent = 0;
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size())) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) break;
            sent += size_t(n);
        }
    }
    ::close(fd);
    return sent;
}

enum class Kind { idle, one_byte, slowloris, churning_heads, kept_alive_page, slow_page_reader };

// The page file slow readers ask for: the page's largest.
constexpr const char* kLargePageFile = "/ocr/core/tesseract-core-simd-lstm.wasm.js";

// The length of the reply whose start is `got` (its head and body), or 0
// while its head is not whole.
size_t reply_length(const std::string& got) {
    const size_t head_end = got.find("\r\n\r\n");
    if (head_end == std::string::npos) return 0;
    size_t length = 0;
    const size_t at = got.find("\r\nContent-Length: ");
    if (at != std::string::npos && at < head_end) length = std::strtoul(got.c_str() + at + 18, nullptr, 10);
    return head_end + 4 + length;
}

// `count` connections of one kind kept open on their own thread (each one the
// door closes is opened again) until destroyed, for at most ten minutes.
class Besiegers {
public:
    Besiegers(int port, Kind kind, int count) : port_(port), kind_(kind), count_(count), thread_([this] { run(); }) {}
    ~Besiegers() {
        stop_ = true;
        thread_.join();
    }
    int open() const { return open_; }
    int reopened() const { return reopened_; }
    // The largest reply a reader was sent (its head and body).
    size_t largest_reply() const { return largest_reply_; }

private:
    struct Socket {
        int fd = -1;
        bool connected = false;
        int lines = 0;
        Clock::time_point next_line{};  // also: when a churning one closes, when a slow reader reads
        std::string reply;              // what a reader has read of its reply so far (heads only)
        size_t reply_read = 0;          // bytes of the reply read
        size_t reply_length = 0;        // 0: not known yet
    };

    void run() {
        std::vector<Socket> sockets(static_cast<size_t>(count_));
        const auto give_up = Clock::now() + std::chrono::minutes(10);
        int opened = 0;
        while (!stop_ && Clock::now() < give_up) {
            for (auto& s : sockets) {
                if (s.fd >= 0) continue;
                s = Socket{connect_to(port_, false, kind_ == Kind::slow_page_reader ? 16 * 1024 : 0)};
                if (s.fd >= 0 && opened++ >= count_) ++reopened_;
            }
            std::vector<pollfd> fds;
            for (auto& s : sockets) {
                // A slow reader reads on its own time, not when bytes are there.
                const short in = kind_ == Kind::slow_page_reader ? 0 : POLLIN;
                fds.push_back({s.fd, short(s.connected ? in : POLLOUT), 0});
            }
            ::poll(fds.data(), fds.size(), kind_ == Kind::slow_page_reader ? 10 : 50);
            const auto now = Clock::now();
            int open = 0;
            for (size_t i = 0; i < sockets.size(); ++i) {
                Socket& s = sockets[i];
                bool alive = s.fd >= 0;
                if (alive && !s.connected && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
                    int error = 0;
                    socklen_t len = sizeof error;
                    getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len);
                    alive = error == 0 && start(s, now);
                } else if (alive && s.connected && kind_ == Kind::slow_page_reader) {
                    if (fds[i].revents & (POLLERR | POLLHUP)) alive = false;
                    if (alive && now >= s.next_line) {
                        alive = read_reply(s, 8 * 1024);
                        s.next_line = now + milliseconds(50);
                    }
                } else if (alive && s.connected && (fds[i].revents & (POLLIN | POLLERR | POLLHUP))) {
                    if (kind_ == Kind::kept_alive_page) {
                        alive = read_reply(s, 64 * 1024);
                    } else {
                        char buf[4096];
                        alive = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT) > 0;
                    }
                }
                if (alive && s.connected && kind_ == Kind::slowloris && now >= s.next_line) {
                    alive = send(s, "X-Line-" + std::to_string(s.lines++) + ": y\r\n");
                    s.next_line = now + std::chrono::seconds(1);
                }
                if (alive && s.connected && kind_ == Kind::churning_heads && now >= s.next_line) alive = false;
                if (!alive && s.fd >= 0) {
                    ::close(s.fd);
                    s.fd = -1;
                }
                open += s.connected && s.fd >= 0;
            }
            open_ = open;
        }
        for (auto& s : sockets)
            if (s.fd >= 0) ::close(s.fd);
    }

    bool start(Socket& s, Clock::time_point now) {
        s.connected = true;
        s.next_line = now + std::chrono::seconds(1);
        switch (kind_) {
            case Kind::idle:
                return true;
            case Kind::one_byte:
                return send(s, "G");
            case Kind::slowloris:
                return send(s, "GET / HTTP/1.1\r\n" + host_line(port_));
            case Kind::churning_heads:
                s.next_line = now + milliseconds(std::uniform_int_distribution<int>(200, 1000)(random_));
                return send(s, "GET / HTTP/1.1\r\n" + host_line(port_) + "Accept: */*\r\n");
            case Kind::kept_alive_page:
                return send(s, "GET / HTTP/1.1\r\n" + host_line(port_) + "\r\n");
            case Kind::slow_page_reader:
                s.next_line = now;
                return send(s, std::string("GET ") + kLargePageFile + " HTTP/1.1\r\n" + host_line(port_) + "\r\n");
        }
        return false;
    }
    // Reads at most `most` bytes of the reply being sent; a slow reader asks
    // for the file again when it has it all. False when the door closed the
    // connection.
    bool read_reply(Socket& s, size_t most) {
        std::string buf(most, '\0');
        const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0) return false;
        s.reply_read += size_t(n);
        if (s.reply_length == 0) {
            s.reply.append(buf.data(), size_t(n));
            s.reply_length = reply_length(s.reply);
            if (s.reply_length > 0) {
                largest_reply_ = std::max(largest_reply_.load(), s.reply_length);
                s.reply.clear();
            }
        }
        if (s.reply_length == 0 || s.reply_read < s.reply_length) return true;
        s.reply_read -= s.reply_length;  // (a reader never sends a next request before its reply is read)
        s.reply_length = 0;
        if (kind_ != Kind::slow_page_reader) return true;
        return send(s, std::string("GET ") + kLargePageFile + " HTTP/1.1\r\n" + host_line(port_) + "\r\n");
    }
    static bool send(const Socket& s, const std::string& bytes) {
        return ::send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(bytes.size());
    }

    int port_;
    Kind kind_;
    int count_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<int> reopened_{0};
    std::atomic<size_t> largest_reply_{0};
    std::minstd_rand random_{20261217};
    std::thread thread_;
};

// The resident sizes around 16 concurrent floods; true when the settled size
// is within 64 MiB of the idle one.
bool measure_floods(const orvane::bench::ServeProcess& door) {
    using orvane::bench::mb;
    using orvane::bench::status_kb;
    const long idle = status_kb(door.pid, "VmRSS");
    std::atomic<bool> flooding{true};
    std::atomic<long> peak{idle};
    std::thread watcher([&] {
        while (flooding) {
            peak = std::max(peak.load(), status_kb(door.pid, "VmRSS"));
            std::this_thread::sleep_for(milliseconds(50));
        }
    });
    const int floods = 16;
    std::vector<size_t> taken(floods);
    std::vector<std::thread> senders;
    const auto start = Clock::now();
    for (int i = 0; i < floods; ++i)
        senders.emplace_back([&, i] { taken[size_t(i)] = flood(door.port, std::chrono::seconds(10)); });
    for (auto& t : senders) t.join();
    const double seconds = ms_since(start) / 1000;
    flooding = false;
    watcher.join();
    peak = std::max(peak.load(), status_kb(door.pid, "VmHWM"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long settled = status_kb(door.pid, "VmRSS");

    size_t total = 0;
    for (size_t t : taken) total += t;
    const bool within = mb(settled) <= mb(idle) + 64;
    std::printf("door resident size around %d header floods at once (%.1f s, %.1f MB taken per flood)\n", floods,
                seconds, total / double(floods) / (1024 * 1024));
    std::printf("  idle     %8.1f MB\n  peak     %8.1f MB\n  settled  %8.1f MB  (%s idle + 64 MiB)\n", mb(idle),
                mb(peak), mb(settled), within ? "within" : "ABOVE");
    return within;
}

// A keyed get_companies on a new connection, timed in milliseconds (-1: no
// answer within 150 s).
double timed_request(const orvane::bench::ServeProcess& door) {
    httplib::Client client("127.0.0.1", door.port);
    client.set_connection_timeout(150, 0);
    client.set_read_timeout(150, 0);
    const auto start = Clock::now();
    auto res = client.Post("/ipc/get_companies", {{"X-Orvane-Key", door.key}}, "{}", "application/json");
    if (!res || res->status != 200) return -1;
    return ms_since(start);
}

// The keyed request's time under one kind of siege; true when every sample
// was answered within 2 s.
bool measure_siege(const orvane::bench::ServeProcess& door, Kind kind, int count, const char* name, int samples) {
    Besiegers besiegers(door.port, kind, count);
    const auto ready_by = Clock::now() + std::chrono::seconds(5);
    while (besiegers.open() < count && Clock::now() < ready_by) std::this_thread::sleep_for(milliseconds(10));
    std::this_thread::sleep_for(milliseconds(500));
    const int open_at_start = besiegers.open();
    std::vector<double> times;
    bool within = true;
    for (int i = 0; i < samples; ++i) {
        double t = timed_request(door);
        within = within && t >= 0 && t <= 2000;
        times.push_back(t < 0 ? 150'000 : t);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-34s open %3d  median %9.1f ms  max %9.1f ms  reopened %4d  (%s 2 s)\n", name, open_at_start,
                times[times.size() / 2], times.back(), besiegers.reopened(), within ? "within" : "ABOVE");
    return within;
}

// Keyed requests made during a flood, and the times of those answered.
struct KeyedCalls {
    int failed = 0;
    std::vector<double> times;  // ms
};

// Keyed get_companies back to back (20 ms apart) until `end`, each on a new
// connection or all on one kept alive (as long as the door keeps it).
KeyedCalls keyed_calls(const orvane::bench::ServeProcess& door, bool kept_alive, Clock::time_point end) {
    KeyedCalls calls;
    httplib::Client client("127.0.0.1", door.port);
    client.set_keep_alive(kept_alive);
    client.set_tcp_nodelay(true);  // as browsers do: a request's body is not held back for an acknowledgement
    client.set_connection_timeout(30, 0);
    client.set_read_timeout(30, 0);
    client.set_write_timeout(30, 0);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        auto res = client.Post("/ipc/get_companies", {{"X-Orvane-Key", door.key}}, "{}", "application/json");
        if (res && res->status == 200 && res->body == "[]")
            calls.times.push_back(ms_since(start));
        else
            ++calls.failed;
        std::this_thread::sleep_for(milliseconds(20));
    }
    std::sort(calls.times.begin(), calls.times.end());
    return calls;
}

// Both keyed clients' requests during `seconds` of one keyless flood; true
// when none failed and each was answered within 2 s.
bool measure_flood(const orvane::bench::ServeProcess& door, Kind kind, int count, const char* name, int seconds) {
    Besiegers flood(door.port, kind, count);
    const auto ready_by = Clock::now() + std::chrono::seconds(10);
    while (flood.open() < std::min(count, 480) && Clock::now() < ready_by)
        std::this_thread::sleep_for(milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int open_at_start = flood.open();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    KeyedCalls fresh;
    std::thread fresh_client([&] { fresh = keyed_calls(door, false, end); });
    KeyedCalls kept = keyed_calls(door, true, end);
    fresh_client.join();

    std::printf("  %s: open %d, reopened %d", name, open_at_start, flood.reopened());
    if (flood.largest_reply() > 0) std::printf(", replies of up to %zu bytes read", flood.largest_reply());
    std::printf("\n");
    bool ok = true;
    for (const auto& [client, calls] : {std::pair{"new connection each", &fresh}, std::pair{"kept alive", &kept}}) {
        const bool within = calls->failed == 0 && !calls->times.empty() && calls->times.back() <= 2000;
        ok = ok && within;
        const auto& t = calls->times;
        std::printf("    %-20s %5zu answered, %3d failed  median %8.1f ms  max %8.1f ms  (%s)\n", client, t.size(),
                    calls->failed, t.empty() ? 0.0 : t[t.size() / 2], t.empty() ? 0.0 : t.back(),
                    within ? "none failed, each within 2 s" : "FAILED OR ABOVE 2 s");
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane;
    const int samples = std::max(1, argc > 1 ? std::atoi(argv[1]) : 12);
    const int flood_seconds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 20);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    char dir_template[] = "/tmp/orvane-siege-XXXXXX";
    if (!mkdtemp(dir_template)) throw std::runtime_error("cannot make a temporary folder");
    const std::filesystem::path data_home = dir_template;

    bench::ServeProcess door = bench::start_serve(data_home.string());
    httplib::Client client("127.0.0.1", door.port);
    if (auto res = client.Post("/ipc/init_db", {{"X-Orvane-Key", door.key}}, "{}", "application/json");
        !res || res->status != 200)
        throw std::runtime_error("init_db failed");
    std::this_thread::sleep_for(std::chrono::seconds(1));

    bool ok = measure_floods(door);
    std::printf("keyed request on a new connection (%d samples) while the door is besieged by\n", samples);
    ok = measure_siege(door, Kind::idle, 300, "300 idle connections", samples) && ok;
    ok = measure_siege(door, Kind::one_byte, 300, "300 connections that sent one byte", samples) && ok;
    ok = measure_siege(door, Kind::slowloris, 100, "100 reconnecting slowloris", samples) && ok;
    std::printf("keyed requests for %d s each, on a new connection each and on a kept-alive one, during\n",
                flood_seconds);
    ok = measure_flood(door, Kind::churning_heads, 600, "600 churning unfinished heads", flood_seconds) && ok;
    ok = measure_flood(door, Kind::kept_alive_page, 560, "560 kept alive after GET /", flood_seconds) && ok;
    ok = measure_flood(door, Kind::slow_page_reader, 32, "32 slow readers of the largest page file", flood_seconds) &&
         ok;

    bench::stop_serve(door);
    std::filesystem::remove_all(data_home);
    return ok ? 0 : 1;
}
