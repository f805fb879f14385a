#pragma once
// The capability: which platform commands ("plugin:COMPONENT|COMMAND") the
// page may call, and from which window. The program's own commands (names
// without "plugin:") pass without consulting it.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

// One grant of a command key: the page must be the program's own page and the
// calling window's label must match one of `windows` (wildcards '*' and '?').
struct Grant {
    std::vector<std::string> windows;
};

struct Admission {
    enum class Kind {
        Own,       // a program command: goes to the dispatcher
        Platform,  // an admitted platform command: `component` and `command`
        Refused,   // `refusal` is the reply text
    };
    Kind kind;
    std::string component;
    std::string command;
    std::string refusal;
};

class Capability {
public:
    // The compiled capability: 149 keys, each granted to window "main".
    static const Capability& compiled();

    // Admission of one request named `name` from the window `window_label`.
    Admission admit(std::string_view name, std::string_view window_label) const;

    // The admitted keys in sorted order.
    std::vector<std::string> keys() const;

private:
    struct Entry {
        std::string key;
        std::vector<Grant> grants;
    };
    std::vector<Entry> entries_;  // sorted by key
};

// "main" matches "main"; '*' matches any run, '?' one character.
bool window_pattern_matches(std::string_view pattern, std::string_view label);

}  // namespace orvane::shell
