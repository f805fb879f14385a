// Resident memory of the loopback door around large replies: the door
// (orvane-serve) on the benchmark database (100,000 events), 150 get_events
// replies in a row, then a pause. Prints the resident size when idle, at its
// peak and once settled, and whether the settled size is within three replies'
// size of the idle one.
//
//   orvane_bench_door_memory [REPLIES]     (ORVANE_BENCH_DIVISOR shrinks the data)
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fixture.h"
#include "serve_process.h"

int main(int argc, char** argv) {
    using namespace orvane;
    const int replies = argc > 1 ? std::atoi(argv[1]) : 150;
    bench::Fixture fixture(bench::fixture_size_from_environment());
    const std::string data_home = std::filesystem::path(fixture.db_path()).parent_path().parent_path().string();

    bench::ServeProcess door = bench::start_serve(data_home);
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
    const long idle = bench::status_kb(door.pid, "VmRSS");

    size_t reply_bytes = 0;
    long peak = idle;
    for (int i = 0; i < replies; ++i) {
        reply_bytes = call("get_events");
        peak = std::max(peak, bench::status_kb(door.pid, "VmRSS"));
    }
    peak = std::max(peak, bench::status_kb(door.pid, "VmHWM"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long settled = bench::status_kb(door.pid, "VmRSS");

    bench::stop_serve(door);

    const double reply_mb = reply_bytes / (1024.0 * 1024.0);
    const double bound = bench::mb(idle) + 3 * reply_mb;
    std::printf("door resident size over %d get_events replies of %.1f MB (%ld events)\n", replies, reply_mb,
                fixture.size().events);
    std::printf("  idle     %8.1f MB\n  peak     %8.1f MB\n  settled  %8.1f MB\n", bench::mb(idle), bench::mb(peak),
                bench::mb(settled));
    std::printf("  settled is %s idle + 3 replies (%.1f MB)\n", bench::mb(settled) <= bound ? "within" : "ABOVE",
                bound);
    return bench::mb(settled) <= bound ? 0 : 1;
}
