/*
 * Fills one registry with every module's commands by calling the core, organisation, record and
 * relation registration functions in turn.
 */
#include "main/commands.h"

#include "core/commands.h"
#include "organisations/commands.h"
#include "records/commands.h"
#include "relations/commands.h"

namespace orvane {

void register_all_commands(CommandRegistry& registry) {
    register_core_commands(registry);
    register_organisation_commands(registry);
    register_record_commands(registry);
    register_relation_commands(registry);
}

}  // namespace orvane
