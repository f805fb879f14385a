#pragma once
// Start-up of the native core: the data folder, the two path lines and the
// database pool. Everything the window and the loopback door share.
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/app_state.h"

namespace orvane {

// A fatal start-up failure: printed on standard error, exit status 101.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DataPaths {
    std::string data_folder;   // $XDG_DATA_HOME, else $HOME/.local/share, else "."
    std::string app_folder;    // data folder / com.halvorine.orvane
    std::string db_path;       // app folder / events.db
    std::string storage_path;  // app folder / attachments
};

DataPaths data_paths_from_environment();
DataPaths data_paths_under(const std::string& data_folder);

// Creates both folders, prints "Database path: …" and "SQLite path: …" to
// `out`, opens the pool (its first connection at once) and builds the state.
// Does no schema work. Throws StartupError.
std::shared_ptr<AppState> start_core(const DataPaths& paths, std::ostream& out);

// Prints `message` on standard error and ends the process with status 101.
[[noreturn]] void exit_fatal(const std::string& message);

}  // namespace orvane
