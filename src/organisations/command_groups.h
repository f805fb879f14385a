#pragma once
// The command groups of the organisations module, one per record family;
// register_organisation_commands (commands.cpp) adds them all.
#include "core/registry.h"

namespace orvane {

// get_companies, add_company, update_company, delete_company, get_company
void register_company_commands(CommandRegistry& registry);
// initialize_organization
void register_organisation_setup_commands(CommandRegistry& registry);
// transfer_ownership, recover_ownership
void register_ownership_commands(CommandRegistry& registry);
// get_persons, add_person, update_person
void register_person_commands(CommandRegistry& registry);
// get_custom_types, add_custom_type, update_custom_type, delete_custom_type
void register_custom_type_commands(CommandRegistry& registry);

}  // namespace orvane
