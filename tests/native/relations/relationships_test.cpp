// get_relationships, get_all_relationships, add_relationship, delete_relationship.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_app.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Collects each record's "id" in list order. at() throws on a record without one, so a malformed
// reply fails the test rather than yielding a short list.
std::vector<long long> ids_of(const json& list) {
    std::vector<long long> ids;
    for (const auto& r : list) ids.push_back(r.at("id").get<long long>());
    return ids;
}

// Two events, two assets, a person and an attachment, and five links:
//   1: event 1 - asset 1      2: event 2 - asset 1     3: event 1 - person 1
//   4: event 2 - attachment 1 5: no record at all
void add_link_fixture(TestApp& app) {
    // Link 5 has all four record ids NULL, so it matches no entity query and appears only in the
    // full list.
    app.sql(R"(
        INSERT INTO events (id, title, event_type, event_time) VALUES (1, 'e1', 't', '2024-01-01T10:00'),
                                                                      (2, 'e2', 't', '2024-01-02T10:00');
        INSERT INTO assets (id, name, asset_type) VALUES (1, 'a1', 't'), (2, 'a2', 't');
        INSERT INTO persons (id, name) VALUES (1, 'p1');
        INSERT INTO attachments (id, file_name, file_path, file_type) VALUES (1, 'f', '/f', 'pdf');
        INSERT INTO relationships (id, event_id, asset_id, person_id, attachment_id, relation_type) VALUES
            (1, 1, 1, NULL, NULL, '关联资产'), (2, 2, 1, NULL, NULL, '关联资产'), (3, 1, NULL, 1, NULL, '负责人'),
            (4, 2, NULL, NULL, 1, '附件'), (5, NULL, NULL, NULL, NULL, '空');
    )");
}

// One get_relationships call: the kind text, the record id, and the link ids expected in reply
// order.
struct LinksOfCase {
    std::string entity_type;
    long long entity_id;
    std::vector<long long> expected;
};

// Quotes the kind so an empty or spaced text stays visible in test names and failures.
void PrintTo(const LinksOfCase& c, std::ostream* os) { *os << '"' << c.entity_type << "\" " << c.entity_id; }

class LinksOf : public ::testing::TestWithParam<LinksOfCase> {};

// "asset" and "person" select their own column; every other text, exact
// case only, selects by the event; rows come in ascending id.
TEST_P(LinksOf, SelectsTheColumnByTheKindText) {
    TestApp app;
    add_link_fixture(app);
    const auto& c = GetParam();
    json list = app.ok("get_relationships", {{"entityType", c.entity_type}, {"entityId", c.entity_id}});
    EXPECT_EQ(ids_of(list), c.expected);
}

// Only the exact texts "asset" and "person" pick their own columns. "Asset", "attachment", "" and
// a text shaped like SQL all fall to the event column. So ("Asset", 1) returns event 1's links {1,
// 3}, and the SQL-shaped text with id 2 returns event 2's {2, 4}, showing the text does not act as
// SQL. An id with no links gives an empty list, not an error.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LinksOf,
    ::testing::Values(LinksOfCase{"asset", 1, {1, 2}}, LinksOfCase{"asset", 2, {}}, LinksOfCase{"person", 1, {3}},
                      LinksOfCase{"event", 1, {1, 3}}, LinksOfCase{"event", 2, {2, 4}}, LinksOfCase{"", 2, {2, 4}},
                      LinksOfCase{"Asset", 1, {1, 3}}, LinksOfCase{"attachment", 1, {1, 3}},
                      LinksOfCase{"asset_id = 1 OR 1 = 1 --", 2, {2, 4}}, LinksOfCase{"event", 99, {}}));

// Deleting link 2 leaves a gap: the added link gets id 6, one past the largest, not 2. Each record
// keeps the field order id, event_id, asset_id, person_id, attachment_id, relation_type, with null
// for an absent id.
TEST(Relationships, ListsEveryLinkAsRecordsInAscendingId) {
    TestApp app;
    EXPECT_EQ(app.call("get_all_relationships").body, "[]");
    add_link_fixture(app);
    app.ok("delete_relationship", {{"id", 2}});
    app.ok("add_relationship", {{"relationship", {{"relation_type", "后加"}, {"asset_id", 2}}}});
    Reply r = app.call("get_all_relationships");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body,
              R"([{"id":1,"event_id":1,"asset_id":1,"person_id":null,"attachment_id":null,"relation_type":"关联资产"},)"
              R"({"id":3,"event_id":1,"asset_id":null,"person_id":1,"attachment_id":null,"relation_type":"负责人"},)"
              R"({"id":4,"event_id":2,"asset_id":null,"person_id":null,"attachment_id":1,"relation_type":"附件"},)"
              R"({"id":5,"event_id":null,"asset_id":null,"person_id":null,"attachment_id":null,"relation_type":"空"},)"
              R"({"id":6,"event_id":null,"asset_id":2,"person_id":null,"attachment_id":null,"relation_type":"后加"}])");
}

TEST(Relationships, AddStoresEveryColumnAndRepliesTheNewId) {
    TestApp app;
    add_link_fixture(app);
    // The quote, backslash and newline check that the text is stored and replied without
    // alteration.
    const std::string type = "引号\"反斜杠\\换行\n";
    Reply r = app.call("add_relationship", {{"relationship",
                                             {{"relation_type", type},
                                              {"event_id", 2},
                                              {"asset_id", 2},
                                              {"person_id", 1},
                                              {"attachment_id", 1}}}});
    ASSERT_TRUE(r.ok) << r.body;
    // The reply body is the bare new id, one past the fixture's five links.
    EXPECT_EQ(r.body, "6");
    // SQLite's || yields NULL if any operand is NULL, so "2,2,1,1" proves all four ids were
    // stored.
    EXPECT_EQ(app.sql_value("SELECT event_id || ',' || asset_id || ',' || person_id || ',' || attachment_id "
                            "FROM relationships WHERE id = 6"),
              "2,2,1,1");
    EXPECT_EQ(app.sql_value("SELECT relation_type FROM relationships WHERE id = 6"), type);
    // Person 1 now has links 3 and 6 in ascending id order, so index 1 is the new one.
    json list = app.ok("get_relationships", {{"entityType", "person"}, {"entityId", 1}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].at("relation_type"), type);
}

// The record's own id 1 is ignored, and the same pair is stored twice. This gives ids 6 and 7, and
// three rows for event 1 with asset 1.
TEST(Relationships, AddIgnoresTheGivenIdAndStoresDuplicates) {
    TestApp app;
    add_link_fixture(app);
    json link = {{"id", 1}, {"event_id", 1}, {"asset_id", 1}, {"relation_type", "关联资产"}};
    EXPECT_EQ(app.ok("add_relationship", {{"relationship", link}}), 6);
    EXPECT_EQ(app.ok("add_relationship", {{"relationship", link}}), 7);
    EXPECT_EQ(app.count("relationships WHERE event_id = 1 AND asset_id = 1"), 3);
    // A record sent as an array, one value per field in field order.
    EXPECT_EQ(app.ok("add_relationship", {{"relationship", json::array({nullptr, 1, nullptr, 1, nullptr, "r"})}}), 8);
    // Array positions follow the record's field order (id, event_id, asset_id, person_id,
    // attachment_id, relation_type), so the array above is stored as id 8 with event 1 and person
    // 1.
    EXPECT_EQ(app.sql_value("SELECT event_id || '/' || person_id FROM relationships WHERE id = 8"), "1/1");
}

// An empty relation_type is accepted, and on an empty table the first id is 1.
TEST(Relationships, AddWithNoRecordIdsStoresFourNulls) {
    TestApp app;
    EXPECT_EQ(app.ok("add_relationship", {{"relationship", {{"relation_type", ""}}}}), 1);
    EXPECT_EQ(app.count("relationships WHERE event_id IS NULL AND asset_id IS NULL AND person_id IS NULL "
                        "AND attachment_id IS NULL AND relation_type = ''"),
              1);
}

TEST(Relationships, AddToARecordThatDoesNotExistFailsOnTheForeignKey) {
    TestApp app;
    add_link_fixture(app);
    // Each of the four id columns is tried with 99, which names no row, and every attempt fails
    // with the same text.
    for (const char* key : {"event_id", "asset_id", "person_id", "attachment_id"}) {
        EXPECT_EQ(app.error("add_relationship", {{"relationship", {{"relation_type", "x"}, {key, 99}}}}),
                  "Failed to add relationship: error returned from database: (code: 787) FOREIGN KEY constraint "
                  "failed")
            << key;
    }
    // Still five rows, so no failed add left a row behind.
    EXPECT_EQ(app.count("relationships"), 5);
}

TEST(Relationships, DeleteRemovesOneRowAndIgnoresUnknownIds) {
    TestApp app;
    add_link_fixture(app);
    // Deleting an unknown id replies null, exactly like a real delete, and nothing is removed.
    EXPECT_EQ(app.call("delete_relationship", {{"id", 99}}).body, "null");
    EXPECT_EQ(app.count("relationships"), 5);
    EXPECT_EQ(app.call("delete_relationship", {{"id", 3}}).body, "null");
    EXPECT_EQ(ids_of(app.ok("get_all_relationships")), (std::vector<long long>{1, 2, 4, 5}));
}

// Status changes on event 1 and asset 1 keep links 1 and 3, while deleting attachment 1 takes link
// 4 with it.
TEST(Relationships, FollowTheirRecordsWhenThoseAreDeletedButNotWhenRevoked) {
    TestApp app;
    add_link_fixture(app);
    app.sql("UPDATE events SET status = '已撤销' WHERE id = 1; UPDATE assets SET status = '已失效' WHERE id = 1;"
            "DELETE FROM attachments WHERE id = 1;");
    EXPECT_EQ(ids_of(app.ok("get_all_relationships")), (std::vector<long long>{1, 2, 3, 5}));
}

// One row that cannot be decoded fails the whole list instead of being skipped.
TEST(Relationships, AnUnreadableRowFailsTheWholeList) {
    TestApp app;
    add_link_fixture(app);
    app.sql("UPDATE relationships SET relation_type = X'00' WHERE id = 2");
    std::string err = app.error("get_all_relationships");
    EXPECT_EQ(err.rfind("Failed to fetch all relationships: error occurred while decoding column \"relation_type\"", 0),
              0u)
        << err;
    // Row 2 belongs to event 2, so a query for event 1 never decodes it and still returns links 1
    // and 3.
    EXPECT_EQ(app.ok("get_relationships", {{"entityType", "event"}, {"entityId", 1}}).size(), 2u);
}

}  // namespace
}  // namespace orvane::testing
