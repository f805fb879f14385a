#include "relations/entity_relationships.h"

#include <optional>
#include <string>

#include "core/failure.h"
#include "core/query.h"
#include "core/records.h"
#include "core/transaction.h"

namespace orvane {

// Newest first. Both ends of a record given: the links touching it at either
// end (`companyId` unused). Neither given and `companyId` given: that
// organisation's links. Any other combination: every link.
std::string get_entity_relationships(const AppState& state, const Args& args) {
    std::optional<std::string> entity_type = args.optional_text("entityType");
    std::optional<int64_t> entity_id = args.optional_integer("entityId");
    std::optional<int64_t> company_id = args.optional_integer("companyId");
    return with_failure_text("Failed to fetch entity_relationships: ", [&] {
        if (entity_type && entity_id)
            return fetch_all_json<EntityRelationship>(
                *state.pool,
                "SELECT * FROM entity_relationships WHERE (source_type = ? AND source_id = ?) "
                "OR (target_type = ? AND target_id = ?) ORDER BY created_at DESC",
                *entity_type, *entity_id, *entity_type, *entity_id);
        if (!entity_type && !entity_id && company_id)
            return fetch_all_json<EntityRelationship>(
                *state.pool, "SELECT * FROM entity_relationships WHERE company_id = ? ORDER BY created_at DESC",
                *company_id);
        return fetch_all_json<EntityRelationship>(*state.pool,
                                                  "SELECT * FROM entity_relationships ORDER BY created_at DESC");
    });
}

// Replies the id of the stored link with the same two ends and label (texts
// exact, direction, flag and organisation not compared), else stores the new
// link and replies its id. A link already stored is found by a plain read,
// without waiting for the write lock (so it is replied also while another
// process writes); otherwise (also when that read finds the database busy)
// the look-up is repeated inside the write transaction of the insert, so two
// concurrent adds of the same link store one row. A failed lookup under the
// write lock fails the command.
std::string add_entity_relationship(const AppState& state, const Args& args) {
    auto rel = args.record<EntityRelationship>("rel");
    auto stored_id = [&](Connection& c) {
        return fetch_integer(c,
                             "SELECT id FROM entity_relationships WHERE source_type=? AND source_id=? AND "
                             "target_type=? AND target_id=? AND relation_label=? LIMIT 1",
                             rel.source_type, rel.source_id, rel.target_type, rel.target_id, rel.relation_label);
    };
    int64_t id = with_failure_text("Failed to add entity_relationship: ", [&] {
        try {
            if (std::optional<int64_t> existing = stored_id(*state.pool->acquire())) return *existing;
        } catch (const DbError&) {
            // Kept out by a committing writer: asked again under the write lock.
        }
        return in_transaction(*state.pool, [&](Connection& c) -> int64_t {
            if (std::optional<int64_t> existing = stored_id(c)) return *existing;
            return insert(c,
                          "INSERT INTO entity_relationships (source_type, source_id, target_type, target_id, "
                          "relation_label, relation_direction, is_auto, company_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                          rel.source_type, rel.source_id, rel.target_type, rel.target_id, rel.relation_label,
                          rel.relation_direction, int64_t{rel.is_auto ? 1 : 0}, rel.company_id);
        });
    });
    return std::to_string(id);
}

std::string delete_entity_relationship(const AppState& state, const Args& args) {
    int64_t id = args.integer("id");
    with_failure_text("Failed to delete entity_relationship: ",
                      [&] { execute(*state.pool, "DELETE FROM entity_relationships WHERE id = ?", id); });
    return "null";
}

}  // namespace orvane
