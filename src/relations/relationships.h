#pragma once
// The plain links of an event with an asset, a person or an attachment
// (table `relationships`).
#include <string>

#include "core/app_state.h"
#include "core/args.h"

namespace orvane {

std::string get_relationships(const AppState& state, const Args& args);
std::string get_all_relationships(const AppState& state, const Args& args);
std::string add_relationship(const AppState& state, const Args& args);
std::string delete_relationship(const AppState& state, const Args& args);

}  // namespace orvane
