// The event commands through the dispatcher: lists, the CREATE, UPDATE and
// REVOKE audit rows, and what a failed step leaves behind.
#include <gtest/gtest.h>

#include "record_fixtures.h"

namespace orvane::testing {
namespace {

// Events come latest event_time first by text: c (2024-05-01T08:00), b (2024-03-01T10:00), a
// (2023-12-31). The NULL-status row and the revoked one are left out although their 2099 and 2030
// times would sort first.
TEST(GetEvents, ListsUnrevokedEventsLatestEventTimeFirst) {
    TestApp app;
    EXPECT_EQ(app.call("get_events").body, "[]");
    // The second argument to event_record sets event_time.
    for (auto [title, time] : {std::pair{"b", "2024-03-01T10:00"}, {"c", "2024-05-01T08:00"}, {"a", "2023-12-31"}})
        app.ok("add_event", {{"event", event_record(title, time)}, {"operator", "System"}});
    // The event is inserted directly because the command path would store a status, and this row
    // needs a NULL one.
    app.sql("INSERT INTO events (title, event_type, status, event_time) VALUES ('null status', 't', NULL, '2099')");
    int64_t revoked = app.ok("add_event", {{"event", event_record("gone", "2030-01-01")}, {"operator", "System"}});
    app.ok("revoke_event", {{"id", revoked}, {"operator", "System"}});

    EXPECT_EQ(column_of(app.ok("get_events"), "title"), json({"c", "b", "a"}));
}

// The raw body pins the key order, the escaped quotes in the title, the null description and the
// unset company_id and project_id.
TEST(GetEvents, WritesEveryFieldInRecordOrder) {
    TestApp app;
    app.sql("INSERT INTO persons (id, name) VALUES (4, 'p');"
            "INSERT INTO events (id, title, event_type, description, status, event_time, person_id, created_at, "
            "updated_at) VALUES (9, 'Board \"Q2\"', '会议', NULL, 'pending', '2024-05-01T09:30', 4, "
            "'2024-05-01 01:02:03', '2024-05-02 01:02:03')");
    EXPECT_EQ(app.call("get_events").body,
              R"([{"id":9,"title":"Board \"Q2\"","event_type":"会议","description":null,"status":"pending",)"
              R"("event_time":"2024-05-01T09:30","company_id":null,"project_id":null,"person_id":4,)"
              R"("created_at":"2024-05-01 01:02:03","updated_at":"2024-05-02 01:02:03"}])");
}

// One row whose title is a blob makes get_events fail as a whole rather than skip the row.
// rfind(prefix, 0) == 0 checks the error only starts with the decode message.
TEST(GetEvents, UnreadableRowFailsTheWholeList) {
    TestApp app;
    app.ok("add_event", {{"event", event_record("fine")}, {"operator", "System"}});
    app.sql("INSERT INTO events (title, event_type, status, event_time) VALUES (X'00', 't', 'pending', '2024')");
    std::string err = app.error("get_events");
    EXPECT_EQ(err.rfind("Failed to fetch events: error occurred while decoding column \"title\"", 0), 0u) << err;
}

// The sent id 777 and created_at are ignored: ids are 1 and 2, and created_at is set by the store.
// An absent description is stored as NULL while "" stays "". An empty operator is accepted.
TEST(AddEvent, StoresTheRecordAndOneCreateRow) {
    TestApp app;
    app.sql("INSERT INTO companies (id, name) VALUES (2, 'Acme'); INSERT INTO persons (id, name) VALUES (5, 'p')");
    json absent = event_record("absent description");
    json empty = event_record("empty description");
    empty["description"] = "";
    empty["company_id"] = 2;
    empty["person_id"] = 5;
    empty["id"] = 777;  // ignored
    empty["created_at"] = "1999-01-01 00:00:00";  // ignored
    int64_t a = app.ok("add_event", {{"event", absent}, {"operator", "Li Lei(Owner)"}});
    int64_t b = app.ok("add_event", {{"event", empty}, {"operator", ""}});

    // Consecutive ids show the sent 777 was not used.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(query_json(app, "SELECT json_group_array(json_array(id, description, company_id, person_id, "
                              "created_at IS NOT NULL AND created_at != '1999-01-01 00:00:00')) FROM events"),
              json::parse(R"([[1,null,null,null,1],[2,"",2,5,1]])"));
    // Each CREATE row has an empty field, a null old value, the title as its new value and no
    // reason.
    EXPECT_EQ(history_rows(app), json::parse(R"x([
        ["event",1,"CREATE","",null,"absent description","Li Lei(Owner)",null],
        ["event",2,"CREATE","",null,"empty description","",null]])x"));
}

// Person 99 does not exist, so the foreign key fails and neither the event nor its audit row is
// stored.
TEST(AddEvent, UnknownPersonFailsAndStoresNothing) {
    TestApp app;
    json e = event_record("x");
    e["person_id"] = 99;
    EXPECT_EQ(app.error("add_event", {{"event", e}, {"operator", "System"}}),
              "Failed to add event: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    EXPECT_EQ(app.count("events"), 0);
    EXPECT_EQ(app.count("history"), 0);
}

// One stored event, one update, the UPDATE rows it must write.
struct UpdateCase {
    const char* name;
    json stored_changes;  // fields of the stored event besides event_record("T")
    json sent_changes;    // fields of the sent record besides event_record("T")
    json rows;            // [field, old, new] in order
};

// Lets gtest print the case name when a parameter is shown on failure.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class UpdateEventAudit : public ::testing::TestWithParam<UpdateCase> {};

// Adds one event, clears its audit row, sends one update as operator "Op", then checks the audit
// rows, their metadata, the refreshed updated_at and every stored column.
TEST_P(UpdateEventAudit, WritesOneRowPerChangedFieldInOrder) {
    const UpdateCase& c = GetParam();
    TestApp app;
    app.sql("INSERT INTO companies (id, name) VALUES (1, 'A'), (2, 'B');"
            "INSERT INTO persons (id, name) VALUES (7, 'p7'), (12, 'p12'), (-3, 'negative')");
    json stored = event_record("T");
    stored.update(c.stored_changes);
    int64_t id = app.ok("add_event", {{"event", stored}, {"operator", "System"}});
    // Clearing history and backdating updated_at leave only the update's rows and make its refresh
    // visible.
    app.sql("DELETE FROM history; UPDATE events SET updated_at = '2000-01-01 00:00:00'");

    json sent = event_record("T");
    sent.update(c.sent_changes);
    sent["id"] = id;
    // A successful update replies the literal body "null".
    EXPECT_EQ(app.call("update_event", {{"event", sent}, {"operator", "Op"}}).body, "null");

    EXPECT_EQ(update_rows(app), c.rows);
    // Every history row must belong to this event, carry operator "Op" and have a NULL reason.
    EXPECT_EQ(app.sql_value("SELECT COUNT(*) FROM history WHERE object_type != 'event' OR object_id != " +
                            std::to_string(id) + " OR operator != 'Op' OR reason IS NOT NULL"),
              "0");
    EXPECT_NE(app.sql_value("SELECT updated_at FROM events"), "2000-01-01 00:00:00");
    // Every column is written from the record, audited or not.
    EXPECT_EQ(app.sql_value("SELECT json_array(title, event_type, description, status, event_time, company_id, "
                            "project_id, person_id) FROM events"),
              json::array({sent["title"], sent["event_type"], sent.value("description", json()), sent["status"],
                            sent["event_time"], sent.value("company_id", json()), nullptr,
                            sent.value("person_id", json())})
                  .dump());
}

// description treats NULL and "" as equal, but an absent value against text is audited. Person ids
// are recorded as strings, and a company_id change is never audited. Titles are compared
// case-sensitively, so "T" to "t" writes a row. Rows follow the order title, event_type,
// description, status, event_time, person_id, and setting status to '已撤销' through update_event
// writes an ordinary UPDATE row.
INSTANTIATE_TEST_SUITE_P(
    EventUpdates, UpdateEventAudit,
    ::testing::Values(
        UpdateCase{"identical", {{"description", "d"}, {"person_id", 7}}, {{"description", "d"}, {"person_id", 7}},
                   json::array()},
        UpdateCase{"description_absent_to_empty", json::object(), {{"description", ""}}, json::array()},
        UpdateCase{"description_empty_to_absent", {{"description", ""}}, json::object(), json::array()},
        UpdateCase{"description_text_to_absent", {{"description", "old"}}, json::object(),
                   json::parse(R"([["description","old",null]])")},
        UpdateCase{"description_absent_to_text", json::object(), {{"description", "new"}},
                   json::parse(R"([["description",null,"new"]])")},
        UpdateCase{"person_to_absent", {{"person_id", 7}}, json::object(), json::parse(R"([["person_id","7",null]])")},
        UpdateCase{"absent_to_person", json::object(), {{"person_id", 12}}, json::parse(R"([["person_id",null,"12"]])")},
        UpdateCase{"negative_person", {{"person_id", 7}}, {{"person_id", -3}},
                   json::parse(R"([["person_id","7","-3"]])")},
        UpdateCase{"company_only", {{"company_id", 1}}, {{"company_id", 2}}, json::array()},
        UpdateCase{"title_case_differs", json::object(), {{"title", "t"}}, json::parse(R"([["title","T","t"]])")},
        UpdateCase{"title_status_person",
                   {{"person_id", 7}},
                   {{"title", "T2"}, {"status", "completed"}, {"person_id", 12}},
                   json::parse(R"([["title","T","T2"],["status","pending","completed"],["person_id","7","12"]])")},
        UpdateCase{"all_six",
                   {{"description", "d"}},
                   {{"person_id", 7},
                    {"event_time", "2024-06-01T10:00"},
                    {"status", "已撤销"},
                    {"description", "d2"},
                    {"event_type", "审计"},
                    {"title", "T2"}},
                   json::parse(R"([["title","T","T2"],["event_type","会议","审计"],["description","d","d2"],
                                   ["status","pending","已撤销"],["event_time","2024-05-01T09:30","2024-06-01T10:00"],
                                   ["person_id",null,"7"]])")}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent id and a null id fail with the same decoding message. The second call also omits
// operator, and the error still names id. The title stays "T" and no audit row appears.
TEST(UpdateEvent, RecordWithoutIdFailsBeforeAnyDatabaseWork) {
    TestApp app;
    app.ok("add_event", {{"event", event_record("T")}, {"operator", "System"}});
    app.sql("DELETE FROM history");
    json sent = event_record("changed");
    EXPECT_EQ(app.error("update_event", {{"event", sent}, {"operator", "System"}}),
              "invalid args `event` for command `update_event`: missing field `id`");
    sent["id"] = nullptr;
    EXPECT_EQ(app.error("update_event", {{"event", sent}}),
              "invalid args `event` for command `update_event`: missing field `id`");
    EXPECT_EQ(app.sql_value("SELECT title FROM events"), "T");
    EXPECT_EQ(app.count("history"), 0);
}

// The first failure happens while the old row is read, and the second at the UPDATE through the
// person foreign key. The title staying "T" shows the rename to T2 in the second record was not
// kept.
TEST(UpdateEvent, FailedStepsChangeNothing) {
    TestApp app;
    int64_t id = app.ok("add_event", {{"event", event_record("T")}, {"operator", "System"}});
    app.sql("DELETE FROM history");

    json missing = event_record("x");
    // Only one event exists, so id + 1 matches no row.
    missing["id"] = id + 1;
    EXPECT_EQ(app.error("update_event", {{"event", missing}, {"operator", "System"}}),
              "Failed to fetch old event: no rows returned by a query that expected to return at least one row");

    json bad_person = event_record("T2");
    bad_person["id"] = id;
    bad_person["person_id"] = 404;
    EXPECT_EQ(app.error("update_event", {{"event", bad_person}, {"operator", "System"}}),
              "Failed to update event: error returned from database: (code: 787) FOREIGN KEY constraint failed");

    EXPECT_EQ(app.sql_value("SELECT title FROM events"), "T");
    EXPECT_EQ(app.count("history"), 0);
}

// Each of the four revokes of the same id writes a REVOKE row with field "status", the title as
// its old value and '已撤销' as its new value. An absent reason and a null reason both store NULL,
// while "" stays "".
TEST(RevokeEvent, KeepsTheRowAndWritesTheTitleAndReason) {
    TestApp app;
    int64_t id = app.ok("add_event", {{"event", event_record("Audit 2024")}, {"operator", "System"}});
    app.sql("DELETE FROM history");

    // reason: absent, null, empty, text
    EXPECT_EQ(app.call("revoke_event", {{"id", id}, {"operator", "A"}}).body, "null");
    EXPECT_EQ(app.call("revoke_event", {{"id", id}, {"reason", nullptr}, {"operator", "B"}}).body, "null");
    EXPECT_EQ(app.call("revoke_event", {{"id", id}, {"reason", ""}, {"operator", "C"}}).body, "null");
    EXPECT_EQ(app.call("revoke_event", {{"id", id}, {"reason", "重复录入"}, {"operator", "D"}}).body, "null");

    // This prefix is shared by all four rows; each one then appends its operator and reason.
    std::string row = R"(["event",)" + std::to_string(id) + R"(,"REVOKE","status","Audit 2024","已撤销",)";
    EXPECT_EQ(history_rows(app), json::parse("[" + row + R"("A",null],)" + row + R"("B",null],)" + row +
                                             R"("C",""],)" + row + R"("D","重复录入"]])"));
    EXPECT_EQ(app.sql_value("SELECT status FROM events"), "已撤销");
    // A revoked event drops out of get_events although its row is kept.
    EXPECT_EQ(app.ok("get_events"), json::array());
}

// The unknown id still replies "null", writes no audit row and leaves the existing event
// 'pending'.
TEST(RevokeEvent, UnknownIdRepliesNullAndWritesNoAuditRow) {
    TestApp app;
    int64_t id = app.ok("add_event", {{"event", event_record("kept")}, {"operator", "System"}});
    app.sql("DELETE FROM history");
    EXPECT_EQ(app.call("revoke_event", {{"id", id + 100}, {"reason", "r"}, {"operator", "System"}}).body, "null");
    EXPECT_EQ(app.count("history"), 0);
    EXPECT_EQ(app.sql_value("SELECT status FROM events"), "pending");
}

}  // namespace
}  // namespace orvane::testing
