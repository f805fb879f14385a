// Attachment and reminder commands: which rows each list replies, what an
// add stores, and the links a deleted attachment takes with it.
#include <gtest/gtest.h>

#include "record_fixtures.h"

namespace orvane::testing {
namespace {

// asset_id and event_id default to JSON null, so a plain call builds an attachment tied to
// neither.
json attachment(const std::string& name, json asset_id = nullptr, json event_id = nullptr) {
    return {{"file_name", name}, {"file_path", "C:\\files\\" + name}, {"file_type", "pdf"},
            {"asset_id", asset_id}, {"event_id", event_id}};
}

// A non-null assetId filters by asset and ignores eventId. Otherwise a non-null eventId filters by
// event, and with neither filter every row is returned. Filtered lists come back in the order the
// rows were added, while the full list is newest uploaded_at first: event4, asset1, loose, both,
// event3.
TEST(GetAttachments, ChoosesRowsByAssetThenEventThenAll) {
    TestApp app;
    app.sql("INSERT INTO assets (id, name, asset_type) VALUES (1, 'a1', 't'), (2, 'a2', 't');"
            "INSERT INTO events (id, title, event_type, event_time) VALUES (3, 'e3', 't', '2024'), (4, 'e4', 't', "
            "'2024')");
    struct Row {
        const char* name;
        json asset, event;
        const char* uploaded_at;
    } rows[] = {
        {"both", 1, 3, "2024-01-02 00:00:00"},    {"asset1", 1, nullptr, "2024-01-04 00:00:00"},
        {"event3", nullptr, 3, "2024-01-01 00:00:00"}, {"loose", nullptr, nullptr, "2024-01-03 00:00:00"},
        {"event4", nullptr, 4, "2024-01-05 00:00:00"},
    };
    // uploaded_at is overwritten after each add because add_attachment stamps its own time, so the
    // ordering here comes from the listed dates.
    for (const auto& r : rows) {
        int64_t id = app.ok("add_attachment", {{"attachment", attachment(r.name, r.asset, r.event)}});
        app.sql("UPDATE attachments SET uploaded_at = '" + std::string(r.uploaded_at) +
                "' WHERE id = " + std::to_string(id));
    }

    // A null assetId counts as absent, so eventId 3 applies. assetId 2 matches no row and assetId
    // 999 names no asset; both give an empty list.
    struct Case {
        json args;
        json names;
    } cases[] = {
        {{{"assetId", 1}, {"eventId", 4}}, {"both", "asset1"}},
        {{{"assetId", nullptr}, {"eventId", 3}}, {"both", "event3"}},
        {{{"eventId", 4}}, {"event4"}},
        {{{"assetId", 2}}, json::array()},
        {{{"assetId", 999}}, json::array()},
        {json::object(), {"event4", "asset1", "loose", "both", "event3"}},
        {{{"asset_id", 1}}, {"event4", "asset1", "loose", "both", "event3"}},  // not the camelCase key
    };
    // Dumping the arguments on failure shows which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(column_of(app.ok("get_attachments", c.args), "file_name"), c.names) << c.args.dump();
}

// The raw body pins the key order and the null owner ids.
TEST(GetAttachments, WritesEveryFieldInRecordOrder) {
    TestApp app;
    app.sql("INSERT INTO attachments (id, file_name, file_path, file_type, uploaded_at) "
            "VALUES (5, 'a.pdf', '/tmp/a.pdf', 'pdf', '2024-05-01 00:00:00')");
    EXPECT_EQ(app.call("get_attachments").body,
              R"([{"id":5,"file_name":"a.pdf","file_path":"/tmp/a.pdf","file_type":"pdf","asset_id":null,)"
              R"("event_id":null,"uploaded_at":"2024-05-01 00:00:00"}])");
}

// The sent id 50 and uploaded_at are ignored: the row gets id 1 and a fresh time. A path with no
// file behind it is still stored.
TEST(AddAttachment, StoresOnlyTheRowAndRejectsUnknownOwners) {
    TestApp app;
    json a = attachment("missing-file.docx");
    a["id"] = 50;
    a["uploaded_at"] = "1999-01-01 00:00:00";
    EXPECT_EQ(app.ok("add_attachment", {{"attachment", a}}), 1);
    EXPECT_EQ(app.sql_value("SELECT json_array(asset_id, event_id, uploaded_at != '1999-01-01 00:00:00') "
                            "FROM attachments"),
              "[null,null,1]");

    // A dangling asset_id or event_id fails on the foreign key, and the count shows only the first
    // row was stored.
    for (const char* key : {"asset_id", "event_id"}) {
        json bad = attachment("x");
        bad[key] = 77;
        EXPECT_EQ(app.error("add_attachment", {{"attachment", bad}}),
                  "Failed to add attachment: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    }
    EXPECT_EQ(app.count("attachments"), 1);
}

// Deleting an attachment also removes the relationships rows that point to it. Rows for other
// attachments and rows with a NULL attachment_id stay. An unknown id still replies "null".
TEST(DeleteAttachment, RemovesTheRowAndItsLinks) {
    TestApp app;
    app.sql("INSERT INTO events (id, title, event_type, event_time) VALUES (1, 'e', 't', '2024')");
    int64_t keep = app.ok("add_attachment", {{"attachment", attachment("keep")}});
    int64_t gone = app.ok("add_attachment", {{"attachment", attachment("gone")}});
    app.sql("INSERT INTO relationships (event_id, attachment_id, relation_type) VALUES (1, " + std::to_string(keep) +
            ", 'x'), (1, " + std::to_string(gone) + ", 'x'), (1, NULL, 'x')");

    EXPECT_EQ(app.call("delete_attachment", {{"id", gone}}).body, "null");
    EXPECT_EQ(app.call("delete_attachment", {{"id", 12345}}).body, "null");

    EXPECT_EQ(column_of(app.ok("get_attachments"), "file_name"), json({"keep"}));
    // Ordering by id makes the expected text read "<keep id>,none".
    EXPECT_EQ(app.sql_value("SELECT group_concat(IFNULL(attachment_id, 'none')) FROM (SELECT attachment_id FROM relationships ORDER BY id)"),
              std::to_string(keep) + ",none");
}

// Builds a reminder tied to no asset or event; the date and the days_before value default to
// 2024-12-31 and 30.
json reminder(json enabled, json triggered, const std::string& date = "2024-12-31", int64_t days = 30) {
    return {{"reminder_date", date}, {"days_before", days}, {"enabled", enabled}, {"is_triggered", triggered}};
}

// Only enabled, untriggered reminders are listed, in the order they were added, not by
// reminder_date: b's "" would sort before a's 2000 otherwise. The stored is_triggered comes back
// false for a even though true was sent, so add_reminder does not keep the sent flag.
TEST(Reminders, OnlyEnabledUntriggeredRemindersAreListedOldestFirst) {
    TestApp app;
    EXPECT_EQ(app.call("get_reminders").body, "[]");
    int64_t a = app.ok("add_reminder", {{"reminder", reminder(true, true, "2000-01-01", 0)}});
    int64_t off = app.ok("add_reminder", {{"reminder", reminder(false, false)}});
    // An empty date and a negative days_before are stored and listed as sent.
    int64_t b = app.ok("add_reminder", {{"reminder", reminder(true, false, "", -5)}});
    int64_t c = app.ok("add_reminder", {{"reminder", reminder(true, false)}});
    EXPECT_GT(off, a);

    EXPECT_EQ(app.call("get_reminders").body,
              "[{\"id\":" + std::to_string(a) +
                  R"(,"asset_id":null,"event_id":null,"reminder_date":"2000-01-01","days_before":0,)"
                  R"("enabled":true,"is_triggered":false},{"id":)" +
                  std::to_string(b) +
                  R"(,"asset_id":null,"event_id":null,"reminder_date":"","days_before":-5,)"
                  R"("enabled":true,"is_triggered":false},{"id":)" +
                  std::to_string(c) +
                  R"(,"asset_id":null,"event_id":null,"reminder_date":"2024-12-31","days_before":30,)"
                  R"("enabled":true,"is_triggered":false}])");

    // Triggering twice and triggering an unknown id all reply "null" without error.
    EXPECT_EQ(app.call("trigger_reminder", {{"id", b}}).body, "null");
    EXPECT_EQ(app.call("trigger_reminder", {{"id", b}}).body, "null");
    EXPECT_EQ(app.call("trigger_reminder", {{"id", 9999}}).body, "null");
    EXPECT_EQ(column_of(app.ok("get_reminders"), "id"), json({a, c}));
    // Each pair is enabled then is_triggered for a, off, b and c in id order. Only b shows 11, and
    // a shows 10, confirming it was stored untriggered.
    EXPECT_EQ(app.sql_value("SELECT group_concat(enabled || is_triggered) FROM (SELECT * FROM reminders ORDER BY id)"),
              "10,00,11,10");
    // Reminder commands write no audit rows.
    EXPECT_EQ(app.count("history"), 0);
}

// A reminder tied to an existing asset is stored with that id. A missing asset or event id fails
// on the foreign key and stores nothing more.
TEST(Reminders, TiesToAssetsAndEventsAreChecked) {
    TestApp app;
    app.sql("INSERT INTO assets (id, name, asset_type) VALUES (1, 'a', 't')");
    json tied = reminder(true, false);
    tied["asset_id"] = 1;
    EXPECT_EQ(app.ok("add_reminder", {{"reminder", tied}}), 1);
    EXPECT_EQ(app.sql_value("SELECT asset_id FROM reminders"), "1");
    for (const char* key : {"asset_id", "event_id"}) {
        json bad = reminder(true, false);
        bad[key] = 5;
        EXPECT_EQ(app.error("add_reminder", {{"reminder", bad}}),
                  "Failed to add reminder: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    }
    EXPECT_EQ(app.count("reminders"), 1);
}

}  // namespace
}  // namespace orvane::testing
