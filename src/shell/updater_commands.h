#pragma once
// The "updater" platform commands, shared by both front doors.
#include <functional>
#include <string_view>

#include "shell/bridge.h"
#include "shell/config.h"
#include "shell/updater.h"

namespace orvane::shell {

// Runs "check" or "download_and_install" to its end on the calling thread
// (they block on the network: never call on the UI thread) and calls `done`.
// After a successful install, `installed` runs once the reply has been given.
// Returns false for any other command, or when `updater` is null.
// The updater settings of the compiled configuration: its first endpoint,
// its public key and the package version; the running program is replaced.
UpdaterSettings compiled_updater_settings(const AppContext& context);

bool run_updater_command(Updater* updater, std::string_view command, const BridgeDone& done,
                         const std::function<void()>& installed);

}  // namespace orvane::shell
