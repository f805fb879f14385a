#pragma once
#include <string>

#include "core/app_state.h"

namespace orvane {

// The backup file name for a database path and a local time stamp text
// ("20240301_081500"): every trailing ".db" removed, then "_backup_", the
// stamp and ".db".
std::string backup_path_for(const std::string& db_path, const std::string& stamp);

// Writes a consistent copy of the live database beside it (SQLite's online
// backup into a temporary file, then renamed) and returns its path.
// Throws CommandFailure("Failed to backup database: ...").
std::string backup_database(const AppState& state);

// Checks that `file_path` is a sound SQLite database holding a `companies`
// table, copies it into the live database through the online backup
// interface, then brings its schema up to date. A refused or failed restore
// leaves the live database as it was.
// Throws CommandFailure("Failed to restore database: ...").
void restore_database(const AppState& state, const std::string& file_path);

}  // namespace orvane
