// get_entity_relationships, add_entity_relationship, delete_entity_relationship.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_app.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Collects each item's "id" in reply order. at() throws if an item has no "id".
std::vector<long long> ids_of(const json& list) {
    std::vector<long long> ids;
    for (const auto& r : list) ids.push_back(r.at("id").get<long long>());
    return ids;
}

// Builds a link with direction "forward", is_auto false and no company_id key. Such a link is
// stored with a NULL organisation, as the add test shows.
json link(const std::string& source_type, long long source_id, const std::string& target_type, long long target_id,
          const std::string& label) {
    return {{"source_type", source_type}, {"source_id", source_id},          {"target_type", target_type},
            {"target_id", target_id},     {"relation_label", label},         {"relation_direction", "forward"},
            {"is_auto", false}};
}

// Organisations 1 and 2 and five links with distinct creation times:
//   1: event 5 -> asset 1, org 2, 01-01     2: person 3 -> event 5, org 1, 01-03
//   3: event 5 -> event 5, none, 01-02      4: asset 1 -> company 2, org 2, 01-04
//   5: event 6 -> asset 1, none, 01-05
void add_link_fixture(TestApp& app) {
    // The ids and creation times are fixed so the expected order is known. Newest first by
    // created_at gives 5, 4, 2, 3, 1, whereas id order would be 5, 4, 3, 2, 1, so the cases show
    // which of the two the command sorts on.
    app.sql(R"(
        INSERT INTO companies (id, name) VALUES (1, 'c1'), (2, 'c2');
        INSERT INTO entity_relationships (id, source_type, source_id, target_type, target_id, relation_label,
                                          relation_direction, is_auto, company_id, created_at) VALUES
            (1, 'event', 5, 'asset', 1, 'l1', 'forward', 0, 2, '2024-01-01 00:00:00'),
            (2, 'person', 3, 'event', 5, 'l2', 'both', 1, 1, '2024-01-03 00:00:00'),
            (3, 'event', 5, 'event', 5, 'l3', 'forward', 0, NULL, '2024-01-02 00:00:00'),
            (4, 'asset', 1, 'company', 2, 'l4', 'forward', 0, 2, '2024-01-04 00:00:00'),
            (5, 'event', 6, 'asset', 1, 'l5', 'backward', 1, NULL, '2024-01-05 00:00:00');
    )");
}

// One selection case: a name used for printing, the command's arguments, and the ids expected in
// reply order.
struct SelectionCase {
    std::string name;
    json args;
    std::vector<long long> expected;
};

// Lets googletest show the case's name and arguments in test names and failure messages.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name << ' ' << c.args.dump(); }

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, PicksTheLinksNewestFirst) {
    TestApp app;
    add_link_fixture(app);
    EXPECT_EQ(ids_of(app.ok("get_entity_relationships", GetParam().args)), GetParam().expected);
}

// For event 5, link 1 matches at the source, link 2 at the target, and link 3 at both ends but is
// replied only once. When only one of entityType and entityId is given, or entityId is null, the
// companyId is ignored as well and all five links come back. companyId alone selects links 4 and
// 1.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Selection,
    ::testing::Values(
        SelectionCase{"none", json::object(), {5, 4, 2, 3, 1}},
        SelectionCase{"all null", {{"entityType", nullptr}, {"entityId", nullptr}, {"companyId", nullptr}},
                      {5, 4, 2, 3, 1}},
        // Either end, a link from the record to itself once.
        SelectionCase{"record", {{"entityType", "event"}, {"entityId", 5}}, {2, 3, 1}},
        SelectionCase{"record ignores organisation",
                      {{"entityType", "event"}, {"entityId", 5}, {"companyId", 2}},
                      {2, 3, 1}},
        SelectionCase{"record at target end", {{"entityType", "asset"}, {"entityId", 1}}, {5, 4, 1}},
        SelectionCase{"kind is exact", {{"entityType", "Event"}, {"entityId", 5}}, {}},
        SelectionCase{"organisation", {{"companyId", 2}}, {4, 1}},
        SelectionCase{"organisation without links", {{"companyId", 7}}, {}},
        SelectionCase{"kind without id", {{"entityType", "event"}, {"companyId", 2}}, {5, 4, 2, 3, 1}},
        SelectionCase{"id without kind", {{"entityId", 5}, {"companyId", 2}}, {5, 4, 2, 3, 1}},
        SelectionCase{"id null", {{"entityType", "event"}, {"entityId", nullptr}}, {5, 4, 2, 3, 1}}));

TEST(EntityRelationships, ReplyAsCompleteRecords) {
    TestApp app;
    add_link_fixture(app);
    Reply r = app.call("get_entity_relationships", {{"companyId", 1}});
    ASSERT_TRUE(r.ok) << r.body;
    // The exact text pins the key order and shows is_auto, stored as 1, replied as JSON true.
    EXPECT_EQ(r.body,
              R"([{"id":2,"source_type":"person","source_id":3,"target_type":"event","target_id":5,)"
              R"("relation_label":"l2","relation_direction":"both","is_auto":true,"company_id":1,)"
              R"("created_at":"2024-01-03 00:00:00"}])");
}

// The fixture uses ids 1–5, so the new link gets 6. The id and created_at sent in the record are
// not used.
TEST(EntityRelationships, AddStoresTheLinkAsSentAndRepliesItsId) {
    TestApp app;
    add_link_fixture(app);
    json rel = link("asset", 40, "person", 41, "保管人");
    rel["relation_direction"] = "both";
    rel["is_auto"] = true;
    rel["company_id"] = 1;
    rel["id"] = 2;                                 // ignored
    rel["created_at"] = "1999-01-01 00:00:00";     // ignored
    EXPECT_EQ(app.ok("add_entity_relationship", {{"rel", rel}}), 6);
    // The concatenation reads "both", then is_auto 1, then company_id 1.
    EXPECT_EQ(app.sql_value("SELECT source_type || source_id || target_type || target_id || relation_label || "
                            "relation_direction || is_auto || company_id FROM entity_relationships WHERE id = 6"),
              "asset40person41保管人both11");
    // created_at is set when the row is written, not taken from the request.
    EXPECT_NE(app.sql_value("SELECT created_at FROM entity_relationships WHERE id = 6"), "1999-01-01 00:00:00");
    // Ends that name no record are stored all the same; no organisation is NULL.
    EXPECT_EQ(app.ok("add_entity_relationship", {{"rel", link("project", 900, "nothing", -1, "x")}}), 7);
    // IFNULL makes a NULL company_id visible as the text "null" in the concatenation.
    EXPECT_EQ(app.sql_value("SELECT is_auto || '/' || relation_direction || '/' || IFNULL(company_id, 'null') "
                            "FROM entity_relationships WHERE id = 7"),
              "0/forward/null");
}

// A link with the same ends and label counts as identical, whatever its other fields. The reply is
// the stored id, 2, and the stored row keeps "both", 1 and company 1.
TEST(EntityRelationships, AnIdenticalLinkIsStoredOnceAndKeepsItsOwnValues) {
    TestApp app;
    add_link_fixture(app);
    // Same ends and label as link 2, other direction, flag and organisation.
    json again = link("person", 3, "event", 5, "l2");
    again["relation_direction"] = "forward";
    again["company_id"] = 2;
    EXPECT_EQ(app.ok("add_entity_relationship", {{"rel", again}}), 2);
    EXPECT_EQ(app.count("entity_relationships"), 5);
    EXPECT_EQ(app.sql_value("SELECT relation_direction || is_auto || company_id FROM entity_relationships WHERE id = 2"),
              "both11");
}

struct NotIdenticalCase {
    std::string name;
    json rel;
};

void PrintTo(const NotIdenticalCase& c, std::ostream* os) { *os << c.name; }

class NotIdentical : public ::testing::TestWithParam<NotIdenticalCase> {};

// Link 1 is event 5 -> asset 1 "l1"; each of these differs in one part.
TEST_P(NotIdentical, StoresASecondLink) {
    TestApp app;
    add_link_fixture(app);
    EXPECT_EQ(app.ok("add_entity_relationship", {{"rel", GetParam().rel}}), 6);
    EXPECT_EQ(app.count("entity_relationships"), 6);
}

// Matching is exact: a change of case or a trailing space makes a different link.
INSTANTIATE_TEST_SUITE_P(OnePartDiffers, NotIdentical,
                         ::testing::Values(NotIdenticalCase{"ends swapped", link("asset", 1, "event", 5, "l1")},
                                           NotIdenticalCase{"label case", link("event", 5, "asset", 1, "L1")},
                                           NotIdenticalCase{"source kind", link("Event", 5, "asset", 1, "l1")},
                                           NotIdenticalCase{"source id", link("event", 6, "asset", 1, "l1")},
                                           NotIdenticalCase{"target kind", link("event", 5, "person", 1, "l1")},
                                           NotIdenticalCase{"target id", link("event", 5, "asset", 2, "l1")},
                                           NotIdenticalCase{"label space", link("event", 5, "asset", 1, "l1 ")}));

// Each round uses a new label, so rounds never match each other. Within a round, 12 threads add
// the same link at once.
TEST(EntityRelationships, ConcurrentAddsOfOneLinkStoreOneRow) {
    TestApp app;
    for (int round = 0; round < 5; ++round) {
        const std::string label = "并发" + std::to_string(round);
        std::vector<Reply> replies(12);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < replies.size(); ++i)
            threads.emplace_back([&, i] {
                replies[i] = app.call("add_entity_relationship", {{"rel", link("event", 1, "asset", 2, label)}});
            });
        for (auto& t : threads) t.join();
        std::set<std::string> ids;
        for (const auto& r : replies) {
            EXPECT_TRUE(r.ok) << r.body;
            // The reply body is the id as text, so equal ids collapse in the set to one entry.
            ids.insert(r.body);
        }
        EXPECT_EQ(ids.size(), 1u) << label;
        // count() is given the table name followed by a WHERE clause.
        EXPECT_EQ(app.count("entity_relationships WHERE relation_label = '" + label + "'"), 1) << label;
    }
}

// A link already stored is replied without the write lock, also while
// another process writes; a new one needs the lock and fails with the
// command's text when it cannot have it.
TEST(EntityRelationships, AStoredLinkIsRepliedWhileAnotherProcessWrites) {
    // The short busy timeout makes the blocked add of a new link fail quickly instead of waiting.
    TestApp app(true, short_busy_timeout());
    add_link_fixture(app);
    // A second connection holds the database's write lock through BEGIN IMMEDIATE for the rest of
    // the test.
    ForeignLock lock(app.state().db_path, "BEGIN IMMEDIATE");
    ASSERT_TRUE(lock.held());
    // Link 1 already exists, so its id is replied even while the lock is held elsewhere.
    EXPECT_EQ(app.ok("add_entity_relationship", {{"rel", link("event", 5, "asset", 1, "l1")}}), 1);
    std::string err = app.error("add_entity_relationship", {{"rel", link("event", 5, "asset", 1, "new")}});
    // rfind with position 0 returns 0 only if the text starts with the prefix, so this checks how
    // the error text begins.
    EXPECT_EQ(err.rfind("Failed to add entity_relationship: ", 0), 0u) << err;
    EXPECT_NE(err.find("database is locked"), std::string::npos) << err;
}

TEST(EntityRelationships, AddWithAnUnknownOrganisationFailsOnTheForeignKey) {
    TestApp app;
    json rel = link("event", 1, "asset", 2, "x");
    rel["company_id"] = 99;
    EXPECT_EQ(app.error("add_entity_relationship", {{"rel", rel}}),
              "Failed to add entity_relationship: error returned from database: (code: 787) FOREIGN KEY constraint "
              "failed");
    EXPECT_EQ(app.count("entity_relationships"), 0);
    // The failed add left no write transaction open behind it.
    rel["company_id"] = nullptr;
    // The table was empty, so the first stored link gets id 1.
    EXPECT_EQ(app.ok("add_entity_relationship", {{"rel", rel}}), 1);
}

TEST(EntityRelationships, DeleteRemovesOneRowAndIgnoresUnknownIds) {
    TestApp app;
    add_link_fixture(app);
    // The reply body is "null" both for an unknown id and for a deleted one.
    EXPECT_EQ(app.call("delete_entity_relationship", {{"id", 99}}).body, "null");
    EXPECT_EQ(app.count("entity_relationships"), 5);
    EXPECT_EQ(app.call("delete_entity_relationship", {{"id", 4}}).body, "null");
    EXPECT_EQ(ids_of(app.ok("get_entity_relationships")), (std::vector<long long>{5, 2, 3, 1}));
}

TEST(EntityRelationships, GoWithTheirOrganisation) {
    TestApp app;
    add_link_fixture(app);
    // Deleting organisation 2 also removes links 1 and 4, which belong to it. Links with another
    // organisation or none stay.
    app.sql("DELETE FROM companies WHERE id = 2");
    EXPECT_EQ(ids_of(app.ok("get_entity_relationships")), (std::vector<long long>{5, 2, 3}));
}

}  // namespace
}  // namespace orvane::testing
