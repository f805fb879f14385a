/*
 * Writes one audit history row through a single INSERT, either on a pooled connection taken for
 * writing or inside a transaction the caller already holds on a connection. Both overloads are
 * noexcept and drop every failure, so a failed audit row never undoes or stops the change it
 * records.
 */
#include "core/audit.h"

#include "core/query.h"

namespace orvane {

static constexpr const char* kInsertHistory =
    "INSERT INTO history (object_type, object_id, action, field, old_value, new_value, operator, reason) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

static void insert_history(Connection& c, const HistoryEntry& e) {
    execute(c, kInsertHistory, e.object_type, e.object_id, e.action, e.field, e.old_value, e.new_value, e.operator_,
            e.reason);
}

void log_history(Pool& pool, const HistoryEntry& entry) noexcept {
    try {
        auto c = pool.acquire_for_writing();
        insert_history(*c, entry);
    } catch (...) {
        // History is best effort: the change it describes stands regardless.
    }
}

void log_history(Connection& c, const HistoryEntry& entry) noexcept {
    try {
        // The savepoint marks where the row starts, so a failed insert can be undone without
        // touching the caller's earlier work in the same transaction.
        c.execute_script("SAVEPOINT audit_row");
    } catch (...) {
        // Without a savepoint there is nothing to roll back to, so no insert is tried at all.
        return;
    }
    try {
        insert_history(c, entry);
        c.execute_script("RELEASE audit_row");
    } catch (...) {
        try {
            // ROLLBACK TO undoes any partial insert, and RELEASE then removes the savepoint so the
            // caller's transaction goes on at the nesting it had before.
            c.execute_script("ROLLBACK TO audit_row; RELEASE audit_row");
        } catch (...) {
        }
    }
}

}  // namespace orvane
