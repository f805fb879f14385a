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
//
// Exits non-zero when a bound is missed.
//
//   orvane_bench_door_siege [SAMPLES]     (timed requests per siege, default 12)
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
#include <filesystem>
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

// A TCP socket to 127.0.0.1:port, connecting (non-blocking) or connected.
int connect_to(int port, bool blocking) {
    int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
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

enum class Kind { idle, one_byte, slowloris };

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

private:
    struct Socket {
        int fd = -1;
        bool connected = false;
        int lines = 0;
        Clock::time_point next_line{};
    };

    void run() {
        std::vector<Socket> sockets(static_cast<size_t>(count_));
        const auto give_up = Clock::now() + std::chrono::minutes(10);
        int opened = 0;
        while (!stop_ && Clock::now() < give_up) {
            for (auto& s : sockets) {
                if (s.fd >= 0) continue;
                s = Socket{connect_to(port_, false)};
                if (s.fd >= 0 && opened++ >= count_) ++reopened_;
            }
            std::vector<pollfd> fds;
            for (auto& s : sockets) fds.push_back({s.fd, short(s.connected ? POLLIN : POLLOUT), 0});
            ::poll(fds.data(), fds.size(), 50);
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
                } else if (alive && s.connected && (fds[i].revents & (POLLIN | POLLERR | POLLHUP))) {
                    char buf[4096];
                    alive = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT) > 0;
                }
                if (alive && s.connected && kind_ == Kind::slowloris && now >= s.next_line) {
                    alive = send(s, "X-Line-" + std::to_string(s.lines++) + ": y\r\n");
                    s.next_line = now + std::chrono::seconds(1);
                }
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
        }
        return false;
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

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane;
    const int samples = std::max(1, argc > 1 ? std::atoi(argv[1]) : 12);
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

    bench::stop_serve(door);
    std::filesystem::remove_all(data_home);
    return ok ? 0 : 1;
}
