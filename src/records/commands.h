/*
 * Declares the single entry point that registers all record commands in a registry.
 */
#pragma once
#include "core/registry.h"

namespace orvane {

void register_record_commands(CommandRegistry& registry);

}  // namespace orvane
