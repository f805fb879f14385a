#include "main/application.h"

#include <malloc.h>

#include <exception>
#include <iostream>
#include <string>

#include "main/commands.h"
#include "shell/updater_commands.h"

namespace orvane {

namespace {

// Replies run to tens of megabytes. By default glibc raises its mmap threshold
// after the first such block is freed, and from then on keeps every large
// reply on a heap that never shrinks. Fixed thresholds keep large blocks in
// mappings of their own (returned to the system on free) and trim the heaps'
// free tops, so the resident size comes back after large replies.
void return_large_blocks_to_the_system() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

}  // namespace

std::unique_ptr<Application> start_application() {
    fill_missing_standard_output();
    return_large_blocks_to_the_system();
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
