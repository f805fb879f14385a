/*
 * Registers the eight relation commands, each under the same name as its handler function. The
 * handlers come from the three included headers. The graph command replies from a read of several
 * tables; the others each work on one link table.
 */
#include "relations/commands.h"

#include "relations/entity_relationships.h"
#include "relations/graph_data.h"
#include "relations/relationships.h"

namespace orvane {

void register_relation_commands(CommandRegistry& registry) {
    registry.add("get_relationships", get_relationships);
    registry.add("get_all_relationships", get_all_relationships);
    registry.add("add_relationship", add_relationship);
    registry.add("delete_relationship", delete_relationship);
    registry.add("get_entity_relationships", get_entity_relationships);
    registry.add("add_entity_relationship", add_entity_relationship);
    registry.add("delete_entity_relationship", delete_entity_relationship);
    registry.add("get_graph_data", get_graph_data);
}

}  // namespace orvane
