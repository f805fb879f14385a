#pragma once
// The two readers of the audit history.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_state.h"

namespace orvane {

// The rows of one record, oldest first (ties in order of writing), as a JSON
// array of HistoryRecord. Throws CommandFailure.
std::string object_history_json(const AppState& state, const std::string& object_type, int64_t object_id);

// The newest `limit` rows of all records (200 when absent; negative: all),
// newest first. Throws CommandFailure.
std::string all_history_json(const AppState& state, std::optional<int64_t> limit);

}  // namespace orvane
