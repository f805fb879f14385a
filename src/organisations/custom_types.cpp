// The user's own asset and event types (`custom_types`). A type belongs to
// one organisation or, with no organisation, is shared by all; its category
// and organisation never change after the insert. No audit rows.
#include <string>

#include "core/query.h"
#include "core/transaction.h"
#include "organisations/command_groups.h"

namespace orvane {
namespace {

// An organisation's list holds its own types and the shared ones; without a
// category the list is ordered by category first.
std::string get_custom_types(const AppState& state, const Args& args) {
    OptInt company_id = args.optional_integer("companyId");
    OptText category = args.optional_text("category");
    return with_failure_text("Failed to fetch custom_types: ", [&] {
        Pool& pool = *state.pool;
        if (company_id && category)
            return fetch_all_json<CustomType>(pool,
                                              "SELECT * FROM custom_types WHERE (company_id = ? OR company_id IS NULL) "
                                              "AND category = ? ORDER BY sort_order, name",
                                              *company_id, *category);
        if (company_id)
            return fetch_all_json<CustomType>(pool,
                                              "SELECT * FROM custom_types WHERE company_id = ? OR company_id IS NULL "
                                              "ORDER BY category, sort_order, name",
                                              *company_id);
        if (category)
            return fetch_all_json<CustomType>(
                pool, "SELECT * FROM custom_types WHERE category = ? ORDER BY sort_order, name", *category);
        return fetch_all_json<CustomType>(pool, "SELECT * FROM custom_types ORDER BY category, sort_order, name");
    });
}

// Replies the new row's id, or, when the organisation already has a type of
// that category and name, the stored one's id (nothing written). Whether a
// row was stored is read from the statement's change count, never from the
// connection's last insert id, which may belong to an earlier insert. A row
// that the table's category check skips is reported as a failure. The insert
// and the look-up share one transaction, so the duplicate found is the one
// that made the insert skip.
std::string add_custom_type(const AppState& state, const Args& args) {
    CustomType ct = args.record<CustomType>("ct");
    int64_t id = with_failure_text("Failed to add custom_type: ", [&] {
        return in_transaction(*state.pool, [&](Connection& c) -> int64_t {
            int64_t stored = execute(c,
                                     "INSERT OR IGNORE INTO custom_types "
                                     "(company_id, category, name, icon, color, relation_rules, sort_order) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)",
                                     ct.company_id, ct.category, ct.name, ct.icon, ct.color, ct.relation_rules,
                                     ct.sort_order.value_or(0));
            if (stored > 0) return c.last_insert_rowid();
            OptInt existing =
                fetch_integer(c, "SELECT id FROM custom_types WHERE company_id = ? AND category = ? AND name = ?",
                              ct.company_id, ct.category, ct.name);
            if (existing) return *existing;
            throw CommandFailure("Failed to add custom_type: category must be \"asset\" or \"event\", not " +
                                 json_string(ct.category));
        });
    });
    return std::to_string(id);
}

// Rewrites name, icon, color, relation_rules and sort_order (0 when left out)
// of the row the record's `id` names. A record without an `id` is refused
// before any database work.
std::string update_custom_type(const AppState& state, const Args& args) {
    CustomType ct = args.record<CustomType>("ct");
    if (!ct.id) throw args.failure("ct", "missing field `id`");
    with_failure_text("Failed to update custom_type: ", [&] {
        execute(*state.pool,
                "UPDATE custom_types SET name = ?, icon = ?, color = ?, relation_rules = ?, sort_order = ? "
                "WHERE id = ?",
                ct.name, ct.icon, ct.color, ct.relation_rules, ct.sort_order.value_or(0), ct.id);
    });
    return "null";
}

std::string delete_custom_type(const AppState& state, const Args& args) {
    int64_t id = args.integer("id");
    with_failure_text("Failed to delete custom_type: ",
                      [&] { execute(*state.pool, "DELETE FROM custom_types WHERE id = ?", id); });
    return "null";
}

}  // namespace

void register_custom_type_commands(CommandRegistry& registry) {
    registry.add("get_custom_types", get_custom_types);
    registry.add("add_custom_type", add_custom_type);
    registry.add("update_custom_type", update_custom_type);
    registry.add("delete_custom_type", delete_custom_type);
}

}  // namespace orvane
