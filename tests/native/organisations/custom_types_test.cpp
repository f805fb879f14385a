// get_custom_types, add_custom_type, update_custom_type, delete_custom_type.
#include <gtest/gtest.h>

#include <thread>

#include "organisation_fixtures.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Sends the record as the command's `ct` argument and returns the replied id.
int64_t add_type(TestApp& app, const json& ct) {
    return app.ok("add_custom_type", {{"ct", ct}}).get<int64_t>();
}

// Renders one row as a single pipe-joined string. quote() shows NULL columns as NULL and text
// columns in single quotes, while category and name are joined raw. A bare shared asset type
// therefore reads "NULL|asset|<name>|NULL|NULL|NULL|0".
std::string stored_type(TestApp& app, int64_t id) {
    return app.sql_value(
        "SELECT quote(company_id) || '|' || category || '|' || name || '|' || quote(icon) || '|' || quote(color) || "
        "'|' || quote(relation_rules) || '|' || quote(sort_order) FROM custom_types WHERE id = " +
        std::to_string(id));
}

// One shared event type A and three types owned by company one or two are used. A company filter
// also returns the shared rows: companyId one yields C, B and A, but not D. In every listing,
// asset rows come before event rows, and C (sort 1) comes before B (sort 2).
TEST(GetCustomTypes, ChoosesAndOrdersByOrganisationAndCategory) {
    TestApp app;
    Reply empty = app.call("get_custom_types");
    EXPECT_EQ(empty.body, "[]");

    int64_t one = app.ok("add_company", {{"company", {{"name", "One"}}}}).get<int64_t>();
    int64_t two = app.ok("add_company", {{"company", {{"name", "Two"}}}}).get<int64_t>();
    add_type(app, {{"category", "event"}, {"name", "A"}, {"sort_order", 0}});
    add_type(app, {{"company_id", one}, {"category", "asset"}, {"name", "B"}, {"sort_order", 2}});
    add_type(app, {{"company_id", one}, {"category", "asset"}, {"name", "C"}, {"sort_order", 1}});
    add_type(app, {{"company_id", two}, {"category", "event"}, {"name", "D"}});

    // Each case pairs the command's arguments with the names expected in reply order.
    struct Case {
        json args;
        std::vector<std::string> names;
    } cases[] = {
        {json::object(), {"C", "B", "A", "D"}},
        {{{"companyId", nullptr}, {"category", nullptr}}, {"C", "B", "A", "D"}},
        {{{"companyId", one}}, {"C", "B", "A"}},
        {{{"companyId", one}, {"category", "event"}}, {"A"}},
        {{{"category", "asset"}}, {"C", "B"}},
        {{{"category", "event"}}, {"A", "D"}},
        {{{"companyId", two}, {"category", "asset"}}, {}},
        {{{"category", ""}}, {}},
        {{{"category", "Asset"}}, {}},
        {{{"category", "asset' OR '1'='1"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        // A null companyId or category acts like an absent one. An empty category, a differently
        // cased one, or one containing quote characters matches nothing, because the category is
        // compared as literal text.
        EXPECT_EQ(column_of(app.ok("get_custom_types", c.args), "name"), c.names);
    }
}

// "nine" (9) must come before "ten" (10), which a text comparison of "10" and "9" would reverse.
// The two -1 rows tie, and their names decide: a before b.
TEST(GetCustomTypes, SortOrderComparesAsIntegersThenNames) {
    TestApp app;
    add_type(app, {{"category", "asset"}, {"name", "ten"}, {"sort_order", 10}});
    add_type(app, {{"category", "asset"}, {"name", "nine"}, {"sort_order", 9}});
    add_type(app, {{"category", "asset"}, {"name", "b"}, {"sort_order", -1}});
    add_type(app, {{"category", "asset"}, {"name", "a"}, {"sort_order", -1}});
    EXPECT_EQ(column_of(app.ok("get_custom_types", {{"category", "asset"}}), "name"),
              (std::vector<std::string>{"a", "b", "nine", "ten"}));
}

// The bare record's id 77 and created_at are ignored. Its company, icon, color and relation_rules
// default to NULL, and sort_order defaults to 0.
TEST(AddCustomType, StoresTheRecordWithDefaults) {
    TestApp app;
    int64_t one = app.ok("add_company", {{"company", {{"name", "One"}}}}).get<int64_t>();
    int64_t bare = add_type(app, {{"category", "asset"}, {"name", "合同"}, {"id", 77}, {"created_at", "1999-01-01"}});
    int64_t full = add_type(app, {{"company_id", one},
                                  {"category", "event"},
                                  {"name", "审计"},
                                  {"icon", "📄"},
                                  {"color", "#fff"},
                                  {"relation_rules", "not json ["},
                                  {"sort_order", 3}});
    EXPECT_NE(bare, 77);
    // The full record's relation_rules is not valid JSON but is stored as sent and replied as the
    // same string, so it is never parsed.
    EXPECT_EQ(stored_type(app, bare), "NULL|asset|合同|NULL|NULL|NULL|0");
    EXPECT_EQ(stored_type(app, full), std::to_string(one) + "|event|审计|'📄'|'#fff'|'not json ['|3");
    EXPECT_NE(app.sql_value("SELECT created_at FROM custom_types WHERE id = " + std::to_string(bare)), "1999-01-01");

    json listed = app.ok("get_custom_types", {{"category", "event"}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["relation_rules"], "not json [");
    // Adding custom types writes no history rows.
    EXPECT_EQ(app.count("history"), 0);
}

// A duplicate replies the stored row's id, even when the connection's last
// insert was another row.
TEST(AddCustomType, DuplicateOfAnOrganisationRepliesTheStoredId) {
    TestApp app;
    int64_t one = app.ok("add_company", {{"company", {{"name", "One"}}}}).get<int64_t>();
    json x = {{"company_id", one}, {"category", "asset"}, {"name", "X"}};
    int64_t first = add_type(app, x);
    int64_t other = add_type(app, {{"company_id", one}, {"category", "asset"}, {"name", "Y"}});
    json changed = x;
    changed["icon"] = "ignored";
    // The second add of X replies X's id even though Y was the last row inserted. Its changed icon
    // is not written, so the stored row keeps a NULL icon.
    EXPECT_EQ(add_type(app, changed), first);
    EXPECT_NE(first, other);
    EXPECT_EQ(app.count("custom_types"), 2);
    EXPECT_EQ(stored_type(app, first), std::to_string(one) + "|asset|X|NULL|NULL|NULL|0");
}

TEST(AddCustomType, SharedTypesOfTheSameNameAreStoredAgain) {
    TestApp app;
    json ct = {{"category", "event"}, {"name", "Meeting"}};
    int64_t a = add_type(app, ct);
    // The unique key covers company_id, category and name, and SQLite treats NULLs as distinct in
    // a unique constraint. Types without a company therefore never collide, and each add stores a
    // new row.
    int64_t b = add_type(app, ct);
    EXPECT_NE(a, b);
    EXPECT_EQ(app.ok("get_custom_types").size(), 2u);
}

// The second case repeats Z's company and name but capitalises the category. Its category error
// shows that the category check is case-sensitive and comes before any duplicate lookup. The
// unknown company 42 fails on the foreign key.
TEST(AddCustomType, RefusedRowsStoreNothing) {
    TestApp app;
    int64_t one = app.ok("add_company", {{"company", {{"name", "One"}}}}).get<int64_t>();
    add_type(app, {{"company_id", one}, {"category", "asset"}, {"name", "Z"}});
    struct Case {
        json ct;
        std::string error;
    } cases[] = {
        {{{"category", "project"}, {"name", "P"}},
         R"(Failed to add custom_type: category must be "asset" or "event", not "project")"},
        {{{"company_id", one}, {"category", "Asset"}, {"name", "Z"}},
         R"(Failed to add custom_type: category must be "asset" or "event", not "Asset")"},
        {{{"company_id", 42}, {"category", "asset"}, {"name", "P"}},
         "Failed to add custom_type: error returned from database: (code: 787) FOREIGN KEY constraint failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ct.dump());
        EXPECT_EQ(app.error("add_custom_type", {{"ct", c.ct}}), c.error);
        EXPECT_EQ(app.count("custom_types"), 1);
    }
}

// Concurrent adds of one organisation's type store one row and all reply its id.
TEST(AddCustomType, ConcurrentDuplicatesStoreOneRow) {
    TestApp app;
    int64_t one = app.ok("add_company", {{"company", {{"name", "One"}}}}).get<int64_t>();
    json args = {{"ct", {{"company_id", one}, {"category", "asset"}, {"name", "Same"}}}};
    // The vector is sized before the threads start, so each thread writes through a reference that
    // stays valid. It never grows.
    std::vector<Reply> replies(8);
    std::vector<std::thread> threads;
    for (auto& reply : replies)
        threads.emplace_back([&app, &args, &reply] { reply = app.call("add_custom_type", args); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(app.count("custom_types"), 1);
    std::string id = app.sql_value("SELECT id FROM custom_types");
    for (const Reply& r : replies) {
        EXPECT_TRUE(r.ok) << r.body;
        // Every reply body, not only the first, must be the stored row's id as text.
        EXPECT_EQ(r.body, id);
    }
}

// The update rewrites name, icon, color, relation_rules and sort_order. It keeps company_id and
// category as first stored, even when the record sends others.
TEST(UpdateCustomType, RewritesTheDisplayFieldsOnly) {
    TestApp app;
    int64_t one = app.ok("add_company", {{"company", {{"name", "One"}}}}).get<int64_t>();
    int64_t two = app.ok("add_company", {{"company", {{"name", "Two"}}}}).get<int64_t>();
    int64_t id = add_type(app, {{"company_id", one},
                                {"category", "asset"},
                                {"name", "A"},
                                {"icon", "i"},
                                {"color", "c"},
                                {"relation_rules", "[]"},
                                {"sort_order", 5}});
    EXPECT_EQ(app.ok("update_custom_type", {{"ct",
                                             {{"id", id},
                                              {"company_id", two},
                                              {"category", "event"},
                                              {"name", "A2"},
                                              {"icon", "j"},
                                              {"sort_order", 9}}}}),
              json(nullptr));
    // color and relation_rules were left out, so they became NULL instead of keeping "c" and "[]".
    EXPECT_EQ(stored_type(app, id), std::to_string(one) + "|asset|A2|'j'|NULL|NULL|9");
    app.ok("update_custom_type", {{"ct", {{"id", id}, {"category", "asset"}, {"name", "A3"}}}});
    // An update with only a name resets icon to NULL and sort_order to 0. Omitted fields are
    // reset, not kept.
    EXPECT_EQ(stored_type(app, id), std::to_string(one) + "|asset|A3|NULL|NULL|NULL|0");
    EXPECT_EQ(app.ok("update_custom_type", {{"ct", {{"id", 999}, {"category", "asset"}, {"name", "x"}}}}),
              json(nullptr));
    // An unknown id replies null without error, and no update writes history.
    EXPECT_EQ(app.count("history"), 0);
}

TEST(UpdateCustomType, RenameOntoAnotherTypeOfTheOrganisationIsRefused) {
    TestApp app;
    int64_t one = app.ok("add_company", {{"company", {{"name", "One"}}}}).get<int64_t>();
    int64_t a = add_type(app, {{"company_id", one}, {"category", "asset"}, {"name", "A"}});
    add_type(app, {{"company_id", one}, {"category", "asset"}, {"name", "B"}});
    int64_t shared = add_type(app, {{"category", "asset"}, {"name", "S"}});
    add_type(app, {{"category", "asset"}, {"name", "T"}});

    // Renaming A to B collides with B under the same company and category. The error names the
    // three columns of the unique key.
    EXPECT_EQ(app.error("update_custom_type", {{"ct", {{"id", a}, {"category", "asset"}, {"name", "B"}}}}),
              "Failed to update custom_type: error returned from database: (code: 2067) UNIQUE constraint failed: "
              "custom_types.company_id, custom_types.category, custom_types.name");
    EXPECT_EQ(stored_type(app, a), std::to_string(one) + "|asset|A|NULL|NULL|NULL|0");
    // A shared type can take any name.
    app.ok("update_custom_type", {{"ct", {{"id", shared}, {"category", "asset"}, {"name", "T"}}}});
    // Another shared type already has the name T, yet the rename succeeds, since NULL company ids
    // never collide.
    EXPECT_EQ(stored_type(app, shared), "NULL|asset|T|NULL|NULL|NULL|0");
}

TEST(UpdateCustomType, RecordWithoutIdFailsAndChangesNothing) {
    TestApp app;
    int64_t id = add_type(app, {{"category", "asset"}, {"name", "A"}});
    // A missing `id` fails while the arguments are read, so the stored row is unchanged.
    EXPECT_EQ(app.error("update_custom_type", {{"ct", {{"category", "asset"}, {"name", "B"}}}}),
              "invalid args `ct` for command `update_custom_type`: missing field `id`");
    EXPECT_EQ(stored_type(app, id), "NULL|asset|A|NULL|NULL|NULL|0");
}

TEST(DeleteCustomType, RemovesOneRowAndIgnoresUnknownIds) {
    TestApp app;
    int64_t a = add_type(app, {{"category", "asset"}, {"name", "A"}});
    add_type(app, {{"category", "asset"}, {"name", "B"}});
    // Deleting a known id and an unknown one both reply null without error. Only B remains.
    EXPECT_EQ(app.ok("delete_custom_type", {{"id", a}}), json(nullptr));
    EXPECT_EQ(app.ok("delete_custom_type", {{"id", 999}}), json(nullptr));
    EXPECT_EQ(column_of(app.ok("get_custom_types"), "name"), (std::vector<std::string>{"B"}));
}

}  // namespace
}  // namespace orvane::testing
