#pragma once
#include "core/registry.h"

namespace orvane {

// init_db, get_object_history, get_all_history, backup_database, restore_database
void register_core_commands(CommandRegistry& registry);

}  // namespace orvane
