/*
 * Declares the one entry point that registers the organisations module's commands.
 */
#pragma once
#include "core/registry.h"

namespace orvane {

void register_organisation_commands(CommandRegistry& registry);

}  // namespace orvane
