#pragma once
// The graph of one organisation, or of the whole database: its events, assets
// and persons as nodes, its entity relationships and relationships as edges.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/args.h"
#include "core/pool.h"

namespace orvane {

// The graph object as compact JSON: {"edges":[...],"nodes":[...]}, every
// object's keys in ascending byte order. Reads events, assets, persons,
// entity relationships and relationships in that order on one pooled
// connection; the first failed read throws CommandFailure named after its
// list ("events: ", "assets: ", "persons: ", "entity_relationships: ",
// "relationships: ") followed by the cause. With an organisation, only the
// relationships of its events are kept (none are read when it has no event).
std::string build_graph_data(Pool& pool, std::optional<int64_t> company_id);

std::string get_graph_data(const AppState& state, const Args& args);

}  // namespace orvane
