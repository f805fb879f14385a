#include "relations/relationships.h"

#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/query.h"
#include "core/records.h"

namespace orvane {

namespace {

// The statement for one record kind: "asset" and "person" (exact, case-
// sensitive) select their own column, every other text the event's. Only
// these three literal statements exist; the kind text never reaches SQL.
std::string_view links_of_statement(std::string_view entity_type) {
    if (entity_type == "asset") return "SELECT * FROM relationships WHERE asset_id = ?";
    if (entity_type == "person") return "SELECT * FROM relationships WHERE person_id = ?";
    return "SELECT * FROM relationships WHERE event_id = ?";
}

}  // namespace

std::string get_relationships(const AppState& state, const Args& args) {
    std::string entity_type = args.text("entityType");
    int64_t entity_id = args.integer("entityId");
    return with_failure_text("Failed to fetch relationships: ", [&] {
        return fetch_all_json<Relationship>(*state.pool, links_of_statement(entity_type), entity_id);
    });
}

std::string get_all_relationships(const AppState& state, const Args&) {
    return with_failure_text("Failed to fetch all relationships: ",
                             [&] { return fetch_all_json<Relationship>(*state.pool, "SELECT * FROM relationships"); });
}

// Stores a new link; the record's `id` plays no part. Identical links may be
// stored more than once.
std::string add_relationship(const AppState& state, const Args& args) {
    auto rel = args.record<Relationship>("relationship");
    int64_t id = with_failure_text("Failed to add relationship: ", [&] {
        return insert(*state.pool,
                      "INSERT INTO relationships (event_id, asset_id, person_id, attachment_id, relation_type) "
                      "VALUES (?, ?, ?, ?, ?)",
                      rel.event_id, rel.asset_id, rel.person_id, rel.attachment_id, rel.relation_type);
    });
    return std::to_string(id);
}

std::string delete_relationship(const AppState& state, const Args& args) {
    int64_t id = args.integer("id");
    with_failure_text("Failed to delete relationship: ",
                      [&] { execute(*state.pool, "DELETE FROM relationships WHERE id = ?", id); });
    return "null";
}

}  // namespace orvane
