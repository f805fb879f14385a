// Resident memory of the loopback door around large replies: the door
// (orvane-serve) on the benchmark database (100,000 events), 150 get_events
// replies in a row, then a pause. Prints the resident size when idle, at its
// peak and once settled, and whether the settled size is within three replies'
// size of the idle one.
//
//   orvane_bench_door_memory [REPLIES]     (ORVANE_BENCH_DIVISOR shrinks the data)
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

#include "fixture.h"

namespace {

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"), or -1.
long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

double mb(long kb) {
    return kb / 1024.0;
}

// The door process, started on the data folder, and its address.
struct Door {
    pid_t pid = -1;
    int port = 0;
    std::string key;
};

Door start_door(const std::string& data_home) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    Door door;
    door.pid = fork();
    if (door.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        execl(ORVANE_SERVE, ORVANE_SERVE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char buf[512];
    const std::regex serving(R"(Serving at http://127\.0\.0\.1:(\d+)/#key=([0-9a-f]+))");
    while (fgets(buf, sizeof buf, lines)) {
        std::smatch m;
        std::string line(buf);
        if (std::regex_search(line, m, serving)) {
            door.port = std::stoi(m[1]);
            door.key = m[2];
            break;
        }
    }
    if (!door.port) throw std::runtime_error("orvane-serve did not start");
    // The pipe stays open (and unread) for the door's life; it prints no more.
    return door;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane;
    const int replies = argc > 1 ? std::atoi(argv[1]) : 150;
    bench::Fixture fixture(bench::fixture_size_from_environment());
    const std::string data_home = std::filesystem::path(fixture.db_path()).parent_path().parent_path().string();

    Door door = start_door(data_home);
    httplib::Client client("127.0.0.1", door.port);
    client.set_read_timeout(120, 0);
    const httplib::Headers headers = {{"X-Orvane-Key", door.key}};
    auto call = [&](const char* name) {
        auto res = client.Post((std::string("/ipc/") + name).c_str(), headers, "{}", "application/json");
        if (!res || res->status != 200) throw std::runtime_error(std::string(name) + " failed");
        return res->body.size();
    };

    call("init_db");
    call("get_companies");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long idle = status_kb(door.pid, "VmRSS");

    size_t reply_bytes = 0;
    long peak = idle;
    for (int i = 0; i < replies; ++i) {
        reply_bytes = call("get_events");
        peak = std::max(peak, status_kb(door.pid, "VmRSS"));
    }
    peak = std::max(peak, status_kb(door.pid, "VmHWM"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long settled = status_kb(door.pid, "VmRSS");

    kill(door.pid, SIGTERM);
    waitpid(door.pid, nullptr, 0);

    const double reply_mb = reply_bytes / (1024.0 * 1024.0);
    const double bound = mb(idle) + 3 * reply_mb;
    std::printf("door resident size over %d get_events replies of %.1f MB (%ld events)\n", replies, reply_mb,
                fixture.size().events);
    std::printf("  idle     %8.1f MB\n  peak     %8.1f MB\n  settled  %8.1f MB\n", mb(idle), mb(peak), mb(settled));
    std::printf("  settled is %s idle + 3 replies (%.1f MB)\n", mb(settled) <= bound ? "within" : "ABOVE", bound);
    return mb(settled) <= bound ? 0 : 1;
}
