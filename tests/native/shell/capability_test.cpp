/*
 * Checks the shell's admission table and the bridge that relies on it. Capability::compiled()
 * holds 149 platform keys of the form "plugin:component|command". admit() turns a request name and
 * a window label into an Admission that is Platform with the split names, Own for names without
 * that prefix, or Refused with a text. Bridge runs admission first: refused requests get a 400 at
 * once, own ones go to the core dispatcher, and platform ones go to a PlatformCommands object.
 * Each reply carries a status and a JSON body, and the last tests cover the bridge key and
 * percent-decoding helpers.
 */
#include "shell/capability.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "shell/bridge.h"

namespace orvane::shell {
namespace {

using Kind = Admission::Kind;

// Copying the keys into a set and still getting 149 proves no key is listed twice. Each key is
// admitted as Platform from window "main" and refused from "other".
TEST(Capability, HoldsExactly149KeysAllForWindowMain) {
    const auto keys = Capability::compiled().keys();
    EXPECT_EQ(keys.size(), 149u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 149u);
    for (const auto& key : keys) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
        EXPECT_EQ(Capability::compiled().admit(key, "main").kind, Kind::Platform) << key;
        EXPECT_EQ(Capability::compiled().admit(key, "other").kind, Kind::Refused) << key;
    }
    // No process component, so the page's restart request is never admitted.
    for (const auto& key : keys) EXPECT_FALSE(key.starts_with("plugin:process|")) << key;
}

// The admitted keys, spelled out per component: a misspelt or swapped key
// keeps the count at 149 and would pass the test above.
TEST(Capability, AdmitsExactlyTheseKeys) {
    // The fourteen components' lists sum to 149, which matches the count above: app 8, dialog 3,
    // event 4, fs 14, image 5, menu 22, notification 16, path 8, resources 1, shell 4, tray 12,
    // updater 2, webview 4, window 46.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
          "supports_multiple_windows", "version"}},
        {"dialog", {"message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs",
         {"create", "exists", "mkdir", "open", "read", "read_dir", "read_file", "read_text_file",
          "read_text_file_lines", "read_text_file_lines_next", "scope-app-index", "scope-app-recursive", "write",
          "write_file"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
          "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
          "set_text", "text"}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
          "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
          "register_listener", "remove_active", "request_permission", "show"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"shell", {"execute", "kill", "open", "spawn"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"updater", {"check", "download_and_install"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
          "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
          "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
          "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
          "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
          "scene_identifier", "set_always_on_top", "set_decorations", "set_focus", "set_fullscreen",
          "set_maximizable", "set_minimizable", "set_position", "set_size", "set_title", "show", "theme", "title",
          "unmaximize", "unminimize"}},
    };
    std::set<std::string> want;
    for (const auto& [component, commands] : expected) {
        // Each pair becomes one key; for example, "dialog" and "open" give "plugin:dialog|open".
        for (const auto& command : commands) want.insert("plugin:" + component + "|" + command);
    }
    const auto keys = Capability::compiled().keys();
    // Set equality fails on a missing key and on an extra one, and ignores order.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), want);
}

// Admitted keys split into component and command after the "plugin:" prefix, at the bar. Names
// without the prefix are Own from any window, even unknown ones, with the whole name as the
// command. Refusals leave both names empty and quote the full request. Matching is exact:
// "toggle_maximize" is refused beside the admitted "internal_toggle_maximize", "WINDOW" differs by
// case, "mainx" is not "main", and "plugin:window" with no bar or "plugin:" alone is refused.
TEST(Capability, AdmitsBySplittingComponentAndCommand) {
    struct Case {
        const char* name;
        const char* window;
        Kind kind;
        const char* component;
        const char* command;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"plugin:window|minimize", "main", Kind::Platform, "window", "minimize", ""},
        {"plugin:window|internal_toggle_maximize", "main", Kind::Platform, "window", "internal_toggle_maximize", ""},
        {"plugin:dialog|message", "main", Kind::Platform, "dialog", "message", ""},
        {"plugin:dialog|save", "main", Kind::Platform, "dialog", "save", ""},
        {"plugin:fs|scope-app-index", "main", Kind::Platform, "fs", "scope-app-index", ""},
        {"plugin:updater|check", "main", Kind::Platform, "updater", "check", ""},
        {"plugin:updater|download_and_install", "main", Kind::Platform, "updater", "download_and_install", ""},
        {"plugin:shell|execute", "main", Kind::Platform, "shell", "execute", ""},
        {"init_db", "main", Kind::Own, "", "init_db", ""},
        {"no_such_command", "other", Kind::Own, "", "no_such_command", ""},
        {"plugin:window|minimize", "settings", Kind::Refused, "", "",
         "Command plugin:window|minimize not allowed by ACL"},
        {"plugin:window|minimize", "mainx", Kind::Refused, "", "", "Command plugin:window|minimize not allowed by ACL"},
        {"plugin:window|toggle_maximize", "main", Kind::Refused, "", "",
         "Command plugin:window|toggle_maximize not allowed by ACL"},
        {"plugin:window|set_resizable", "main", Kind::Refused, "", "",
         "Command plugin:window|set_resizable not allowed by ACL"},
        {"plugin:window|start_resize_dragging", "main", Kind::Refused, "", "",
         "Command plugin:window|start_resize_dragging not allowed by ACL"},
        {"plugin:window|start_dragging", "main", Kind::Refused, "", "",
         "Command plugin:window|start_dragging not allowed by ACL"},
        {"plugin:updater|download", "main", Kind::Refused, "", "",
         "Command plugin:updater|download not allowed by ACL"},
        {"plugin:updater|install", "main", Kind::Refused, "", "", "Command plugin:updater|install not allowed by ACL"},
        {"plugin:dialog|ask", "main", Kind::Refused, "", "", "Command plugin:dialog|ask not allowed by ACL"},
        {"plugin:dialog|confirm", "main", Kind::Refused, "", "", "Command plugin:dialog|confirm not allowed by ACL"},
        {"plugin:process|restart", "main", Kind::Refused, "", "", "Command plugin:process|restart not allowed by ACL"},
        {"plugin:fs|remove", "main", Kind::Refused, "", "", "Command plugin:fs|remove not allowed by ACL"},
        {"plugin:window", "main", Kind::Refused, "", "", "Command plugin:window not allowed by ACL"},
        {"plugin:", "main", Kind::Refused, "", "", "Command plugin: not allowed by ACL"},
        {"plugin:WINDOW|minimize", "main", Kind::Refused, "", "", "Command plugin:WINDOW|minimize not allowed by ACL"},
    };
    for (const auto& c : cases) {
        // The trace names each case, because all cases share one test body and a failure would
        // otherwise not say which one broke.
        SCOPED_TRACE(std::string(c.name) + " from " + c.window);
        Admission a = Capability::compiled().admit(c.name, c.window);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.component, c.component);
        EXPECT_EQ(a.command, c.command);
        EXPECT_EQ(a.refusal, c.refusal);
    }
}

// '*' matches a run of characters and '?' exactly one. The whole label must match and case counts,
// so "main" fails "Main" and "main2", and "a*b*c" fails "aXbY" because no final c is present.
TEST(Capability, WindowPatterns) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{{"main", "main", true},
                                           {"main", "Main", false},
                                           {"main", "main2", false},
                                           {"main", "", false},
                                           {"*", "anything", true},
                                           {"ma*", "main", true},
                                           {"m?in", "main", true},
                                           {"*n", "main", true},
                                           {"*x", "main", false},
                                           {"a*b*c", "aXbYc", true},
                                           {"a*b*c", "aXbY", false}}) {
        EXPECT_EQ(window_pattern_matches(c.pattern, c.label), c.matches) << c.pattern << " / " << c.label;
    }
}

// A front door's platform side that implements two commands and records what ran.
class RecordingPlatform : public PlatformCommands {
public:
    // Logs every call as "component|command" before choosing, so unimplemented calls are recorded
    // too. The two known commands call done and return true. Any other returns false and leaves
    // the reply to the bridge, which answers "Command <command> not found" in the routing test.
    bool run(std::string_view component, std::string_view command, const nlohmann::json& args,
             BridgeDone done) override {
        ran.push_back(std::string(component) + "|" + std::string(command));
        if (component == "window" && command == "is_maximized") {
            // The reply body is JSON text, so "false" is the boolean, not a string.
            done(BridgeReply::value("false"));
            return true;
        }
        if (component == "dialog" && command == "open") {
            // Echoes the parsed arguments back, which shows the body reached the platform side as
            // JSON.
            done(BridgeReply::value(args.dump()));
            return true;
        }
        return false;
    }
    std::vector<std::string> ran;
};

// Turns the callback into a blocking call: future.get() waits until the callback sets the value,
// and blocks for good if handle never calls it. The promise sits in a shared_ptr so the capturing
// lambda stays copyable, which a move-only promise would prevent.
BridgeReply call(Bridge& bridge, const std::string& name, const std::string& body, const std::string& window = "main") {
    auto promise = std::make_shared<std::promise<BridgeReply>>();
    auto future = promise->get_future();
    bridge.handle(name, body, window, [promise](BridgeReply r) { promise->set_value(std::move(r)); });
    return future.get();
}

TEST(Bridge, RoutesEachKindOfRequest) {
    testing::CoreFixture core;
    RecordingPlatform platform;
    Bridge bridge(core.dispatcher(), Capability::compiled(), platform);

    struct Case {
        const char* name;
        const char* body;
        const char* window;
        int status;
        const char* reply;
    };
    // An empty body is taken as no arguments. The two not-found texts differ: an own command
    // quotes its full name, while an unimplemented platform command quotes only the part after the
    // bar. Malformed JSON is rejected before the platform side runs. A request from window "other"
    // is refused and never reaches it either. Every reply body is JSON, so texts arrive quoted.
    const std::vector<Case> cases = {
        {"init_db", "{}", "main", 200, "null"},
        {"init_db", "", "main", 200, "null"},
        {"no_such_command", "{}", "main", 400, R"("Command no_such_command not found")"},
        {"plugin:window|is_maximized", "{}", "main", 200, "false"},
        {"plugin:window|is_maximized", "", "main", 200, "false"},
        {"plugin:dialog|open", R"({"multiple":false})", "main", 200, R"({"multiple":false})"},
        {"plugin:window|is_maximized", "{}", "other", 400,
         R"("Command plugin:window|is_maximized not allowed by ACL")"},
        {"plugin:shell|execute", R"({"program":"sh"})", "main", 400, R"("Command execute not found")"},
        {"plugin:fs|scope-app-index", "{}", "main", 400, R"("Command scope-app-index not found")"},
        {"plugin:window|start_dragging", "{}", "main", 400,
         R"("Command plugin:window|start_dragging not allowed by ACL")"},
        {"plugin:window|is_maximized", "{not json", "main", 400,
         R"("invalid JSON arguments for command plugin:window|is_maximized")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeReply r = call(bridge, c.name, c.body, c.window);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.reply);
    }
    // Refused requests never reached the platform side; the admitted-but-
    // unimplemented ones did and were answered "not found".
    EXPECT_EQ(platform.ran, (std::vector<std::string>{"window|is_maximized", "window|is_maximized", "dialog|open",
                                                      "shell|execute", "fs|scope-app-index"}));
}

TEST(Bridge, CommandFailureTextTravelsAsJsonString) {
    testing::CoreFixture core;
    RecordingPlatform platform;
    Bridge bridge(core.dispatcher(), Capability::compiled(), platform);
    // A program command's own failure (here an argument error) is the 400 body.
    BridgeReply r = call(bridge, "init_db", "[1,2");
    EXPECT_EQ(r.status, 400);
    auto text = nlohmann::json::parse(r.body);
    ASSERT_TRUE(text.is_string());
    EXPECT_FALSE(text.get<std::string>().empty());
}

TEST(Bridge, ErrorBodyIsValidJsonEvenForInvalidUtf8) {
    // The lone 0xFF byte is not valid UTF-8. The body still parses because that byte is replaced
    // by U+FFFD (bytes EF BF BD), and the quotes are escaped.
    BridgeReply r = BridgeReply::error("bad \xff byte \"quoted\"");
    EXPECT_EQ(r.status, 400);
    auto text = nlohmann::json::parse(r.body);
    EXPECT_EQ(text.get<std::string>(), "bad \xEF\xBF\xBD byte \"quoted\"");
}

// Keys are 64 hex digits, and two calls give different keys. Matching needs the same length and
// content: a key one digit short, one digit too long, or an empty text never matches.
TEST(BridgeKey, IsRandomLongAndComparedExactly) {
    std::string a = make_bridge_key(), b = make_bridge_key();
    EXPECT_EQ(a.size(), 64u);  // 256 bits as hex
    EXPECT_NE(a, b);
    EXPECT_TRUE(bridge_key_matches(a, a));
    EXPECT_FALSE(bridge_key_matches(b, a));
    EXPECT_FALSE(bridge_key_matches("", a));
    EXPECT_FALSE(bridge_key_matches(a.substr(0, 63), a));
    EXPECT_FALSE(bridge_key_matches(a + "0", a));
    EXPECT_FALSE(bridge_key_matches("", ""));  // an empty key never admits
}

TEST(Bridge, PercentDecoding) {
    struct Case {
        const char* in;
        const char* out;
    };
    // %XX escapes decode in either hex case (%3A, %2f), and a three-byte UTF-8 escape becomes
    // those three bytes. An escape with non-hex digits, or one cut short at the end, is kept as
    // written instead of failing.
    for (const Case& c : std::vector<Case>{{"plugin%3Awindow%7Cclose", "plugin:window|close"},
                                           {"init_db", "init_db"},
                                           {"a%2fb", "a/b"},
                                           {"%E4%B8%AD", "\xE4\xB8\xAD"},
                                           {"bad%zzescape", "bad%zzescape"},
                                           {"tail%4", "tail%4"},
                                           {"tail%", "tail%"}}) {
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace orvane::shell
