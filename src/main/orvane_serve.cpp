// orvane-serve [--port N]: the loopback door. The same start-up as orvane,
// then the embedded page and the command bridge over HTTP on 127.0.0.1 only.
// Prints "Serving at http://127.0.0.1:PORT/#key=KEY" once it listens.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "main/application.h"
#include "shell/bridge.h"
#include "shell/door.h"

namespace {

// Prints the usage line, to standard output when help was asked for (status 0) and to standard
// error otherwise, then exits the process.
[[noreturn]] void usage(int status) {
    (status == 0 ? std::cout : std::cerr) << "usage: orvane-serve [--port N]\n";
    std::exit(status);
}

// Returns the last port given, or 0 when none is given. Both `--port N` and `--port=N` work; any
// other argument, including a trailing `--port` with no value, ends the process with status 2.
int port_from_arguments(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h") usage(0);
        if (arg == "--port" && i + 1 < argc) {
            value = argv[++i];
        } else if (arg.starts_with("--port=")) {
            value = std::string(arg.substr(7));
        } else {
            usage(2);
        }
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        // Refuses an empty value, trailing characters (as in `80x`) and anything outside 0 to
        // 65535.
        if (value.empty() || *end != '\0' || n < 0 || n > 65535) usage(2);
        port = int(n);
    }
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane;
    const int port = port_from_arguments(argc, argv);
    // A write to a peer that has closed its connection then fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    auto app = start_application();
    shell::DoorPlatform platform(app->updater.get());
    shell::Bridge bridge(*app->dispatcher, *app->context.capability, platform);
    shell::Door door(bridge, platform, *app->context.page, shell::make_bridge_key());
    try {
        door.bind(port);
    } catch (const std::exception& e) {
        exit_fatal(std::string("running the application failed: ") + e.what());
    }
    std::cout << "Serving at " << door.address() << std::endl;
    door.run();
    return 0;
}
