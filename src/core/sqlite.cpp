/*
 * Implements Connection and Statement over the SQLite C API. A Connection opens its file with
 * fixed settings and keeps a most-recently-used cache of prepared statements keyed by SQL text.
 * prepare lends a cached statement to a Statement, and the Statement's destructor gives it back
 * reset and unbound. Failing return codes become DbError text carrying the extended code.
 */
#include "core/sqlite.h"

namespace orvane {

std::string database_cause(sqlite3* db, int rc) {
    // A missing handle leaves only rc. A handle whose stored code is SQLITE_OK also falls back to
    // rc.
    int code = db ? sqlite3_extended_errcode(db) : rc;
    if (code == SQLITE_OK) code = rc;
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return "error returned from database: (code: " + std::to_string(code) + ") " + (msg ? msg : "");
}

// ---- Statement ---------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_), cached_(other.cached_) {
    // The moved-from object keeps conn_ but loses stmt_, so its destructor does nothing.
    other.stmt_ = nullptr;
}

Statement::~Statement() {
    if (!stmt_) return;
    if (cached_)
        conn_->give_back(stmt_);
    else
        sqlite3_finalize(stmt_);
}

void Statement::bind_null(int index) {
    int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) throw conn_->error(rc);
}

void Statement::bind(int index, int64_t value) {
    int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) throw conn_->error(rc);
}

void Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need only live during the call.
    // The explicit length keeps embedded NULs and needs no terminator.
    int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) throw conn_->error(rc);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code, such as SQLITE_BUSY after the timeout or a constraint failure, throws. The
    // statement is reset only when the Statement object is destroyed.
    throw conn_->error(rc);
}

void Statement::run() {
    while (step()) {
    }
}

int Statement::column_index(std::string_view name) const {
    int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
        const char* c = sqlite3_column_name(stmt_, i);
        // The comparison is case-sensitive, and the first of duplicate names wins.
        if (c && name == c) return i;
    }
    return -1;
}

// ---- Connection --------------------------------------------------------------

Connection::Connection(const std::string& file, const ConnectionOptions& options)
    : cache_capacity_(options.statement_cache), opened_at_(std::chrono::steady_clock::now()) {
    last_used = opened_at_;
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string cause = database_cause(db_, rc);
        // open_v2 can hand back a handle even when it fails. The message is read before closing
        // that handle, because errmsg needs it.
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(cause);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(options.busy_timeout.count()));
    // A database file from elsewhere (a restored backup) must not run its own
    // triggers or views with our privileges, nor corrupt itself through SQL.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    try {
        // A throwing constructor never runs the destructor, so the handle is closed here by hand.
        execute_script("PRAGMA foreign_keys = ON");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    // Cached statements are finalised first, because sqlite3_close refuses to close while prepared
    // statements remain.
    for (auto& e : cache_) sqlite3_finalize(e.stmt);
    sqlite3_close(db_);
}

// A hit is marked lent and moved to the front. A text that is already lent, or a cache with
// capacity 0, gets an uncached statement that is finalised when it is dropped.
Statement Connection::prepare(std::string_view sql) {
    auto found = cache_index_.find(sql);
    if (found != cache_index_.end()) {
        auto it = found->second;
        if (!it->lent) {
            it->lent = true;
            cache_.splice(cache_.begin(), cache_, it);
            return Statement(this, it->stmt, true);
        }
        // Already lent (a nested use of the same text): a private copy.
    }
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) throw error(rc);
    if (found != cache_index_.end() || cache_capacity_ == 0) return Statement(this, stmt, false);

    // Make room: drop the least recently used statement that is not lent.
    if (cache_.size() >= cache_capacity_) {
        for (auto it = std::prev(cache_.end());; --it) {
            if (!it->lent) {
                // The index key is a view into it->sql, so it has to be erased before the list
                // node is destroyed.
                cache_index_.erase(it->sql);
                sqlite3_finalize(it->stmt);
                cache_.erase(it);
                break;
            }
            if (it == cache_.begin()) break;
        }
    }
    cache_.push_front(CacheEntry{std::string(sql), stmt, true});
    // The key views the string stored in the list node, which std::list never moves.
    cache_index_.emplace(cache_.front().sql, cache_.begin());
    return Statement(this, stmt, true);
}

void Connection::give_back(sqlite3_stmt* stmt) {
    // Resetting and clearing bindings here is what lets the next prepare with the same text lend
    // this statement again.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (auto& e : cache_) {
        if (e.stmt == stmt) {
            e.lent = false;
            return;
        }
    }
    sqlite3_finalize(stmt);  // evicted meanwhile (cannot happen while lent)
}

void Connection::execute_script(const char* sql) {
    char* msg = nullptr;
    // sqlite3_exec runs each statement of the text in turn and stops at the first error.
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        int code = sqlite3_extended_errcode(db_);
        std::string text = "error returned from database: (code: " + std::to_string(code ? code : rc) + ") " +
                           (msg ? msg : sqlite3_errstr(rc));
        sqlite3_free(msg);
        throw DbError(text);
    }
}

bool Connection::ping() {
    return sqlite3_exec(db_, "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace orvane
