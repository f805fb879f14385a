// get_graph_data: the graph object of one organisation or of the whole database.
#include <gtest/gtest.h>

#include <string>

#include "support/test_app.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Organisation 1: events 1 and 2 (revoked), asset 1, persons 1 and 2 (no role).
// Organisation 2: event 3, asset 2 (archived), person 3.
// Organisation 3: no event; asset 3, person 4.
void add_graph_fixture(TestApp& app) {
    // These rows test the edge rules. Entity link 1 names asset 4, which does not exist, so edges
    // are not checked against nodes. Link 2 belongs to organisation 2 although both its ends are
    // organisation 1 events, and link 3 has no organisation. Relationship 1 has both an asset and
    // a person; relationship 2 has no event and relationship 3 only an attachment. Relationship 4
    // joins an organisation 1 event to an organisation 2 asset. Event 1's title holds double
    // quotes, and person 2 has a NULL role.
    app.sql(R"(
        INSERT INTO companies (id, name) VALUES (1, 'c1'), (2, 'c2'), (3, 'c3');
        INSERT INTO persons (id, name, role, company_id) VALUES
            (1, '王经理', '经理', 1), (2, '无角色', NULL, 1), (3, 'p3', 'r3', 2), (4, 'p4', NULL, 3);
        INSERT INTO events (id, title, event_type, status, event_time, company_id) VALUES
            (1, '年度"审计"', '会议', 'pending', '2024-01-01T09:00', 1),
            (2, 'e2', '合同', '已撤销', '2024-01-02T09:00', 1),
            (3, 'e3', 't3', 'completed', '2024-01-03T09:00', 2);
        INSERT INTO assets (id, name, asset_type, status, company_id) VALUES
            (1, 'a1', '执照', 'active', 1), (2, 'a2', '合同', '已失效', 2), (3, 'a3', 't', 'active', 3);
        INSERT INTO attachments (id, file_name, file_path, file_type, event_id) VALUES (1, 'f', '/f', 'pdf', 1);
        INSERT INTO entity_relationships (id, source_type, source_id, target_type, target_id, relation_label,
                                          relation_direction, is_auto, company_id) VALUES
            (1, 'asset', 4, 'company', 1, 'l1', 'forward', 0, 1),
            (2, 'event', 1, 'event', 2, 'l2', 'both', 1, 2),
            (3, 'event', 2, 'asset', 1, 'l3', 'forward', 0, NULL),
            (4, 'person', 4, 'asset', 3, 'l4', 'forward', 0, 3);
        INSERT INTO relationships (id, event_id, asset_id, person_id, attachment_id, relation_type) VALUES
            (1, 1, 1, 1, NULL, '关联资产'),
            (2, NULL, 1, 1, NULL, 'no event'),
            (3, 1, NULL, NULL, 1, 'attachment only'),
            (4, 1, 2, NULL, NULL, 'cross'),
            (5, 3, 2, NULL, NULL, 'r5'),
            (6, 2, NULL, 2, NULL, 'p');
    )");
}

// Returns the raw reply body, so tests compare exact text, which also pins key order and escaping.
// EXPECT_TRUE rather than ASSERT lets the body still be returned and compared, so a failure shows
// both the flag and the text.
std::string graph(TestApp& app, const json& args) {
    Reply r = app.call("get_graph_data", args);
    EXPECT_TRUE(r.ok) << r.body;
    return r.body;
}

// A null companyId behaves like an absent one, and an organisation with no rows gives the same
// empty reply rather than an error.
TEST(GraphData, EmptyDatabaseGivesTwoEmptyListsEdgesFirst) {
    TestApp app;
    EXPECT_EQ(graph(app, json::object()), R"({"edges":[],"nodes":[]})");
    EXPECT_EQ(graph(app, {{"companyId", nullptr}}), R"({"edges":[],"nodes":[]})");
    EXPECT_EQ(graph(app, {{"companyId", 1}}), R"({"edges":[],"nodes":[]})");
}

// Every object's keys come out in alphabetical order, which puts edges before nodes. Edges list
// all entity links by id as er_N, then each relationship that has an event, in id order: rel_N to
// its asset, then rel_p_N to its person. So relationship 1 gives two edges and relationships 2 and
// 3 give none. Nodes are events, then assets, then persons, each by id, with an id of the form
// "kind_id". sub_label is the type or role, "" for a NULL role, and persons show "active".
TEST(GraphData, WholeDatabase) {
    TestApp app;
    add_graph_fixture(app);
    EXPECT_EQ(
        graph(app, json::object()),
        R"({"edges":[)"
        R"({"id":"er_1","is_auto":false,"label":"l1","source":"asset_4","target":"company_1"},)"
        R"({"id":"er_2","is_auto":true,"label":"l2","source":"event_1","target":"event_2"},)"
        R"({"id":"er_3","is_auto":false,"label":"l3","source":"event_2","target":"asset_1"},)"
        R"({"id":"er_4","is_auto":false,"label":"l4","source":"person_4","target":"asset_3"},)"
        R"({"id":"rel_1","is_auto":false,"label":"关联资产","source":"event_1","target":"asset_1"},)"
        R"({"id":"rel_p_1","is_auto":false,"label":"关联资产","source":"event_1","target":"person_1"},)"
        R"({"id":"rel_4","is_auto":false,"label":"cross","source":"event_1","target":"asset_2"},)"
        R"({"id":"rel_5","is_auto":false,"label":"r5","source":"event_3","target":"asset_2"},)"
        R"({"id":"rel_p_6","is_auto":false,"label":"p","source":"event_2","target":"person_2"}],)"
        R"("nodes":[)"
        R"({"entity_id":1,"entity_type":"event","id":"event_1","label":"年度\"审计\"","status":"pending","sub_label":"会议"},)"
        R"({"entity_id":2,"entity_type":"event","id":"event_2","label":"e2","status":"已撤销","sub_label":"合同"},)"
        R"({"entity_id":3,"entity_type":"event","id":"event_3","label":"e3","status":"completed","sub_label":"t3"},)"
        R"({"entity_id":1,"entity_type":"asset","id":"asset_1","label":"a1","status":"active","sub_label":"执照"},)"
        R"({"entity_id":2,"entity_type":"asset","id":"asset_2","label":"a2","status":"已失效","sub_label":"合同"},)"
        R"({"entity_id":3,"entity_type":"asset","id":"asset_3","label":"a3","status":"active","sub_label":"t"},)"
        R"({"entity_id":1,"entity_type":"person","id":"person_1","label":"王经理","status":"active","sub_label":"经理"},)"
        R"({"entity_id":2,"entity_type":"person","id":"person_2","label":"无角色","status":"active","sub_label":""},)"
        R"({"entity_id":3,"entity_type":"person","id":"person_3","label":"p3","status":"active","sub_label":"r3"},)"
        R"({"entity_id":4,"entity_type":"person","id":"person_4","label":"p4","status":"active","sub_label":""}]})");
}

// Only its own records and entity links; the relationships of its events,
// also one that points at another organisation's asset.
TEST(GraphData, OneOrganisation) {
    // Filtering by organisation 1 keeps er_1 by its company_id, while er_2 (organisation 2) and
    // er_3 (no organisation) drop out. rel_4 stays because its event belongs to organisation 1,
    // even though asset_2 has no node here. rel_5 drops out with organisation 2's event 3.
    TestApp app;
    add_graph_fixture(app);
    EXPECT_EQ(
        graph(app, {{"companyId", 1}}),
        R"({"edges":[)"
        R"({"id":"er_1","is_auto":false,"label":"l1","source":"asset_4","target":"company_1"},)"
        R"({"id":"rel_1","is_auto":false,"label":"关联资产","source":"event_1","target":"asset_1"},)"
        R"({"id":"rel_p_1","is_auto":false,"label":"关联资产","source":"event_1","target":"person_1"},)"
        R"({"id":"rel_4","is_auto":false,"label":"cross","source":"event_1","target":"asset_2"},)"
        R"({"id":"rel_p_6","is_auto":false,"label":"p","source":"event_2","target":"person_2"}],)"
        R"("nodes":[)"
        R"({"entity_id":1,"entity_type":"event","id":"event_1","label":"年度\"审计\"","status":"pending","sub_label":"会议"},)"
        R"({"entity_id":2,"entity_type":"event","id":"event_2","label":"e2","status":"已撤销","sub_label":"合同"},)"
        R"({"entity_id":1,"entity_type":"asset","id":"asset_1","label":"a1","status":"active","sub_label":"执照"},)"
        R"({"entity_id":1,"entity_type":"person","id":"person_1","label":"王经理","status":"active","sub_label":"经理"},)"
        R"({"entity_id":2,"entity_type":"person","id":"person_2","label":"无角色","status":"active","sub_label":""}]})");
    // An organisation id with no rows yields two empty lists, not an error.
    EXPECT_EQ(graph(app, {{"companyId", 9}}), R"({"edges":[],"nodes":[]})");
}

// An organisation without events: nodes and entity links only, and the
// relationships table is not read at all (so a broken one does not matter).
TEST(GraphData, OrganisationWithoutEventsReadsNoRelationships) {
    TestApp app;
    add_graph_fixture(app);
    // Row 5 belongs to organisation 2's event 3, yet with companyId 1 the same broken row fails
    // the command (see BrokenLists). So only the absence of events lets this call succeed.
    app.sql("UPDATE relationships SET relation_type = X'00' WHERE id = 5");
    EXPECT_EQ(graph(app, {{"companyId", 3}}),
              R"({"edges":[{"id":"er_4","is_auto":false,"label":"l4","source":"person_4","target":"asset_3"}],)"
              R"("nodes":[{"entity_id":3,"entity_type":"asset","id":"asset_3","label":"a3","status":"active","sub_label":"t"},)"
              R"({"entity_id":4,"entity_type":"person","id":"person_4","label":"p4","status":"active","sub_label":""}]})");
}

// Ends are formatted as type, underscore, id, with no check against any node: 'a"b' and -3 give
// "a\"b_-3", and an empty type with 0 gives "_0". The label holds a literal backslash, which is
// escaped once in the reply. is_auto was not inserted and reads as false. A link with no
// organisation appears in the whole-database graph.
TEST(GraphData, EndKindsAreWrittenAsStoredAndEscaped) {
    TestApp app;
    app.sql(R"(INSERT INTO entity_relationships (source_type, source_id, target_type, target_id, relation_label)
               VALUES ('a"b', -3, '', 0, 'x\y');)");
    EXPECT_EQ(graph(app, json::object()),
              R"({"edges":[{"id":"er_1","is_auto":false,"label":"x\\y","source":"a\"b_-3","target":"_0"}],"nodes":[]})");
}

// One way to break the graph. name labels the case, sabotage is SQL run after the fixture, and
// args go to get_graph_data. expected_start is only the prefix of the failure text, since what
// follows the column name is not pinned.
struct BrokenList {
    std::string name;
    std::string sabotage;  // SQL that makes one list unreadable
    json args;
    std::string expected_start;
};

// Prints only the case's name, so failures are labelled by it rather than by the SQL.
void PrintTo(const BrokenList& c, std::ostream* os) { *os << c.name; }

class BrokenLists : public ::testing::TestWithParam<BrokenList> {};

// The first list that cannot be read fails the command with its own name
// before the cause; nothing of the graph is replied. A row of a list that
// cannot be read counts like a failed statement.
TEST_P(BrokenLists, FailTheCommandNamingTheList) {
    TestApp app;
    add_graph_fixture(app);
    app.sql(GetParam().sabotage);
    std::string err = app.error("get_graph_data", GetParam().args);
    // rfind with position 0 looks for a match starting only at index 0, so a result of 0 means the
    // error begins with the expected prefix.
    EXPECT_EQ(err.rfind(GetParam().expected_start, 0), 0u) << err;
}

// decode_failure("events", "title") yields `events: error occurred while decoding column "title":
// `; the cause after it is left unchecked.
std::string decode_failure(const std::string& list, const std::string& column) {
    return list + ": error occurred while decoding column \"" + column + "\": ";
}

// The events case breaks organisation 2's event under the whole database, and the persons case
// breaks person 1 under organisation 1. Text stored in is_auto fails decoding just as a non-text
// title does. The dropped relationships table is reached through organisation 2, whose event 3
// forces that read. For the missing persons table the other lists are emptied first, so the
// persons read is the one that fails. Breaking both assets and persons reports assets, so assets
// is read before persons.
INSTANTIATE_TEST_SUITE_P(
    EachList, BrokenLists,
    ::testing::Values(
        BrokenList{"events", "UPDATE events SET title = X'01' WHERE id = 3", json::object(),
                   decode_failure("events", "title")},
        BrokenList{"assets", "UPDATE assets SET asset_type = X'07' WHERE id = 3", json::object(),
                   decode_failure("assets", "asset_type")},
        BrokenList{"persons", "UPDATE persons SET role = CAST(X'FF' AS TEXT) WHERE id = 1", {{"companyId", 1}},
                   decode_failure("persons", "role")},
        BrokenList{"entity_relationships", "UPDATE entity_relationships SET is_auto = 'yes' WHERE id = 4",
                   json::object(), decode_failure("entity_relationships", "is_auto")},
        // A failed read of the relationships no longer drops the edges quietly.
        BrokenList{"relationships", "UPDATE relationships SET relation_type = X'00' WHERE id = 2", json::object(),
                   decode_failure("relationships", "relation_type")},
        BrokenList{"relationships of an organisation", "UPDATE relationships SET relation_type = X'00' WHERE id = 5",
                   {{"companyId", 1}}, decode_failure("relationships", "relation_type")},
        BrokenList{"missing relationships table", "DROP TABLE relationships", {{"companyId", 2}},
                   "relationships: error returned from database: (code: 1) no such table: relationships"},
        BrokenList{"missing persons table", "DELETE FROM relationships; DELETE FROM events; DELETE FROM assets;"
                                            "DROP TABLE persons",
                   json::object(), "persons: error returned from database: (code: 1) no such table: persons"},
        // The first failure wins: both assets and persons are broken.
        BrokenList{"first of two", "UPDATE assets SET name = X'00'; UPDATE persons SET name = X'00'",
                   json::object(), decode_failure("assets", "name")}));

}  // namespace
}  // namespace orvane::testing
