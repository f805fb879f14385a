#pragma once
// The application window: a frameless GTK window with a WebKit web view that
// shows the embedded page from the "orvane://app" origin and carries the
// command bridge over that scheme's "/ipc/NAME" requests.
#include <string>

#include "core/dispatcher.h"
#include "shell/config.h"
#include "shell/updater.h"

namespace orvane::shell {

struct WindowRun {
    const AppContext* context;
    Dispatcher* dispatcher;
    Updater* updater;
    std::string app_folder;  // holds the database and its backups; web-view data in <app_folder>/webview
    char** argv;             // for the restart after an update
};

// Opens the window and runs the GTK main loop on the calling (main) thread.
// Closing the window ends the process with status 0; never returns. Throws
// std::runtime_error when GTK cannot start (no display).
[[noreturn]] void run_window(const WindowRun& run);

}  // namespace orvane::shell
