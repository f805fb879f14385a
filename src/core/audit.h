#pragma once
// The audit history: one writer, `log_history`, and the comparison that
// decides which fields of an updated event or asset get an UPDATE row.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pool.h"
#include "core/records.h"
#include "core/sqlite.h"

namespace orvane {

struct HistoryEntry {
    std::string object_type;  // "company", "person", "event", "asset"
    int64_t object_id = 0;
    std::string action;  // "CREATE", "UPDATE", "REVOKE", "ARCHIVE", "TRANSFER"
    std::string field;   // "" for CREATE
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    std::string operator_;
    std::optional<std::string> reason;
};

// Best effort: inserts the row on a pooled connection of its own; a failure
// is dropped and never reaches the caller.
void log_history(Pool& pool, const HistoryEntry& entry) noexcept;

// Inside the caller's transaction on `c`: inserts the row within a savepoint,
// so a failed insert is rolled back alone and dropped while the caller's
// transaction goes on.
void log_history(Connection& c, const HistoryEntry& entry) noexcept;

// One changed field: its column name and the two values as audit texts.
struct FieldChange {
    std::string field;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
};

// The audited fields of `stored` and `sent` that differ, in the order given:
// texts compare exactly, an absent optional text equals "", optional integers
// differ when one is absent or both differ; integers are written as decimal
// text and absent values as none.
template <class R, size_t N>
std::vector<FieldChange> changed_fields(const R& stored, const R& sent, const std::array<std::string_view, N>& order) {
    std::vector<FieldChange> changes;
    for (std::string_view name : order) {
        for (const auto& f : RecordForm<R>::fields) {
            if (f.name != name) continue;
            std::visit(
                [&](auto member) {
                    const auto& a = stored.*member;
                    const auto& b = sent.*member;
                    using V = std::decay_t<decltype(a)>;
                    if constexpr (std::is_same_v<V, std::string>) {
                        if (a != b) changes.push_back({std::string(name), a, b});
                    } else if constexpr (std::is_same_v<V, OptText>) {
                        if (a.value_or("") != b.value_or("")) changes.push_back({std::string(name), a, b});
                    } else if constexpr (std::is_same_v<V, OptInt>) {
                        auto text = [](const OptInt& v) -> OptText {
                            return v ? OptText(std::to_string(*v)) : std::nullopt;
                        };
                        if (a != b) changes.push_back({std::string(name), text(a), text(b)});
                    }
                },
                f.member);
        }
    }
    return changes;
}

// The audited fields of the update commands, in the order they are compared.
inline constexpr std::array<std::string_view, 6> kAuditedEventFields = {"title",  "event_type", "description",
                                                                        "status", "event_time", "person_id"};
inline constexpr std::array<std::string_view, 7> kAuditedAssetFields = {
    "name", "asset_type", "status", "responsible_person_id", "notes", "valid_until", "event_time"};

}  // namespace orvane
