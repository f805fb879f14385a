/*
 * Reads audit history rows as JSON arrays through fetch_all_json on the pool. A DbError becomes a
 * failure text naming which read failed.
 */
#include "core/history.h"

#include "core/query.h"

namespace orvane {

std::string object_history_json(const AppState& state, const std::string& object_type, int64_t object_id) {
    return with_failure_text("Failed to fetch history: ", [&] {
        return fetch_all_json<HistoryRecord>(
            *state.pool,
            "SELECT * FROM history WHERE object_type = ? AND object_id = ? ORDER BY created_at ASC, id ASC",
            object_type, object_id);
    });
}

std::string all_history_json(const AppState& state, std::optional<int64_t> limit) {
    return with_failure_text("Failed to fetch all history: ", [&] {
        return fetch_all_json<HistoryRecord>(
            *state.pool, "SELECT * FROM history ORDER BY created_at DESC, id DESC LIMIT ?", limit.value_or(200));
    });
}

}  // namespace orvane
