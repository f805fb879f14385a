#pragma once
// The table of the program's own commands, filled by each subsystem's module
// at start-up (src/main) and read-only afterwards.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/args.h"

namespace orvane {

// A command reads its arguments, does its work and returns its reply as
// compact JSON text. It fails by throwing CommandFailure (its one error text).
using CommandFn = std::function<std::string(const AppState&, const Args&)>;

class CommandRegistry {
public:
    // Adds a command; a name registered twice is a programming error (throws).
    void add(std::string name, CommandFn fn);
    // The command of exactly this name (byte for byte), or nullptr.
    const CommandFn* find(std::string_view name) const;
    std::vector<std::string> names() const;
    size_t size() const { return commands_.size(); }

private:
    std::map<std::string, CommandFn, std::less<>> commands_;
};

}  // namespace orvane
