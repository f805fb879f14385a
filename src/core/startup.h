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

// Where the process was started without a standard output (descriptor 1
// closed), puts /dev/null there: the path lines then go nowhere and start-up
// goes on, and no file opened later can take descriptor 1 and be written to
// as standard output. An open standard output is left as it is, even one that
// cannot be written, whose path lines then fail start-up. Called before
// anything opens a file.
void fill_missing_standard_output();

// Creates both folders, prints "Database path: …" and "SQLite path: …" to
// `out`, opens the pool (its first connection at once) and builds the state.
// Does no schema work. Throws StartupError, also when the lines cannot be
// written ("failed printing to stdout" and the cause).
std::shared_ptr<AppState> start_core(const DataPaths& paths, std::ostream& out);

// Prints `message` on standard error and ends the process with status 101.
[[noreturn]] void exit_fatal(const std::string& message);

}  // namespace orvane
