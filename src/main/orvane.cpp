// orvane: the desktop app. Start-up of the core, then the application window
// until it is closed.
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "core/dispatcher.h"
#include "core/registry.h"
#include "core/startup.h"
#include "main/commands.h"
#include "shell/config.h"
#include "shell/updater_commands.h"
#include "shell/window.h"

int main(int, char** argv) {
    using namespace orvane;

    shell::AppContext context = [] {
        try {
            return shell::build_app_context_on_large_stack(shell::embedded_page());
        } catch (const std::exception& e) {
            exit_fatal(std::string("building the generated application context failed: ") + e.what());
        }
    }();

    const DataPaths paths = data_paths_from_environment();
    std::shared_ptr<AppState> state;
    try {
        state = start_core(paths, std::cout);
    } catch (const StartupError& e) {
        exit_fatal(e.what());
    }

    CommandRegistry registry;
    register_all_commands(registry);
    Dispatcher dispatcher(state, registry);
    shell::Updater updater(shell::compiled_updater_settings(context));

    try {
        shell::run_window({&context, &dispatcher, &updater, paths.app_folder, argv});
    } catch (const std::exception& e) {
        exit_fatal(std::string("running the application failed: ") + e.what());
    }
}
