// get_companies, add_company, update_company, delete_company.
#include <gtest/gtest.h>

#include "organisation_fixtures.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Sends the record as the command's `company` argument and reads the reply as the new row's
// integer id, for tests that need only that id.
int64_t add_company(TestApp& app, const json& company) {
    return app.ok("add_company", {{"company", company}}).get<int64_t>();
}

// A fresh TestApp has no companies, and the reply body is then exactly the JSON text "[]".
TEST(GetCompanies, EmptyTableRepliesAnEmptyArray) {
    TestApp app;
    Reply r = app.call("get_companies");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, "[]");
}

// Ids follow insert order, so the non-ASCII name added first gets id 1. The listing orders names
// by raw bytes, not by insert order or case-folded text: "Beta" (0x42) comes before "alpha"
// (0x61), which comes before the UTF-8 name, whose first byte is above 0x7F.
TEST(GetCompanies, ListsByNameInByteOrderWithEveryField) {
    TestApp app;
    for (const char* name : {"学校", "alpha", "Beta"}) add_company(app, {{"name", name}});
    // The add command does not set owner_id, recovery_key or this category, so they are written
    // with SQL. This lets the listing show a row with every column filled next to rows where they
    // are null.
    app.sql("UPDATE companies SET org_category = 'school', owner_id = 4, recovery_key = 'K' WHERE name = 'alpha';");
    Reply r = app.call("get_companies");
    ASSERT_TRUE(r.ok) << r.body;
    // The raw body text is compared, so the key order inside each object and the spelling of nulls
    // are checked as well as the values.
    EXPECT_EQ(r.body, R"([{"id":3,"name":"Beta","org_category":null,"owner_id":null,"recovery_key":null},)"
                      R"({"id":2,"name":"alpha","org_category":"school","owner_id":4,"recovery_key":"K"},)"
                      R"({"id":1,"name":"学校","org_category":null,"owner_id":null,"recovery_key":null}])");
}

// Besides name and category, the record carries id, owner_id, recovery_key and an unknown key. The
// add accepts it and ignores those extra fields rather than rejecting the record.
TEST(AddCompany, StoresNameAndCategoryOnly) {
    TestApp app;
    int64_t id = add_company(app, {{"name", "Acme"},
                                   {"org_category", "hospital"},
                                   {"id", 50},
                                   {"owner_id", 7},
                                   {"recovery_key", "AAAA-BBBB-CCCC"},
                                   {"unknown", true}});
    // The supplied id of 50 is not used; the table assigns its own.
    EXPECT_NE(id, 50);
    EXPECT_EQ(app.ok("get_company", {{"id", id}}), json({{"id", id},
                                                         {"name", "Acme"},
                                                         {"org_category", "hospital"},
                                                         {"owner_id", nullptr},
                                                         {"recovery_key", nullptr}}));
}

// The name column is unique on exact bytes, and only an identical name collides.
TEST(AddCompany, NamesAreUniqueByExactBytes) {
    TestApp app;
    add_company(app, {{"name", "Acme"}});
    // A different category does not help the second "Acme". The reply wraps the database's code
    // and message after the command's own prefix.
    EXPECT_EQ(app.error("add_company", {{"company", {{"name", "Acme"}, {"org_category", "x"}}}}),
              "Failed to add company: error returned from database: (code: 2067) UNIQUE constraint failed: "
              "companies.name");
    // A differently cased name and a name with a trailing space each count as new, so three rows
    // stand.
    add_company(app, {{"name", "ACME"}});
    add_company(app, {{"name", "Acme "}});
    EXPECT_EQ(app.count("companies"), 3);
}

TEST(UpdateCompany, RewritesNameAndCategoryAndNothingElse) {
    TestApp app;
    // set_up_organisation gives the company an owner and a recovery key. The test uses them to
    // show that an update leaves both untouched.
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    int64_t other = add_company(app, {{"name", "Bolt"}});

    // Its own name again, another category; owner and key in the record are ignored.
    EXPECT_EQ(app.ok("update_company", {{"company",
                                         {{"id", org.company_id},
                                          {"name", "Acme"},
                                          {"org_category", "school"},
                                          {"owner_id", 99},
                                          {"recovery_key", "ZZZZ-ZZZZ-ZZZZ"}}}}),
              json(nullptr));
    // The owner_id of 99 and the other recovery_key sent with the update are ignored. The stored
    // values still equal those from the set-up.
    EXPECT_EQ(app.ok("get_company", {{"id", org.company_id}}), json({{"id", org.company_id},
                                                                     {"name", "Acme"},
                                                                     {"org_category", "school"},
                                                                     {"owner_id", org.owner_id},
                                                                     {"recovery_key", org.recovery_key}}));

    // A category left out is cleared.
    app.ok("update_company", {{"company", {{"id", org.company_id}, {"name", "Acme Ltd"}}}});
    // quote() renders a SQL NULL as the text NULL, so "Acme Ltd|NULL" tells a cleared category
    // apart from an empty string.
    EXPECT_EQ(app.sql_value("SELECT name || '|' || quote(org_category) FROM companies WHERE id = " +
                            std::to_string(org.company_id)),
              "Acme Ltd|NULL");

    // Another organisation's name is refused and nothing changes.
    EXPECT_EQ(app.error("update_company", {{"company", {{"id", other}, {"name", "Acme Ltd"}, {"org_category", "x"}}}}),
              "Failed to update company: error returned from database: (code: 2067) UNIQUE constraint failed: "
              "companies.name");
    // The refused update leaves Bolt's row with its old name and its null category.
    EXPECT_EQ(
        app.sql_value("SELECT name || '|' || quote(org_category) FROM companies WHERE id = " + std::to_string(other)),
        "Bolt|NULL");

    // An id with no row is no failure.
    EXPECT_EQ(app.ok("update_company", {{"company", {{"id", 999}, {"name", "Ghost"}}}}), json(nullptr));
    // The update of id 999 matched nothing and added no row, so only Acme and Bolt remain.
    EXPECT_EQ(app.count("companies"), 2);
}

// Whether `id` is left out or sent as null, the command fails with the same argument error before
// any SQL runs.
TEST(UpdateCompany, RecordWithoutIdFailsAndChangesNothing) {
    TestApp app;
    add_company(app, {{"name", "Acme"}, {"org_category", "school"}});
    for (json company : {json{{"name", "Other"}}, json{{"name", "Other"}, {"id", nullptr}}}) {
        SCOPED_TRACE(company.dump());
        EXPECT_EQ(app.error("update_company", {{"company", company}}),
                  "invalid args `company` for command `update_company`: missing field `id`");
    }
    // Plain || concatenation is safe here only because the category is non-null. A NULL would make
    // the whole value NULL.
    EXPECT_EQ(app.sql_value("SELECT name || '|' || org_category FROM companies"), "Acme|school");
}

// The company built by the set-up has a person and a custom type that refer to it. The refused
// delete must remove none of the three rows.
TEST(DeleteCompany, RefusedWhilePeopleReferToItAndNothingGoes) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    app.ok("add_custom_type", {{"ct", {{"company_id", org.company_id}, {"category", "asset"}, {"name", "合同"}}}});
    EXPECT_EQ(app.error("delete_company", {{"id", org.company_id}}),
              "Failed to delete company: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    EXPECT_EQ(app.count("companies"), 1);
    EXPECT_EQ(app.count("persons"), 1);
    EXPECT_EQ(app.count("custom_types"), 1);

    // Once the owner is detached, the delete goes through.
    app.ok("update_person", {{"person", {{"id", org.owner_id}, {"name", "Ada"}}}});
    // An update_person with only id and name leaves the owner without a company. Nothing blocks
    // the delete after that, and the person row itself survives.
    EXPECT_EQ(app.ok("delete_company", {{"id", org.company_id}}), json(nullptr));
    EXPECT_EQ(app.count("companies"), 0);
    EXPECT_EQ(app.count("persons"), 1);
}

// Each fixture gets a fresh TestApp, so the company is always id 1, which the raw inserts
// hard-code. The ASSERT_EQ checks that before each insert runs.
TEST(DeleteCompany, RefusedWhileEventsOrAssetsReferToIt) {
    const char* fixtures[] = {
        "INSERT INTO events (title, event_type, status, event_time, company_id) VALUES ('t', 'x', '已撤销', "
        "'2024-01-01T00:00', 1);",
        "INSERT INTO assets (name, asset_type, status, company_id) VALUES ('a', 'x', '已失效', 1);",
        "INSERT INTO projects (name, company_id) VALUES ('p', 1);",
    };
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        TestApp app;
        ASSERT_EQ(add_company(app, {{"name", "Acme"}}), 1);
        app.sql(fixture);
        EXPECT_EQ(app.error("delete_company", {{"id", 1}}),
                  "Failed to delete company: error returned from database: (code: 787) FOREIGN KEY constraint failed");
        EXPECT_EQ(app.count("companies"), 1);
    }
}

// Acme and Bolt each own a custom type, a third type has no company, and one relationship row is
// tagged with Acme. A separate set-up organisation supplies history rows to count afterwards.
TEST(DeleteCompany, TakesItsOwnTypesAndLinksAndLeavesTheShared) {
    TestApp app;
    int64_t acme = add_company(app, {{"name", "Acme"}});
    int64_t bolt = add_company(app, {{"name", "Bolt"}});
    for (json ct : {json{{"company_id", acme}, {"category", "asset"}, {"name", "own"}},
                    json{{"company_id", bolt}, {"category", "asset"}, {"name", "theirs"}},
                    json{{"category", "event"}, {"name", "shared"}}})
        app.ok("add_custom_type", {{"ct", ct}});
    app.sql(
        "INSERT INTO entity_relationships (source_type, source_id, target_type, target_id, relation_label, "
        "relation_direction, is_auto, company_id) VALUES ('event', 1, 'asset', 2, 'l', 'both', 0, " +
        std::to_string(acme) + ");");
    Organisation set_up = set_up_organisation(app, "Setup", "Ada");

    // Deleting Acme removes its own custom type and its relationship row. Bolt's type and the
    // shared type stay.
    EXPECT_EQ(app.ok("delete_company", {{"id", acme}}), json(nullptr));
    // get_companies lists names in byte order, so the two remaining companies read Bolt, Setup.
    EXPECT_EQ(column_of(app.ok("get_companies"), "name"), (std::vector<std::string>{"Bolt", "Setup"}));
    EXPECT_EQ(column_of(app.ok("get_custom_types"), "name"), (std::vector<std::string>{"theirs", "shared"}));
    EXPECT_EQ(app.count("entity_relationships"), 0);
    // Deleting an unknown id replies null without error and removes nothing.
    EXPECT_EQ(app.ok("delete_company", {{"id", 999}}), json(nullptr));
    EXPECT_EQ(app.count("companies"), 2);
    // The set-up's history stays; the plain commands wrote none.
    EXPECT_EQ(app.count("history"), 3);
    (void)set_up;
}

}  // namespace
}  // namespace orvane::testing
