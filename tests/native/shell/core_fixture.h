#pragma once
// A real core (fresh data folder, every command registered) and a bridge over
// it, for the tests of the bridge and the loopback door.
#include <memory>
#include <sstream>

#include "core/dispatcher.h"
#include "core/registry.h"
#include "core/startup.h"
#include "main/commands.h"
#include "shell/bridge.h"
#include "support/test_app.h"

namespace orvane::shell::testing {

class CoreFixture {
public:
    CoreFixture() {
        std::ostringstream lines;
        state_ = start_core(data_paths_under((dir_.path() / "data").string()), lines);
        register_all_commands(registry_);
        dispatcher_ = std::make_unique<Dispatcher>(state_, registry_, 4);
    }
    Dispatcher& dispatcher() { return *dispatcher_; }
    const AppState& state() const { return *state_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    orvane::testing::TempDir dir_;
    std::shared_ptr<AppState> state_;
    CommandRegistry registry_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace orvane::shell::testing
