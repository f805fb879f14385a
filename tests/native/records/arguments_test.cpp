// Argument errors and failed steps of every record command: the exact text,
// and that nothing was written.
#include <gtest/gtest.h>

#include "record_fixtures.h"

namespace orvane::testing {
namespace {

// An event record the commands accept, used as the base for the bad cases.
json valid_event() { return event_record("E"); }
// A reminder with every field the reminder record needs, so single keys can be removed or retyped.
json valid_reminder() { return {{"reminder_date", "d"}, {"days_before", 1}, {"enabled", true}, {"is_triggered", false}}; }

TEST(RecordCommands, RejectTheFirstBadArgumentBeforeAnyDatabaseWork) {
    TestApp app;
    json event_with_id = valid_event();
    event_with_id["id"] = 1;
    // Title has the wrong type and other fields are missing, yet only the type error is reported:
    // fields are checked in order and the first error wins.
    json wrong_then_missing = {{"title", 5}, {"event_type", "t"}, {"event_time", "x"}};
    json enabled_as_number = valid_reminder();
    // The integer 1 is not accepted as a boolean.
    enabled_as_number["enabled"] = 1;
    json no_triggered = valid_reminder();
    no_triggered.erase("is_triggered");

    struct Case {
        const char* command;
        json args;
        const char* key;
        std::string detail;
    } cases[] = {
        {"add_event", json::object(), "event", "command add_event missing required key event"},
        {"add_event", {{"event", {{"title", "t"}}}, {"operator", "S"}}, "event", "missing field `event_type`"},
        {"add_event", {{"event", "x"}}, "event", "invalid type: string \"x\", expected struct Event"},
        {"add_event", {{"event", json::array({1})}}, "event", "invalid length 1, expected struct Event with 11 elements"},
        {"add_event", {{"event", wrong_then_missing}}, "event", "invalid type: integer `5`, expected a string"},
        {"add_event", {{"event", valid_event()}}, "operator", "command add_event missing required key operator"},
        {"add_event", {{"event", valid_event()}, {"operator", nullptr}}, "operator", "invalid type: null, expected a string"},
        {"update_event", {{"operator", "S"}}, "event", "command update_event missing required key event"},
        {"update_event", {{"event", event_with_id}}, "operator", "command update_event missing required key operator"},
        {"revoke_event", json::object(), "id", "command revoke_event missing required key id"},
        {"revoke_event", {{"id", "5"}, {"operator", "S"}}, "id", "invalid type: string \"5\", expected i64"},
        {"revoke_event", {{"id", 1}, {"reason", 5}, {"operator", "S"}}, "reason", "invalid type: integer `5`, expected a string"},
        {"revoke_event", {{"id", 1}, {"reason", "r"}}, "operator", "command revoke_event missing required key operator"},
        {"add_asset", {{"asset", {{"name", "n"}, {"asset_type", "t"}}}, {"operator", "S"}}, "asset", "missing field `status`"},
        {"add_asset", {{"asset", asset_record("n")}}, "operator", "command add_asset missing required key operator"},
        {"update_asset", {{"asset", asset_record("n")}}, "asset", "missing field `id`"},
        {"archive_asset", {{"id", 18446744073709551615ull}, {"operator", "S"}}, "id",
         "invalid value: integer `18446744073709551615`, expected i64"},
        {"archive_asset", {{"id", 1}}, "operator", "command archive_asset missing required key operator"},
        {"get_attachments", {{"assetId", "1"}}, "assetId", "invalid type: string \"1\", expected i64"},
        {"get_attachments", {{"assetId", 1}, {"eventId", 1.5}}, "eventId", "invalid type: floating point `1.5`, expected i64"},
        {"add_attachment", {{"attachment", {{"file_name", "a"}, {"file_type", "t"}}}}, "attachment",
         "missing field `file_path`"},
        {"delete_attachment", {{"id", "1"}}, "id", "invalid type: string \"1\", expected i64"},
        {"add_reminder", {{"reminder", enabled_as_number}}, "reminder", "invalid type: integer `1`, expected a boolean"},
        {"add_reminder", {{"reminder", no_triggered}}, "reminder", "missing field `is_triggered`"},
        {"trigger_reminder", json::object(), "id", "command trigger_reminder missing required key id"},
        {"search_events", {{"title", "x"}}, "query", "command search_events missing required key query"},
        {"search_assets", {{"query", 5}}, "query", "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        // Every argument error has this shape: the key, the command, then the detail text.
        std::string expected = std::string("invalid args `") + c.key + "` for command `" + c.command + "`: " + c.detail;
        EXPECT_EQ(app.error(c.command, c.args), expected) << c.command << " " << c.args.dump();
    }
    // All cases ran against one app, and no table gained a row.
    for (const char* table : {"events", "assets", "attachments", "reminders", "history"})
        EXPECT_EQ(app.count(table), 0) << table;
}

// Everything the write commands could have touched, as one text.
std::string snapshot(TestApp& app) {
    // One JSON text covering events, assets, attachment ids, reminder flags and the history count.
    // quote() keeps an X'00' blob comparable as a blob literal.
    return app.sql_value(
        "SELECT json_array((SELECT json_group_array(json_array(id, quote(title), status, updated_at)) FROM events),"
        "(SELECT json_group_array(json_array(id, quote(name), status, updated_at)) FROM assets),"
        "(SELECT json_group_array(id) FROM attachments), (SELECT json_group_array(is_triggered) FROM reminders),"
        "(SELECT COUNT(*) FROM history))");
}

std::string raise_on(const char* when_table) {
    // Makes a trigger with the given timing, event and table that aborts the statement with the
    // text 'injected'.
    return std::string("CREATE TRIGGER injected ") + when_table + " BEGIN SELECT RAISE(ABORT, 'injected'); END";
}

TEST(RecordCommands, AFailedStepRepliesItsTextAndLeavesNothingBehind) {
    // The text an aborting trigger produces, after the failing step's own prefix.
    const std::string injected = "error returned from database: (code: 1811) injected";
    // A column holding a blob where text is expected cannot be decoded.
    const std::string decode = "error occurred while decoding column ";
    json event1 = valid_event();
    event1["id"] = 1;
    json asset1 = asset_record("A");
    asset1["id"] = 1;
    json reminder = valid_reminder();

    struct Case {
        std::string setup;
        const char* command;
        json args;
        // Decode errors continue with detail text, so only the start of those replies is compared.
        std::string text;  // the reply, or its beginning when `prefix_only`
        bool prefix_only = false;
    } cases[] = {
        {"DROP TABLE relationships; DROP TABLE attachments; DROP TABLE reminders; DROP TABLE events", "get_events",
         json::object(), "Failed to fetch events: error returned from database: (code: 1) no such table: events"},
        {raise_on("BEFORE INSERT ON events"), "add_event", {{"event", valid_event()}, {"operator", "S"}},
         "Failed to add event: " + injected},
        {"UPDATE events SET title = X'00'", "update_event", {{"event", event1}, {"operator", "S"}},
         "Failed to fetch old event: " + decode + "\"title\"", true},
        {raise_on("BEFORE UPDATE ON events"), "update_event", {{"event", event1}, {"operator", "S"}},
         "Failed to update event: " + injected},
        {"UPDATE events SET event_time = X'00'", "revoke_event", {{"id", 1}, {"operator", "S"}},
         "Failed to fetch event: " + decode + "\"event_time\"", true},
        {raise_on("BEFORE UPDATE ON events"), "revoke_event", {{"id", 1}, {"operator", "S"}},
         "Failed to revoke event: " + injected},
        {"UPDATE assets SET name = X'00'", "get_assets", json::object(), "Failed to fetch assets: " + decode, true},
        {raise_on("AFTER INSERT ON assets"), "add_asset", {{"asset", asset_record("n")}, {"operator", "S"}},
         "Failed to add asset: " + injected},
        {"UPDATE assets SET asset_type = X'01'", "update_asset", {{"asset", asset1}, {"operator", "S"}},
         "Failed to fetch old asset: " + decode + "\"asset_type\"", true},
        {raise_on("AFTER UPDATE ON assets"), "update_asset", {{"asset", asset1}, {"operator", "S"}},
         "Failed to update asset: " + injected},
        {"UPDATE assets SET valid_until = X'00'", "archive_asset", {{"id", 1}, {"operator", "S"}},
         "Failed to fetch asset: " + decode + "\"valid_until\"", true},
        {raise_on("AFTER UPDATE ON assets"), "archive_asset", {{"id", 1}, {"operator", "S"}},
         "Failed to archive asset: " + injected},
        {"DROP TABLE relationships; DROP TABLE attachments", "get_attachments", {{"eventId", 1}},
         "Failed to fetch attachments: error returned from database: (code: 1) no such table: attachments"},
        {raise_on("BEFORE INSERT ON attachments"), "add_attachment",
         {{"attachment", {{"file_name", "f"}, {"file_path", "p"}, {"file_type", "t"}}}},
         "Failed to add attachment: " + injected},
        {raise_on("BEFORE DELETE ON attachments"), "delete_attachment", {{"id", 1}},
         "Failed to delete attachment: " + injected},
        {"DROP TABLE reminders", "get_reminders", json::object(),
         "Failed to fetch reminders: error returned from database: (code: 1) no such table: reminders"},
        {raise_on("BEFORE INSERT ON reminders"), "add_reminder", {{"reminder", reminder}},
         "Failed to add reminder: " + injected},
        {raise_on("BEFORE UPDATE ON reminders"), "trigger_reminder", {{"id", 1}},
         "Failed to trigger reminder: " + injected},
        {"DROP TABLE projects",
         "search_events", {{"query", "E"}},
         "Failed to search events: error returned from database: (code: 1) no such table: projects"},
        {"UPDATE assets SET notes = X'00'", "search_assets", {{"query", "a"}},
         "Failed to search assets: " + decode + "\"notes\"", true},
    };
    for (const auto& c : cases) {
        TestApp app;
        // Each case starts from one event, one asset, one attachment tied to event 1, and one
        // reminder.
        app.sql("INSERT INTO events (id, title, event_type, event_time) VALUES (1, 'E', 't', '2024-01-01');"
                "INSERT INTO assets (id, name, asset_type, notes) VALUES (1, 'A', 't', 'n');"
                "INSERT INTO attachments (id, file_name, file_path, file_type, event_id) VALUES (1, 'f', 'p', 't', 1);"
                "INSERT INTO reminders (id, reminder_date) VALUES (1, 'd')");
        app.sql(c.setup);
        // Cases that drop tables skip the snapshot, because the snapshot reads those tables.
        const bool tables_intact = c.setup.find("DROP") == std::string::npos;
        const std::string before = tables_intact ? snapshot(app) : "";
        std::string err = app.error(c.command, c.args);
        if (c.prefix_only) {
            // A starts-with check for the replies whose tail is not fixed.
            EXPECT_EQ(err.rfind(c.text, 0), 0u) << c.command << ": " << err;
        } else {
            EXPECT_EQ(err, c.text) << c.command;
        }
        if (tables_intact) {
            // The data after the failure must equal the data from before it, so no partial write
            // was kept.
            EXPECT_EQ(snapshot(app), before) << c.command;
        }
    }
}

}  // namespace
}  // namespace orvane::testing
