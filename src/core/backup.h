#pragma once
#include <chrono>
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

// Restores the live database from `file_path`, never losing it to a file the
// app could not work with. The file is copied to a private file beside the
// live database first; the copy must be exactly as long as its header states,
// a sound SQLite database holding a `companies` table, and, once switched to
// the rollback journal and brought up to date as init_db does, every list the
// page loads must read through the commands' row readers. Only then is the
// copy written into the live database (online backup interface, under the
// process's write lock), which stays in rollback-journal mode. A refused or
// failed restore leaves the live database as it was.
// Throws CommandFailure("Failed to restore database: ...").
void restore_database(const AppState& state, const std::string& file_path);

// The name start of the private copy a restore checks ("…/events_restore.partial-").
std::string restore_copy_prefix(const std::string& db_path);

// Removes what interrupted backups and restores left beside the database
// (`events_backup_….partial-…` and `events_restore.partial-…`, with their
// journals) once unchanged for `min_age`: younger ones may still be in use by
// another process on the same folder. Failures are ignored. Runs at start-up
// and before every backup.
void clear_partial_files(const std::string& db_path, std::chrono::seconds min_age = std::chrono::minutes(10));

}  // namespace orvane
