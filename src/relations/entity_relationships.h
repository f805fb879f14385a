#pragma once
// Typed links between any two records (table `entity_relationships`).
#include <string>

#include "core/app_state.h"
#include "core/args.h"

namespace orvane {

std::string get_entity_relationships(const AppState& state, const Args& args);
std::string add_entity_relationship(const AppState& state, const Args& args);
std::string delete_entity_relationship(const AppState& state, const Args& args);

}  // namespace orvane
