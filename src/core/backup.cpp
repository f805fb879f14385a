#include "core/backup.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/failure.h"
#include "core/query.h"
#include "core/schema.h"

namespace orvane {

namespace fs = std::filesystem;

std::string backup_path_for(const std::string& db_path, const std::string& stamp) {
    std::string base = db_path;
    while (base.size() >= 3 && base.compare(base.size() - 3, 3, ".db") == 0) base.resize(base.size() - 3);
    return base + "_backup_" + stamp + ".db";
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

// Why `path` cannot be restored from, or "" when it is a sound database of ours.
std::string restore_refusal(const std::string& path, RawDb& source) {
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) return os_error_text(errno);
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "the chosen path is a folder, not a database file";
    int rc = sqlite3_open_v2(path.c_str(), &source.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) return "the file cannot be opened as a SQLite database: " + database_cause(source.db, rc);
    sqlite3_db_config(source.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(source.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(source.db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        std::string cause = database_cause(source.db, rc);
        sqlite3_finalize(stmt);
        if (sqlite3_extended_errcode(source.db) == SQLITE_NOTADB) return "the file is not a SQLite database";
        return "the file cannot be read as a SQLite database: " + cause;
    }
    rc = sqlite3_step(stmt);
    std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
    int code = sqlite3_extended_errcode(source.db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) {
        if ((code & 0xff) == SQLITE_NOTADB) return "the file is not a SQLite database";
        return "the file cannot be read as a SQLite database: " + database_cause(source.db, rc);
    }
    if (verdict != "ok") return "the database file is damaged (" + verdict + ")";

    rc = sqlite3_prepare_v2(source.db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'companies'", -1,
                            &stmt, nullptr);
    bool has_companies = rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    if (!has_companies) return "the database holds no organisations table, so it is not an Orvane database";
    return "";
}

}  // namespace

std::string backup_database(const AppState& state) {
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
    RawDb source;
    std::string refusal = restore_refusal(file_path, source);
    if (!refusal.empty()) throw CommandFailure(kFailure + refusal);
    with_failure_text(kFailure, [&] {
        auto dest = state.pool->acquire();
        copy_database(dest->handle(), source.db);
    });
    try {
        init_db(state);
    } catch (const CommandFailure& e) {
        throw CommandFailure(std::string(kFailure) + e.what());
    }
}

}  // namespace orvane
