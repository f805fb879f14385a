#pragma once
#include "core/registry.h"

namespace orvane {

// Fills the registry with the program's forty-five commands.
void register_all_commands(CommandRegistry& registry);

}  // namespace orvane
