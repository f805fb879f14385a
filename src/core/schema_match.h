#pragma once
// A database file from elsewhere held against this version's own schema (as
// init_db's statements create it on a new file), and the move of its records
// into that schema.
#include <string>
#include <string_view>

#include "core/sqlite.h"

namespace orvane {

// "its TABLE cannot be read, so it is not an Orvane database this version
// can use (DETAIL)".
std::string unusable_table(std::string_view table, const std::string& detail);

// Why the database open on `c` holds anything besides our tables and indexes
// (and SQLite's own bookkeeping), naming it, or "". A table of ours must be
// an ordinary table, not a view or a virtual table.
std::string objects_not_ours(Connection& c);

// Why the tables of ours in `c`, brought up to date, lack a column of ours,
// have a column this version does not know, or compute one, or "".
std::string columns_not_ours(Connection& c);

// Inserts the rows of every table of ours in the database attached to `c`
// as `from` into the same table of `c`'s main database, by explicit column
// lists, and keeps each table's ids ahead of every id `from` has given.
// Runs inside the caller's transaction. Returns why a table's rows cannot be
// taken over (a constraint of ours they break), or "". Throws DbError.
std::string copy_our_records(Connection& c, const std::string& from);

}  // namespace orvane
