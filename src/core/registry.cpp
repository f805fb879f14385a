/*
 * Keeps commands in a map ordered by name, rejecting a repeated name and looking names up without
 * copying them.
 */
#include "core/registry.h"

#include <stdexcept>

namespace orvane {

void CommandRegistry::add(std::string name, CommandFn fn) {
    // emplace leaves the first entry in place, so a false `.second` means a repeat.
    if (!commands_.emplace(name, std::move(fn)).second) throw std::logic_error("command registered twice: " + name);
}

const CommandFn* CommandRegistry::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRegistry::names() const {
    std::vector<std::string> out;
    out.reserve(commands_.size());
    // The map is ordered with std::less on strings, so names come out in byte order.
    for (const auto& [name, fn] : commands_) out.push_back(name);
    return out;
}

}  // namespace orvane
