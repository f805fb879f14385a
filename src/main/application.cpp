#include "main/application.h"

#include <exception>
#include <iostream>
#include <string>

#include "main/commands.h"
#include "shell/updater_commands.h"

namespace orvane {

std::unique_ptr<Application> start_application() {
    auto app = std::make_unique<Application>();
    try {
        app->context = shell::build_app_context_on_large_stack(shell::embedded_page());
    } catch (const std::exception& e) {
        exit_fatal(std::string("building the generated application context failed: ") + e.what());
    }

    app->paths = data_paths_from_environment();
    try {
        app->state = start_core(app->paths, std::cout);
    } catch (const StartupError& e) {
        exit_fatal(e.what());
    }

    register_all_commands(app->registry);
    app->dispatcher = std::make_unique<Dispatcher>(app->state, app->registry);
    app->updater = std::make_unique<shell::Updater>(shell::compiled_updater_settings(app->context));
    return app;
}

}  // namespace orvane
