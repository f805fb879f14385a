/*
 * Runs orvane-serve as a child process and reads its memory use from /proc. start_serve forks; the
 * child points its stdout at a pipe, sets XDG_DATA_HOME and execs ORVANE_SERVE, while the parent
 * reads that pipe line by line until the "Serving at" line gives the port and key. stop_serve
 * takes the ServeProcess that start_serve returned and marks it stopped, so calling it twice does
 * nothing. status_kb takes any pid, such as the serve child's.
 */
#include "serve_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace orvane::bench {

ServeProcess start_serve(const std::string& data_home) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    ServeProcess serve;
    serve.pid = fork();
    if (serve.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        // If exec fails, the child exits with 127 and the parent reads end-of-file, so the port
        // stays 0 and start_serve throws.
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
            serve.port = std::stoi(m[1]);
            serve.key = m[2];
            break;
        }
    }
    if (!serve.port) throw std::runtime_error("orvane-serve did not start");
    // The pipe stays open (and unread) for the process's life; it prints no more.
    return serve;
}

void stop_serve(ServeProcess& serve) {
    if (serve.pid <= 0) return;
    kill(serve.pid, SIGTERM);
    waitpid(serve.pid, nullptr, 0);
    serve.pid = -1;
}

long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

}  // namespace orvane::bench
