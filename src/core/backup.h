#pragma once
#include <functional>
#include <string>

#include "core/app_state.h"

namespace orvane {

// The backup file name for a database path and a local time stamp text
// ("20240301_081500"): every trailing ".db" removed, then "_backup_", the
// stamp and ".db".
std::string backup_path_for(const std::string& db_path, const std::string& stamp);

// Writes a consistent copy of the live database beside it (SQLite's online
// backup into a locked private file, then renamed) and returns its path.
// Throws CommandFailure("Failed to backup database: ...").
std::string backup_database(const AppState& state);

// Copies every page of `from` into `to` through SQLite's online backup,
// retrying while either side is busy. With `pages_per_step` > 0 the copy goes
// in parts of that many pages, `between_parts` running after each part but
// the last; whatever it throws ends the copy. `to` is written inside one
// transaction: on any failure it keeps what it had. Throws DbError.
void copy_database(sqlite3* to, sqlite3* from, int pages_per_step = -1,
                   const std::function<void()>& between_parts = {});

}  // namespace orvane
