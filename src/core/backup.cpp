#include "core/backup.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "core/failure.h"
#include "core/query.h"
#include "core/record_form.h"
#include "core/records.h"
#include "core/schema.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// The database path with every trailing ".db" removed.
std::string backup_stem(const std::string& db_path) {
    std::string base = db_path;
    while (base.size() >= 3 && base.compare(base.size() - 3, 3, ".db") == 0) base.resize(base.size() - 3);
    return base;
}

}  // namespace

std::string backup_path_for(const std::string& db_path, const std::string& stamp) {
    return backup_stem(db_path) + "_backup_" + stamp + ".db";
}

namespace {

std::string local_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

// A plain connection outside the pool, closed on scope exit.
struct RawDb {
    sqlite3* db = nullptr;
    ~RawDb() { sqlite3_close(db); }
};

// Copies every page of `from` into `to` in one step, retrying while either
// side is busy. On failure `to` keeps what it had. Throws DbError.
void copy_database(sqlite3* to, sqlite3* from) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) throw DbError(database_cause(to, sqlite3_errcode(to)));
    int rc;
    for (int attempt = 0;; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        break;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw DbError(database_cause(to, rc));
}

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Why a file of `length` bytes starting with `header` (its first 100 bytes,
// fewer when the file is shorter) is no whole SQLite database, or "".
// The header states the page size (bytes 16-17) and, when the size field is
// valid (bytes 28-31, valid while the change counter at 24 equals the
// "version valid for" number at 92), the page count; the file must be exactly
// that long. Without a valid size field it must be whole pages.
std::string length_refusal(const unsigned char* header, size_t header_size, uintmax_t length) {
    if (length == 0) return "the file is empty, not a database";
    static const char kMagic[] = "SQLite format 3";  // and its terminating zero
    if (header_size < 100 || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return "the file is not a SQLite database";
    auto be = [&](size_t at, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v << 8 | header[at + i];
        return v;
    };
    uint64_t page_size = be(16, 2);
    if (page_size == 1) page_size = 65536;
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0)
        return "the file is not a SQLite database";
    const uint64_t page_count = be(28, 4);
    const bool count_valid = page_count != 0 && be(24, 4) == be(92, 4);
    if (count_valid ? length == page_size * page_count : length % page_size == 0) return "";
    std::string stated = count_valid ? std::to_string(page_count) + " pages of " + std::to_string(page_size) +
                                           " bytes (" + std::to_string(page_size * page_count) + " bytes)"
                                     : "whole pages of " + std::to_string(page_size) + " bytes";
    return "the file is " + std::to_string(length) + " bytes long but its header states " + stated +
           ", so it is cut short or damaged";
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
            return std::string("its ") + list.table +
                   " cannot be read, so it is not an Orvane database this version can use (" + e.what() + ")";
        }
    }
    return "";
}

// Why the database open on `db` is no sound database of ours, or "".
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

// A private copy of a chosen file beside the live database, removed (with
// its journal files) when it goes out of scope.
class PrivateCopy {
public:
    explicit PrivateCopy(const std::string& db_path) {
        std::random_device rd;
        path_ = restore_copy_prefix(db_path) + std::to_string(rd());
    }
    ~PrivateCopy() {
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path_ + suffix, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The first 100 bytes of `path` (fewer when it is shorter) and its length,
// or the reason it cannot be read.
std::string read_header(const std::string& path, unsigned char (&header)[100], size_t& got, uintmax_t& length) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return os_error_text(errno);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "the chosen path is a folder, not a database file";
    in.read(reinterpret_cast<char*>(header), sizeof header);
    got = size_t(in.gcount());
    length = fs::file_size(path, ec);
    if (ec) return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
    return "";
}

// Copies the chosen file (and its write-ahead log, when one lies beside it)
// to the private copy, checks the copy and brings it up to date. Returns why
// it cannot be restored, or "" with `copy` open on a sound, current database
// in rollback-journal mode whose lists all read.
std::string prepare_copy(const std::string& chosen, const PrivateCopy& target, std::unique_ptr<Connection>& copy) {
    unsigned char header[100] = {};
    size_t got = 0;
    uintmax_t length = 0;
    if (std::string why = read_header(chosen, header, got, length); !why.empty()) return why;
    std::error_code ec;
    fs::copy_file(chosen, target.path(), fs::copy_options::overwrite_existing, ec);
    if (ec) return "the file cannot be copied: " + ec.message();
    // Checked on the copy: what is checked is what gets restored.
    if (std::string why = read_header(target.path(), header, got, length); !why.empty()) return why;
    if (std::string why = length_refusal(header, got, length); !why.empty()) return why;
    if (fs::exists(chosen + "-wal", ec)) {
        fs::copy_file(chosen + "-wal", target.path() + "-wal", fs::copy_options::overwrite_existing, ec);
        if (ec) return "the file's write-ahead log cannot be copied: " + ec.message();
    }

    try {
        copy = std::make_unique<Connection>(target.path());
    } catch (const DbError& e) {
        return std::string("the file cannot be opened as a SQLite database: ") + e.what();
    }
    if (std::string why = soundness_refusal(copy->handle()); !why.empty()) return why;
    try {
        Statement mode = copy->prepare("PRAGMA journal_mode = DELETE");
        std::string now = mode.step() ? reinterpret_cast<const char*>(sqlite3_column_text(mode.handle(), 0)) : "";
        if (now != "delete") return "the file cannot be taken out of its " + now + " journal mode";
    } catch (const DbError& e) {
        return std::string("the file cannot be taken out of its journal mode: ") + e.what();
    }
    try {
        migrate_schema(*copy);
    } catch (const CommandFailure& e) {
        return std::string("the database cannot be brought up to date: ") + e.what();
    }
    return unreadable_list(*copy);
}

}  // namespace

std::string backup_database(const AppState& state) {
    clear_partial_files(state.db_path);
    return with_failure_text("Failed to backup database: ", [&] {
        const std::string target = backup_path_for(state.db_path, local_stamp());
        std::random_device rd;
        const std::string temp = target + ".partial-" + std::to_string(rd());
        try {
            {
                RawDb dest;
                int rc = sqlite3_open_v2(temp.c_str(), &dest.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                if (rc != SQLITE_OK) throw DbError(database_cause(dest.db, rc));
                auto source = state.pool->acquire();
                copy_database(dest.db, source->handle());
            }
            std::error_code ec;
            fs::rename(temp, target, ec);
            if (ec) throw DbError(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
        } catch (...) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            fs::remove(temp + "-journal", ignored);
            throw;
        }
        return target;
    });
}

void restore_database(const AppState& state, const std::string& file_path) {
    constexpr const char* kFailure = "Failed to restore database: ";
    std::error_code ec;
    if (fs::equivalent(file_path, state.db_path, ec)) {
        // Restoring the live file onto itself changes nothing.
        init_db(state);
        return;
    }
    PrivateCopy target(state.db_path);
    std::unique_ptr<Connection> copy;
    std::string refusal = prepare_copy(file_path, target, copy);
    if (!refusal.empty()) throw CommandFailure(kFailure + refusal);
    with_failure_text(kFailure, [&] {
        auto live = state.pool->acquire_for_writing();
        // A live file left in write-ahead-log mode (by an earlier version's
        // restore) is switched back first, which needs the other connections
        // closed; when that fails nothing has changed yet.
        state.pool->close_idle();
        live->execute_script("PRAGMA journal_mode = DELETE");
        copy_database(live->handle(), copy->handle());
    });
    copy.reset();
    try {
        init_db(state);
    } catch (const CommandFailure& e) {
        throw CommandFailure(std::string(kFailure) + e.what());
    }
}

std::string restore_copy_prefix(const std::string& db_path) {
    return backup_stem(db_path) + "_restore.partial-";
}

void clear_partial_files(const std::string& db_path, std::chrono::seconds min_age) {
    const fs::path folder = fs::path(db_path).parent_path();
    const std::string stem = fs::path(backup_stem(db_path)).filename().string();
    const std::string backup_start = stem + "_backup_";
    const std::string restore_start = stem + "_restore.partial-";
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = (name.starts_with(backup_start) && name.find(".partial-") != std::string::npos) ||
                          name.starts_with(restore_start);
        if (!ours) continue;
        std::error_code stat_ec;
        auto changed = fs::last_write_time(it->path(), stat_ec);
        if (stat_ec || now - changed < min_age) continue;  // possibly still being written
        leftovers.push_back(it->path());
    }
    for (const fs::path& p : leftovers) {
        std::error_code ignored;
        fs::remove(p, ignored);
    }
}

}  // namespace orvane
