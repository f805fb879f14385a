/*
 * Declares the single entry point that registers all relation commands in a registry.
 */
#pragma once
#include "core/registry.h"

namespace orvane {

void register_relation_commands(CommandRegistry& registry);

}  // namespace orvane
