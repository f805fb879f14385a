/*
 * Builds, once per process, a sorted table of platform command keys of the form
 * plugin:COMPONENT|COMMAND from the per-component lists, each granted to the window pattern
 * "main". It answers admission queries against that table by binary search. Names without the
 * plugin: prefix pass through as program commands. Prefixed names are admitted only when the exact
 * key exists and some grant's pattern matches the caller's window label; they are then split into
 * component and command. The window matcher is a glob supporting '*' and '?'.
 */
#include "shell/capability.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace orvane::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// One component and the command names granted under it; compiled() expands each pair into one key.
struct ComponentCommands {
    std::string_view component;
    std::initializer_list<std::string_view> commands;
};

// The admitted commands, by component. Every one is granted to window "main".
const std::initializer_list<ComponentCommands> kAllowed = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"create", "exists", "mkdir", "open", "read", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "scope-app-index", "scope-app-recursive", "write", "write_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"execute", "kill", "open", "spawn"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download_and_install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "center",
      "close",
      "create",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "hide",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "maximize",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "set_always_on_top",
      "set_decorations",
      "set_focus",
      "set_fullscreen",
      "set_maximizable",
      "set_minimizable",
      "set_position",
      "set_size",
      "set_title",
      "show",
      "theme",
      "title",
      "unmaximize",
      "unminimize"}},
};

}  // namespace

// Walks label and pattern together; after a mismatch following a '*', it retries with that star
// absorbing one more label character. Trace "m*n" against "main": 'm' matches, and '*' records
// star=1, mark=1. 'a' and then 'i' fail against 'n', each time advancing mark. 'n' then matches
// and the pattern is used up, so the result is true.
bool window_pattern_matches(std::string_view pattern, std::string_view label) {
    // Iterative glob with backtracking to the last '*'.
    size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
    while (l < label.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match an empty rest, so "main*" accepts "main"; any other unused pattern
    // character means no match.
    return p == pattern.size();
}

const Capability& Capability::compiled() {
    // A function-local static is initialised once, on the first call, even under concurrent calls;
    // every later call returns the same table.
    static const Capability capability = [] {
        Capability c;
        for (const auto& group : kAllowed) {
            for (auto command : group.commands) {
                // For example, group "window" with command "close" gives the key
                // "plugin:window|close".
                std::string key =
                    std::string(kPluginPrefix) + std::string(group.component) + "|" + std::string(command);
                c.entries_.push_back(Entry{std::move(key), {Grant{{"main"}}}});
            }
        }
        // Sorting by key is what lets admit() use lower_bound, so entries_ must stay in this
        // order.
        std::sort(c.entries_.begin(), c.entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        return c;
    }();
    return capability;
}

Admission Capability::admit(std::string_view name, std::string_view window_label) const {
    // Program commands are not looked up: the whole name becomes the command and the window label
    // plays no part.
    if (!name.starts_with(kPluginPrefix)) {
        return Admission{Admission::Kind::Own, "", std::string(name), ""};
    }
    // Finds the first key not less than the name; only an exact match counts, so a shorter prefix
    // or a longer name is refused.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const Entry& e, std::string_view n) { return e.key < n; });
    if (it != entries_.end() && it->key == name) {
        // Granted when any window pattern of any grant matches the caller's label.
        bool granted = std::any_of(it->grants.begin(), it->grants.end(), [&](const Grant& g) {
            return std::any_of(g.windows.begin(), g.windows.end(),
                               [&](const std::string& w) { return window_pattern_matches(w, window_label); });
        });
        if (granted) {
            // A matched key always holds the prefix and a '|', so "plugin:window|close" splits
            // into component "window" and command "close".
            std::string_view rest = name.substr(kPluginPrefix.size());
            auto bar = rest.find('|');
            return Admission{Admission::Kind::Platform, std::string(rest.substr(0, bar)),
                             std::string(rest.substr(bar + 1)), ""};
        }
    }
    // An unknown key and a known key called from a window without a grant get the same refusal
    // text.
    return Admission{Admission::Kind::Refused, "", "", "Command " + std::string(name) + " not allowed by ACL"};
}

// Copies the keys in table order, which is ascending byte order.
std::vector<std::string> Capability::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.key);
    return out;
}

}  // namespace orvane::shell
