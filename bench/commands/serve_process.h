#pragma once
// orvane-serve as a child process for the door benchmarks, and its resident
// size as /proc reports it.
#include <sys/types.h>

#include <string>

namespace orvane::bench {

struct ServeProcess {
    pid_t pid = -1;
    int port = 0;
    std::string key;
};

// Starts ORVANE_SERVE with XDG_DATA_HOME set to `data_home` and waits for its
// "Serving at …" line. Throws std::runtime_error when it does not start.
ServeProcess start_serve(const std::string& data_home);
// SIGTERM, then waits for it to end.
void stop_serve(ServeProcess& serve);

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"), or -1.
long status_kb(pid_t pid, const std::string& field);

inline double mb(long kb) {
    return kb / 1024.0;
}

}  // namespace orvane::bench
