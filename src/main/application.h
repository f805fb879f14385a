#pragma once
// The start-up that the window and the loopback door share: the compiled
// configuration, the data folder and database pool, the commands and the
// updater. Every failure here is fatal (status 101).
#include <memory>

#include "core/dispatcher.h"
#include "core/registry.h"
#include "core/startup.h"
#include "shell/config.h"
#include "shell/updater.h"

namespace orvane {

struct Application {
    shell::AppContext context;
    DataPaths paths;
    std::shared_ptr<AppState> state;
    CommandRegistry registry;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<shell::Updater> updater;
};

// Builds the context on its own large-stack thread, creates the data folder,
// prints the two path lines, opens the pool and registers every command.
// Never returns on failure: prints the reason and exits with status 101.
std::unique_ptr<Application> start_application();

}  // namespace orvane
