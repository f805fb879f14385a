// The event commands: list, today's list, add, update and revoke. Every write
// and its audit rows land together in one transaction.
#include <string>

#include "core/args.h"
#include "core/audit.h"
#include "core/failure.h"
#include "core/query.h"
#include "core/records.h"
#include "core/transaction.h"
#include "records/families.h"
#include "records/local_date.h"

namespace orvane {
namespace {

constexpr const char* kRevokedStatus = "已撤销";

std::string get_events(const AppState& state, const Args&) {
    return with_failure_text("Failed to fetch events: ", [&] {
        return fetch_all_json<Event>(*state.pool,
                                     "SELECT * FROM events WHERE status != '已撤销' ORDER BY event_time DESC");
    });
}

// "Today" is the local calendar date of this process (TZ honoured), bound as
// a parameter; SQLite's own date('now') would be the UTC date.
std::string get_today_events(const AppState& state, const Args&) {
    const std::string today = local_date_today();
    return with_failure_text("Failed to fetch today events: ", [&] {
        return fetch_all_json<Event>(
            *state.pool, "SELECT * FROM events WHERE DATE(event_time) = DATE(?) ORDER BY event_time DESC", today);
    });
}

std::string add_event(const AppState& state, const Args& args) {
    const Event event = args.record<Event>("event");
    const std::string op = args.text("operator");
    const int64_t id = in_stepped_transaction(*state.pool, "Failed to add event: ", [&](Connection& c, const char*&) {
        const int64_t new_id = insert(c,
                                      "INSERT INTO events (title, event_type, description, status, event_time, "
                                      "company_id, project_id, person_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                      event.title, event.event_type, event.description, event.status, event.event_time,
                                      event.company_id, event.project_id, event.person_id);
        log_history(c, HistoryEntry{"event", new_id, "CREATE", "", std::nullopt, event.title, op, std::nullopt});
        return new_id;
    });
    return std::to_string(id);
}

// Reads the stored row, writes the record over it and writes one UPDATE row
// per changed audited field, all in one transaction, so no concurrent change
// slips between the read and the write unaudited.
std::string update_event(const AppState& state, const Args& args) {
    const Event event = args.record<Event>("event");
    if (!event.id) throw args.failure("event", "missing field `id`");
    const std::string op = args.text("operator");
    const int64_t id = *event.id;
    in_stepped_transaction(*state.pool, "Failed to fetch old event: ", [&](Connection& c, const char*& step) {
        const Event stored = fetch_one<Event>(c, "SELECT * FROM events WHERE id = ?", id);
        step = "Failed to update event: ";
        execute(c,
                "UPDATE events SET title = ?, event_type = ?, description = ?, status = ?, event_time = ?, "
                "company_id = ?, project_id = ?, person_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
                event.title, event.event_type, event.description, event.status, event.event_time, event.company_id,
                event.project_id, event.person_id, id);
        for (auto& change : changed_fields(stored, event, kAuditedEventFields))
            log_history(c, HistoryEntry{"event", id, "UPDATE", std::move(change.field), std::move(change.old_value),
                                        std::move(change.new_value), op, std::nullopt});
    });
    return "null";
}

// An id that names no event changes nothing and writes no audit row.
std::string revoke_event(const AppState& state, const Args& args) {
    const int64_t id = args.integer("id");
    const auto reason = args.optional_text("reason");
    const std::string op = args.text("operator");
    in_stepped_transaction(*state.pool, "Failed to fetch event: ", [&](Connection& c, const char*& step) {
        const auto stored = fetch_optional<Event>(c, "SELECT * FROM events WHERE id = ?", id);
        if (!stored) return;
        step = "Failed to revoke event: ";
        execute(c, "UPDATE events SET status = '已撤销', updated_at = CURRENT_TIMESTAMP WHERE id = ?", id);
        log_history(c, HistoryEntry{"event", id, "REVOKE", "status", stored->title, kRevokedStatus, op, reason});
    });
    return "null";
}

}  // namespace

void register_event_commands(CommandRegistry& registry) {
    registry.add("get_events", get_events);
    registry.add("get_today_events", get_today_events);
    registry.add("add_event", add_event);
    registry.add("update_event", update_event);
    registry.add("revoke_event", revoke_event);
}

}  // namespace orvane
