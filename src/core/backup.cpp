/*
 * Makes timestamped backup copies of the live database. backup_database first clears leftover
 * partial files, then opens a partial file as a plain SQLite connection and fills it from a pooled
 * connection through copy_database. After that it renames the file to its final name. A DbError
 * from any step becomes "Failed to backup database: " plus its cause.
 */
#include "core/backup.h"

#include <ctime>
#include <filesystem>
#include <thread>

#include "core/failure.h"
#include "core/partial_files.h"
#include "core/pool.h"

namespace orvane {

namespace fs = std::filesystem;

// For example, stamp "20240301_081500" gives database_stem(db_path) +
// "_backup_20240301_081500.db".
std::string backup_path_for(const std::string& db_path, const std::string& stamp) {
    return database_stem(db_path) + "_backup_" + stamp + ".db";
}

namespace {

// localtime_r fills a caller-owned tm; "%Y%m%d_%H%M%S" yields 15 characters, well inside the
// 32-byte buffer.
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
    // sqlite3_close accepts a null handle, and an open that failed may still have produced a
    // handle, so the handle is closed in both cases.
    ~RawDb() { sqlite3_close(db); }
};

}  // namespace

void copy_database(sqlite3* to, sqlite3* from, int pages_per_step, const std::function<void()>& between_parts) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    // A failed init reports its error on the destination handle, which is why the cause is read
    // from `to`.
    if (!b) throw DbError(database_cause(to, sqlite3_errcode(to)));
    int rc;
    try {
        for (int attempt = 0;;) {
            rc = sqlite3_backup_step(b, pages_per_step);
            // The attempt counter is never reset, so at most 100 busy or locked retries of 50 ms
            // each happen over the whole copy, about five seconds.
            if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt++ < 100) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // SQLITE_OK means a part was copied and pages remain. SQLITE_DONE or any error ends
            // the loop.
            if (rc != SQLITE_OK) break;
            // The last step returns SQLITE_DONE, not SQLITE_OK, so this never runs after the final
            // part.
            if (between_parts) between_parts();
        }
    } catch (...) {
        sqlite3_backup_finish(b);  // rolls `to` back
        throw;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw DbError(database_cause(to, rc));
}

std::string backup_database(const AppState& state) {
    clear_partial_files(state.db_path);
    return with_failure_text("Failed to backup database: ", [&] {
        const std::string target = backup_path_for(state.db_path, local_stamp());
        PartialFile temp(backup_partial_prefix(target));
        {
            RawDb dest;
            // Without SQLITE_OPEN_CREATE, the open fails unless a file already exists at
            // temp.path().
            int rc = sqlite3_open_v2(temp.path().c_str(), &dest.db, SQLITE_OPEN_READWRITE, nullptr);
            if (rc != SQLITE_OK) throw DbError(database_cause(dest.db, rc));
            auto source = state.pool->acquire();
            // The inner scope closes the destination and gives the source back to the pool before
            // the rename.
            copy_database(dest.db, source->handle());
        }
        std::error_code ec;
        fs::rename(temp.path(), target, ec);
        if (ec) throw DbError(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
        // keep is reached only after the rename succeeded.
        temp.keep();
        return target;
    });
}

}  // namespace orvane
