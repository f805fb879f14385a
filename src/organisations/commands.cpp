/*
 * Adds the organisations module's commands to a registry, one group per record family, by calling
 * each group's registration in turn.
 */
#include "organisations/commands.h"

#include "organisations/command_groups.h"

namespace orvane {

void register_organisation_commands(CommandRegistry& registry) {
    register_company_commands(registry);
    register_organisation_setup_commands(registry);
    register_ownership_commands(registry);
    register_person_commands(registry);
    register_custom_type_commands(registry);
}

}  // namespace orvane
