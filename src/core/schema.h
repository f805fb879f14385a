#pragma once
#include "core/app_state.h"

namespace orvane {

// Makes sure the attachments folder exists, then creates and migrates the
// schema with a fixed list of statements, each committed on its own. Safe to
// run any number of times. Throws CommandFailure with the failing step's text.
void init_db(const AppState& state);

// The statements of init_db on one connection the caller holds (with the
// process's write lock when it is the live database). Throws CommandFailure.
void migrate_schema(Connection& c);

}  // namespace orvane
