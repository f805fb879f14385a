#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"

namespace orvane {

// Restores the live database from `file_path`, never losing it to a file the
// app could not work with, and taking over the file's records only: never its
// code (triggers, views, checks, defaults) nor an unfinished transaction.
//
// The chosen path is first followed through every symbolic link in it to the
// file itself (a path that cannot be is refused), and that file is the one
// checked and copied. Before anything is copied, it must be a regular file (a
// folder, device, pipe or socket is refused without waiting on it) whose
// header shows a SQLite database in UTF-8 exactly as long as the header
// states. It is then copied, with a rollback journal or write-ahead log
// lying beside it (beside the file itself, where SQLite looks for them, not
// beside a link to it), to a private file beside the live database, where
// SQLite rolls back what was never committed. That copy must be sound, hold a
// `companies` table, hold nothing but our own tables and indexes (a view,
// trigger or table of any other name is refused by name), and, brought up to
// date as init_db does, have exactly our columns (a column this version does
// not know is refused). Its rows are then written by explicit column lists
// into a new database that init_db's own statements created, whose every list
// must read through the commands' row readers. Only that new database is
// written into the live one (online backup interface, under the process's
// write lock, in one transaction), which stays in rollback-journal mode. A
// refused or failed restore leaves the live database byte for byte as it was.
// Throws CommandFailure("Failed to restore database: ...").
void restore_database(const AppState& state, const std::string& file_path);

// The names of the steps of a restore that follow the copy of the chosen
// file, in order, as the fault hook sees them; the last, "overwrite", is the
// point between the parts of the live database's overwrite.
const std::vector<std::string>& restore_steps();

// For tests: called with each step's name as a restore reaches it; a DbError
// it throws fails the restore there. An empty function removes it.
void set_restore_fault(std::function<void(std::string_view step)> fault);

}  // namespace orvane
