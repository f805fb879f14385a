// The reminder commands. Nothing here evaluates a reminder's date: a
// reminder is triggered only by trigger_reminder. No audit row is written.
#include <string>

#include "core/args.h"
#include "core/failure.h"
#include "core/query.h"
#include "core/records.h"
#include "records/families.h"

namespace orvane {
namespace {

std::string get_reminders(const AppState& state, const Args&) {
    return with_failure_text("Failed to fetch reminders: ", [&] {
        return fetch_all_json<Reminder>(*state.pool, "SELECT * FROM reminders WHERE enabled = 1 AND is_triggered = 0");
    });
}

// `is_triggered` must be sent but is not stored: a new reminder always starts
// untriggered.
std::string add_reminder(const AppState& state, const Args& args) {
    const Reminder r = args.record<Reminder>("reminder");
    const int64_t id = with_failure_text("Failed to add reminder: ", [&] {
        return insert(*state.pool,
                      "INSERT INTO reminders (asset_id, event_id, reminder_date, days_before, enabled) "
                      "VALUES (?, ?, ?, ?, ?)",
                      r.asset_id, r.event_id, r.reminder_date, r.days_before, int64_t{r.enabled ? 1 : 0});
    });
    return std::to_string(id);
}

std::string trigger_reminder(const AppState& state, const Args& args) {
    const int64_t id = args.integer("id");
    with_failure_text("Failed to trigger reminder: ",
                      [&] { execute(*state.pool, "UPDATE reminders SET is_triggered = 1 WHERE id = ?", id); });
    return "null";
}

}  // namespace

void register_reminder_commands(CommandRegistry& registry) {
    registry.add("get_reminders", get_reminders);
    registry.add("add_reminder", add_reminder);
    registry.add("trigger_reminder", trigger_reminder);
}

}  // namespace orvane
