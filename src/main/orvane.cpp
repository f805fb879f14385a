// orvane: the desktop app. Start-up of the core, then the application window
// until it is closed.
#include <exception>
#include <string>

#include "main/application.h"
#include "shell/window.h"

int main(int, char** argv) {
    using namespace orvane;
    auto app = start_application();
    try {
        shell::run_window({&app->context, app->dispatcher.get(), app->updater.get(), app->paths.app_folder, argv});
    } catch (const std::exception& e) {
        exit_fatal(std::string("running the application failed: ") + e.what());
    }
}
