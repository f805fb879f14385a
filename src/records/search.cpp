// The two text searches. The query is bound as one LIKE pattern parameter
// ("%" + query + "%", wildcards in it left active) used by every searched
// column; nothing from the caller is ever part of the SQL text.
#include <string>

#include "core/args.h"
#include "core/failure.h"
#include "core/query.h"
#include "core/records.h"
#include "records/families.h"

namespace orvane {
namespace {

std::string like_pattern(const std::string& query) {
    return "%" + query + "%";
}

// Events not revoked whose title, type, description, or linked person,
// organisation or project name contains the query; latest event_time first.
std::string search_events(const AppState& state, const Args& args) {
    const std::string pattern = like_pattern(args.text("query"));
    return with_failure_text("Failed to search events: ", [&] {
        return fetch_all_json<Event>(*state.pool,
                                     "SELECT e.* FROM events e "
                                     "LEFT JOIN persons p ON e.person_id = p.id "
                                     "LEFT JOIN companies c ON e.company_id = c.id "
                                     "LEFT JOIN projects pr ON e.project_id = pr.id "
                                     "WHERE e.status != '已撤销' "
                                     "AND (e.title LIKE ?1 OR e.event_type LIKE ?1 OR e.description LIKE ?1 "
                                     "OR p.name LIKE ?1 OR c.name LIKE ?1 OR pr.name LIKE ?1) "
                                     "ORDER BY e.event_time DESC",
                                     pattern);
    });
}

// Assets not archived whose name, type, notes, or responsible person's or
// organisation's name contains the query; latest created_at first.
std::string search_assets(const AppState& state, const Args& args) {
    const std::string pattern = like_pattern(args.text("query"));
    return with_failure_text("Failed to search assets: ", [&] {
        return fetch_all_json<Asset>(*state.pool,
                                     "SELECT a.* FROM assets a "
                                     "LEFT JOIN persons p ON a.responsible_person_id = p.id "
                                     "LEFT JOIN companies c ON a.company_id = c.id "
                                     "WHERE a.status != '已失效' "
                                     "AND (a.name LIKE ?1 OR a.asset_type LIKE ?1 OR a.notes LIKE ?1 "
                                     "OR p.name LIKE ?1 OR c.name LIKE ?1) "
                                     "ORDER BY a.created_at DESC",
                                     pattern);
    });
}

}  // namespace

void register_search_commands(CommandRegistry& registry) {
    registry.add("search_events", search_events);
    registry.add("search_assets", search_assets);
}

}  // namespace orvane
