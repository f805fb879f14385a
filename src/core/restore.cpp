#include "core/restore.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/backup.h"
#include "core/database_file.h"
#include "core/failure.h"
#include "core/partial_files.h"
#include "core/query.h"
#include "core/record_form.h"
#include "core/records.h"
#include "core/schema.h"
#include "core/schema_match.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

std::function<void(std::string_view)>& restore_fault() {
    static std::function<void(std::string_view)> fault;
    return fault;
}

void reach(std::string_view step) {
    if (const auto& fault = restore_fault()) fault(step);
}

// Why the database open on `db` is no sound database of ours, or "".
// Reading it first rolls back what a rollback journal beside it holds.
std::string soundness_refusal(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        std::string cause = database_cause(db, rc);
        sqlite3_finalize(stmt);
        if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOTADB) return "the file is not a SQLite database";
        return "the file cannot be read as a SQLite database: " + cause;
    }
    rc = sqlite3_step(stmt);
    std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
    int code = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) {
        if ((code & 0xff) == SQLITE_NOTADB) return "the file is not a SQLite database";
        return "the file cannot be read as a SQLite database: " + database_cause(db, rc);
    }
    if (verdict != "ok") return "the database file is damaged (" + verdict + ")";

    rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'companies'", -1, &stmt,
                            nullptr);
    bool has_companies = rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    if (!has_companies) return "the database holds no organisations table, so it is not an Orvane database";
    return "";
}

// Every row of `table` read through the row reader of R, as the list
// commands read them; the columns R needs must be there even when the table
// has no rows. Throws DbError with the reader's cause.
template <class R>
void read_every_row(Connection& c, const char* table) {
    Statement s = c.prepare(std::string("SELECT * FROM ") + table);
    for (const auto& f : RecordForm<R>::fields)
        if (s.column_index(f.name) < 0) throw DbError("no column found for name: " + std::string(f.name));
    if (!s.step()) return;
    RowReader<R> reader(s);
    R r{};
    do reader.read(r);
    while (s.step());
}

// Why the lists the page loads cannot be read from `c`, or "".
std::string unreadable_list(Connection& c) {
    struct List {
        const char* table;
        void (*read)(Connection&, const char*);
    };
    static const List kLists[] = {
        {"companies", read_every_row<Company>},
        {"persons", read_every_row<Person>},
        {"events", read_every_row<Event>},
        {"assets", read_every_row<Asset>},
        {"attachments", read_every_row<Attachment>},
        {"relationships", read_every_row<Relationship>},
        {"reminders", read_every_row<Reminder>},
        {"custom_types", read_every_row<CustomType>},
        {"entity_relationships", read_every_row<EntityRelationship>},
        {"history", read_every_row<HistoryRecord>},
    };
    for (const List& list : kLists) {
        try {
            list.read(c, list.table);
        } catch (const DbError& e) {
            return unusable_table(list.table, e.what());
        }
    }
    return "";
}

// One restore under way; its private files go (connections first) when it ends.
struct Restore {
    const AppState& state;
    std::string chosen;  // the chosen file's own path, every symbolic link followed
    std::optional<PartialFile> copy_file;
    std::unique_ptr<Connection> copy;
    std::optional<PartialFile> rebuilt_file;
    std::unique_ptr<Connection> rebuilt;
};

// Copies a file lying beside the chosen one (its journal or log) to `to`.
std::string copy_side_file(const std::string& from, const std::string& to, const char* what) {
    ChosenFile side;
    if (std::string why = side.open(from); !why.empty()) return std::string("its ") + what + " cannot be read: " + why;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::string("its ") + what + " cannot be copied: " + os_error_text(errno);
    std::string why = side.copy_to(fd);
    ::close(fd);
    return why.empty() ? "" : std::string("its ") + what + " cannot be copied: " + why;
}

// The path of the file `path` names, with every symbolic link in it
// followed (SQLite looks for a database's journal and log beside that file,
// not beside a link to it), in `resolved`; or why it cannot be taken.
std::string resolve_chosen_path(const std::string& path, std::string& resolved) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        resolved = real;
        ::free(real);
        return "";
    }
    const int err = errno;
    // What the path itself names, when it tells more (no such file, a
    // folder, a pipe behind a link of /proc that names no path).
    ChosenFile named;
    if (std::string why = named.open(path); !why.empty()) return why;
    return "the chosen path cannot be followed to the file itself: " + os_error_text(err);
}

// Whether SQLite would take the file at `path` as there: something that is
// not a regular file, or a regular file with at least one byte (an empty
// journal or log counts as none), every link followed.
bool there_for_sqlite(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return false;
    return !fs::is_regular_file(status) || fs::file_size(path, ec) > 0;
}

// Why the journal or log beside the chosen file is one SQLite refuses to
// open, or "". SQLite never follows a symbolic link to a database's
// rollback journal or write-ahead log: it cannot open a database whose hot
// journal, or whose log with bytes in it, is a link, nor a database in
// write-ahead-log mode whose log is a link of any kind, even to nothing.
std::string side_link_refusal(const std::string& journal, const std::string& wal, const ChosenFile& chosen) {
    std::error_code ec;
    auto is_link = [&ec](const std::string& path) { return fs::is_symlink(fs::symlink_status(path, ec)); };
    if (is_link(journal) && there_for_sqlite(journal))
        return "its rollback journal is a symbolic link, which SQLite does not open: " + journal;
    // Bytes 18 and 19 of the header are 2 in write-ahead-log mode.
    const bool wal_mode = chosen.header_size() > 19 && (chosen.header()[18] == 2 || chosen.header()[19] == 2);
    if (is_link(wal) && (wal_mode || there_for_sqlite(wal)))
        return "its write-ahead log is a symbolic link, which SQLite does not open: " + wal;
    return "";
}

// Checks the chosen file's header and copies it, with the rollback journal
// and write-ahead log beside it (beside the file itself, when it was chosen
// through a symbolic link), to the private copy.
std::string take_chosen_file(Restore& r) {
    std::string real_path;
    if (std::string why = resolve_chosen_path(r.chosen, real_path); !why.empty()) return why;
    r.chosen = std::move(real_path);
    ChosenFile chosen;
    if (std::string why = chosen.open(r.chosen); !why.empty()) return why;
    std::error_code ec;
    const std::string journal = r.chosen + "-journal", wal = r.chosen + "-wal";
    // A writer that ended inside a transaction can have left pages of it in
    // the file; its journal, taken along, rolls them back on the copy.
    const bool journal_there = fs::exists(fs::symlink_status(journal, ec)) && fs::file_size(journal, ec) > 0 && !ec;
    if (std::string why = header_refusal(chosen.header(), chosen.header_size(), chosen.length(),
                                         journal_there ? LengthRule::whole_pages : LengthRule::stated);
        !why.empty())
        return why;
    if (std::string why = side_link_refusal(journal, wal, chosen); !why.empty()) return why;
    try {
        r.copy_file.emplace(restore_copy_prefix(r.state.db_path));
    } catch (const DbError& e) {
        return std::string("the file cannot be copied: ") + e.what();
    }
    if (std::string why = chosen.copy_to(r.copy_file->fd()); !why.empty()) return "the file cannot be copied: " + why;
    if (journal_there)
        if (std::string why = copy_side_file(journal, r.copy_file->path() + "-journal", "rollback journal");
            !why.empty())
            return why;
    // A log that is a link is one SQLite passes over (see side_link_refusal).
    if (const fs::file_status wal_status = fs::symlink_status(wal, ec);
        fs::exists(wal_status) && !fs::is_symlink(wal_status))
        if (std::string why = copy_side_file(wal, r.copy_file->path() + "-wal", "write-ahead log"); !why.empty())
            return why;
    return "";
}

std::string open_copy(Restore& r) {
    r.copy = std::make_unique<Connection>(r.copy_file->path());
    return "";
}

std::string check_copy(Restore& r) {
    return soundness_refusal(r.copy->handle());
}

// Ends the write-ahead log or rollback journal of the copy: the file alone
// then holds its last committed state.
std::string settle_copy(Restore& r) {
    Statement mode = r.copy->prepare("PRAGMA journal_mode = DELETE");
    std::string now = mode.step() ? reinterpret_cast<const char*>(sqlite3_column_text(mode.handle(), 0)) : "";
    if (now != "delete") return "the file cannot be taken out of its " + now + " journal mode";
    return "";
}

std::string measure_copy(Restore& r) {
    ChosenFile settled;
    if (std::string why = settled.open(r.copy_file->path()); !why.empty()) return why;
    return header_refusal(settled.header(), settled.header_size(), settled.length());
}

std::string check_objects(Restore& r) {
    return objects_not_ours(*r.copy);
}

std::string migrate_copy(Restore& r) {
    migrate_schema(*r.copy);
    return "";
}

std::string check_columns(Restore& r) {
    return columns_not_ours(*r.copy);
}

// Writes the copy's rows, column by named column, into a new database that
// init_db's statements created, and keeps each table's ids ahead of every id
// it has ever given.
std::string rebuild(Restore& r) {
    r.copy.reset();
    r.rebuilt_file.emplace(restore_copy_prefix(r.state.db_path));
    r.rebuilt = std::make_unique<Connection>(r.rebuilt_file->path());
    Connection& c = *r.rebuilt;
    migrate_schema(c);
    // A private file, thrown away unless whole: no syncs, and room to build
    // its indexes in memory.
    c.execute_script("PRAGMA synchronous = OFF; PRAGMA cache_size = -65536; PRAGMA foreign_keys = OFF");
    {
        Statement attach = c.prepare("ATTACH DATABASE ? AS restored");
        attach.bind(1, r.copy_file->path());
        attach.run();
    }
    std::string why;
    c.execute_script("BEGIN");
    try {
        why = copy_our_records(c, "restored");
    } catch (...) {
        try {
            c.execute_script("ROLLBACK");
        } catch (const DbError&) {
            // the transaction ended with the failure
        }
        throw;
    }
    c.execute_script(why.empty() ? "COMMIT" : "ROLLBACK");
    c.execute_script("DETACH DATABASE restored; PRAGMA foreign_keys = ON");
    r.copy_file.reset();  // its room on disk is free again before the live file grows
    return why;
}

std::string read_rebuilt(Restore& r) {
    return unreadable_list(*r.rebuilt);
}

// The live database's overwrite, in parts of this many pages.
constexpr int kPagesPerPart = 256;

std::string write_into_live(Restore& r) {
    auto live = r.state.pool->acquire_for_writing();
    // A live file left in write-ahead-log mode (by an earlier version's
    // restore) is switched back first, which needs the other connections
    // closed; when that fails nothing has changed yet.
    r.state.pool->close_idle();
    live->execute_script("PRAGMA journal_mode = DELETE");
    copy_database(live->handle(), r.rebuilt->handle(), kPagesPerPart, [] { reach("overwrite"); });
    return "";
}

struct Step {
    const char* name;
    const char* failure;  // put before a database error's cause
    std::string (*run)(Restore&);
};

constexpr Step kSteps[] = {
    {"open", "the file cannot be opened as a SQLite database: ", open_copy},
    {"check", "the file cannot be read as a SQLite database: ", check_copy},
    {"settle", "the file cannot be taken out of its journal mode: ", settle_copy},
    {"measure", "the file cannot be read: ", measure_copy},
    {"objects", "the file's schema cannot be read: ", check_objects},
    {"migrate", "the database cannot be brought up to date: ", migrate_copy},
    {"columns", "the file's schema cannot be read: ", check_columns},
    {"rebuild", "its records cannot be taken over: ", rebuild},
    {"read", "its records cannot be read: ", read_rebuilt},
    {"write", "", write_into_live},
};

}  // namespace

const std::vector<std::string>& restore_steps() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Step& step : kSteps) v.emplace_back(step.name);
        v.emplace_back("overwrite");
        return v;
    }();
    return names;
}

void set_restore_fault(std::function<void(std::string_view step)> fault) {
    restore_fault() = std::move(fault);
}

void restore_database(const AppState& state, const std::string& file_path) {
    const std::string failure = "Failed to restore database: ";
    std::error_code ec;
    if (fs::equivalent(file_path, state.db_path, ec)) {
        // Restoring the live file onto itself changes nothing.
        init_db(state);
        return;
    }
    Restore r{state, file_path, {}, {}, {}, {}};
    if (std::string why = take_chosen_file(r); !why.empty()) throw CommandFailure(failure + why);
    for (const Step& step : kSteps) {
        std::string why;
        try {
            reach(step.name);
            why = step.run(r);
        } catch (const DbError& e) {
            why = step.failure + std::string(e.what());
        } catch (const CommandFailure& e) {
            why = step.failure + std::string(e.what());
        }
        if (!why.empty()) throw CommandFailure(failure + why);
    }
}

}  // namespace orvane
