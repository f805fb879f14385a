// The failure texts of the organisation commands: argument errors, read in
// the order the commands list their arguments and before any database work,
// and each command's own prefix before the database's cause.
#include <gtest/gtest.h>

#include "organisation_fixtures.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// One refusal to check: the command name, its JSON arguments, and the exact failure text expected.
struct FailureCase {
    const char* command;
    json args;
    std::string error;
};

// Builds the text for an absent argument, which names the key and command twice. For example,
// missing("id", "get_company") gives "invalid args `id` for command `get_company`: command
// get_company missing required key id".
std::string missing(const std::string& key, const std::string& command) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
           key;
}

// Same prefix as missing, followed by the decoder's detail, such as a wrong type or a missing or
// duplicate field inside a record.
std::string invalid(const std::string& key, const std::string& command, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

TEST(OrganisationCommands, ArgumentErrorsComeBeforeAnyDatabaseWork) {
    TestApp app;
    // A complete, valid set of initialize_organization arguments, so each case below breaks
    // exactly one thing.
    const json org = {{"name", "Acme"}, {"orgCategory", "enterprise"}, {"ownerName", "Ada"}};
    // Both helpers take base by value and return the changed copy. org therefore stays whole
    // across cases, and the helpers can be nested, as in with(without(org, "ownerName"), ...).
    auto with = [&](json base, const char* key, json value) {
        base[key] = value;
        return base;
    };
    auto without = [&](json base, const char* key) {
        base.erase(key);
        return base;
    };
    // Errors inside a record argument are reported under the argument's name with the inner
    // field's detail. Ids are not coerced from strings, null or 1.5. Argument keys are camelCase,
    // so owner_name does not stand in for ownerName. When two arguments are bad, as with companyId
    // 1.5 and category 2, the one listed first is reported.
    const FailureCase cases[] = {
        {"add_company", json::object(), missing("company", "add_company")},
        {"add_company",
         {{"company", {{"org_category", "x"}}}},
         invalid("company", "add_company", "missing field `name`")},
        {"add_company",
         {{"company", "Acme"}},
         invalid("company", "add_company", "invalid type: string \"Acme\", expected struct Company")},
        {"update_company",
         {{"company", {{"name", "A"}, {"id", "1"}}}},
         invalid("company", "update_company", "invalid type: string \"1\", expected i64")},
        {"delete_company", {{"id", "5"}}, invalid("id", "delete_company", "invalid type: string \"5\", expected i64")},
        {"delete_company", {{"id", nullptr}}, invalid("id", "delete_company", "invalid type: null, expected i64")},
        {"get_company", json::object(), missing("id", "get_company")},
        {"initialize_organization", without(org, "name"), missing("name", "initialize_organization")},
        {"initialize_organization", with(org, "name", nullptr),
         invalid("name", "initialize_organization", "invalid type: null, expected a string")},
        {"initialize_organization", json::object(), missing("name", "initialize_organization")},
        {"initialize_organization", without(org, "orgCategory"), missing("orgCategory", "initialize_organization")},
        {"initialize_organization", with(without(org, "ownerName"), "owner_name", "Ada"),
         missing("ownerName", "initialize_organization")},
        {"initialize_organization", with(org, "ownerTitle", 5),
         invalid("ownerTitle", "initialize_organization", "invalid type: integer `5`, expected a string")},
        {"initialize_organization", with(org, "ownerEmail", true),
         invalid("ownerEmail", "initialize_organization", "invalid type: boolean `true`, expected a string")},
        {"transfer_ownership", json::object(), missing("companyId", "transfer_ownership")},
        {"transfer_ownership", {{"companyId", 1}, {"operator", "S"}}, missing("newOwnerId", "transfer_ownership")},
        {"transfer_ownership", {{"companyId", 1}, {"newOwnerId", 2}}, missing("operator", "transfer_ownership")},
        {"recover_ownership",
         {{"company_id", 1}, {"recovery_key", "K"}, {"new_owner_name", "N"}},
         missing("req", "recover_ownership")},
        {"recover_ownership",
         {{"req", {{"company_id", 1}, {"new_owner_name", "N"}}}},
         invalid("req", "recover_ownership", "missing field `recovery_key`")},
        {"recover_ownership",
         {{"req", {{"company_id", 1}, {"recovery_key", "K"}, {"new_owner_name", "N"}, {"new_owner_phone", 5}}}},
         invalid("req", "recover_ownership", "invalid type: integer `5`, expected a string")},
        {"get_persons",
         {{"companyId", "3"}},
         invalid("companyId", "get_persons", "invalid type: string \"3\", expected i64")},
        {"add_person", {{"name", "Ann"}}, missing("person", "add_person")},
        {"add_person",
         {{"person", {{"name", 5}}}},
         invalid("person", "add_person", "invalid type: integer `5`, expected a string")},
        {"update_person", {{"person", {{"id", 1}}}}, invalid("person", "update_person", "missing field `name`")},
        {"get_custom_types",
         {{"companyId", 1}, {"category", 2}},
         invalid("category", "get_custom_types", "invalid type: integer `2`, expected a string")},
        {"get_custom_types",
         {{"companyId", 1.5}, {"category", 2}},
         invalid("companyId", "get_custom_types", "invalid type: floating point `1.5`, expected i64")},
        {"add_custom_type", {{"category", "asset"}, {"name", "A"}}, missing("ct", "add_custom_type")},
        {"add_custom_type", {{"ct", {{"name", "A"}}}}, invalid("ct", "add_custom_type", "missing field `category`")},
        {"update_custom_type",
         {{"ct", {{"id", 1}, {"category", "asset"}}}},
         invalid("ct", "update_custom_type", "missing field `name`")},
        {"delete_custom_type", json::object(), missing("id", "delete_custom_type")},
    };
    for (const FailureCase& c : cases) {
        // Labels any failure with the command and its arguments, since one test runs many cases.
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        EXPECT_EQ(app.error(c.command, c.args), c.error);
    }
    // No table gained rows, so every refusal came before any write.
    for (const char* table : {"companies", "persons", "custom_types", "history"})
        EXPECT_EQ(app.count(table), 0) << table;
}

// A record that names one of its fields twice is refused whole, whichever of
// the two values would have done: nothing is recovered, added or renamed.
TEST(OrganisationCommands, ARecordNamingAFieldTwiceIsRefusedBeforeAnyDatabaseWork) {
    TestApp app;
    // A real organisation with a real recovery key, so a case can pair the correct key with a
    // wrong one.
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    ASSERT_FALSE(org.recovery_key.empty());
    // dump turns the key into a quoted JSON string literal that can be spliced into the raw
    // argument text below.
    const std::string id = std::to_string(org.company_id), key = json(org.recovery_key).dump();
    // Owner, person count and history count are packed into one JSON array, so one comparison
    // after the cases shows none of them changed.
    const std::string before = app.sql_value("SELECT json_array((SELECT owner_id FROM companies), "
                                             "(SELECT COUNT(*) FROM persons), (SELECT COUNT(*) FROM history))");
    // Arguments are raw text sent through call_text, because an nlohmann::json object cannot hold
    // the same key twice.
    struct Case {
        const char* command;
        std::string args;
        const char* key;
        const char* field;
    } cases[] = {
        {"recover_ownership",
         R"({"req":{"company_id":)" + id + R"(,"recovery_key":"wrong","recovery_key":)" + key +
             R"(,"new_owner_name":"Bo"}})",
         "req", "recovery_key"},
        {"recover_ownership",
         R"({"req":{"company_id":999,"recovery_key":)" + key + R"(,"company_id":)" + id + R"(,"new_owner_name":"Bo"}})",
         "req", "company_id"},
        {"add_custom_type", R"({"ct":{"category":"asset","name":"A","name":"B"}})", "ct", "name"},
        {"add_person", R"({"person":{"name":"Ann","role":null,"role":"R"}})", "person", "role"},
        // The repeat lies in the value that stands: the argument given last.
        {"add_custom_type", R"({"ct":{"category":"asset","name":"A"},"ct":{"category":"asset","name":"A","name":"B"}})",
         "ct", "name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Reply r = app.call_text(c.command, c.args);
        EXPECT_FALSE(r.ok);
        // Whichever value comes first, the wrong one or the right one, the record is refused with
        // the duplicate field's name.
        EXPECT_EQ(r.body, invalid(c.key, c.command, std::string("duplicate field `") + c.field + "`"));
    }
    EXPECT_EQ(app.sql_value("SELECT json_array((SELECT owner_id FROM companies), "
                            "(SELECT COUNT(*) FROM persons), (SELECT COUNT(*) FROM history))"),
              before);
    // Neither duplicate add_custom_type case stored a row.
    EXPECT_EQ(app.count("custom_types"), 0);

    // A key that is not a field may come twice, as it is skipped; so may a
    // repeated argument whose last value is whole.
    EXPECT_TRUE(app.call_text("add_custom_type", R"({"ct":{"category":"asset","name":"A","x":1,"x":2}})").ok);
    // The first ct carries a repeated name but the last ct is whole, so the call succeeds and
    // stores D. Only the argument given last is decoded.
    EXPECT_TRUE(app.call_text("add_custom_type",
                              R"({"ct":{"category":"asset","name":"B","name":"C"},"ct":{"category":"asset","name":"D"}})")
                    .ok);
    // A comes from the call with the skipped x key and D from the last call; B and C are never
    // stored.
    EXPECT_EQ(app.sql_value("SELECT group_concat(name, ',') FROM (SELECT name FROM custom_types ORDER BY id)"), "A,D");
}

// Before the schema exists every command reaches a missing table and fails
// with the text of its first step.
TEST(OrganisationCommands, EachCommandNamesItsFailedStep) {
    // No tables exist, so each command fails at the first statement it runs.
    TestApp app(/*run_init_db=*/false);
    // Builds the command's step prefix followed by the database cause. Code 1 is SQLite's generic
    // error, used here for the missing table.
    auto no_table = [](const std::string& prefix, const std::string& table) {
        return prefix + "error returned from database: (code: 1) no such table: " + table;
    };
    // The table in each text shows which step runs first. transfer_ownership touches persons
    // before companies, while recover_ownership starts at companies under its own prefix.
    // get_persons and get_custom_types fail with the same text whether or not a company filter is
    // given.
    const FailureCase cases[] = {
        {"get_companies", json::object(), no_table("Failed to fetch companies: ", "companies")},
        {"add_company", {{"company", {{"name", "A"}}}}, no_table("Failed to add company: ", "companies")},
        {"update_company",
         {{"company", {{"id", 1}, {"name", "A"}}}},
         no_table("Failed to update company: ", "companies")},
        {"delete_company", {{"id", 1}}, no_table("Failed to delete company: ", "companies")},
        {"get_company", {{"id", 1}}, no_table("Failed to fetch company: ", "companies")},
        {"initialize_organization",
         {{"name", "A"}, {"orgCategory", "x"}, {"ownerName", "O"}},
         no_table("Failed to create organization: ", "companies")},
        {"transfer_ownership",
         {{"companyId", 1}, {"newOwnerId", 2}, {"operator", "S"}},
         no_table("Failed to fetch old owner: ", "persons")},
        {"recover_ownership",
         {{"req", {{"company_id", 1}, {"recovery_key", "K"}, {"new_owner_name", "N"}}}},
         no_table("恢复码无效或组织不存在: ", "companies")},
        {"get_persons", json::object(), no_table("Failed to fetch persons: ", "persons")},
        {"get_persons", {{"companyId", 1}}, no_table("Failed to fetch persons: ", "persons")},
        {"add_person", {{"person", {{"name", "A"}}}}, no_table("Failed to add person: ", "persons")},
        {"update_person", {{"person", {{"id", 1}, {"name", "A"}}}}, no_table("Failed to update person: ", "persons")},
        {"get_custom_types", json::object(), no_table("Failed to fetch custom_types: ", "custom_types")},
        {"get_custom_types",
         {{"companyId", 1}, {"category", "asset"}},
         no_table("Failed to fetch custom_types: ", "custom_types")},
        {"add_custom_type",
         {{"ct", {{"category", "asset"}, {"name", "A"}}}},
         no_table("Failed to add custom_type: ", "custom_types")},
        {"update_custom_type",
         {{"ct", {{"id", 1}, {"category", "asset"}, {"name", "A"}}}},
         no_table("Failed to update custom_type: ", "custom_types")},
        {"delete_custom_type", {{"id", 1}}, no_table("Failed to delete custom_type: ", "custom_types")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(app.error(c.command, c.args), c.error);
    }
}

// The second step of a transfer: the person is found before anything changes.
TEST(OrganisationCommands, TransferReadsBothOwnersBeforeWriting) {
    TestApp app;
    // Renaming the column makes reading a person's name fail while the persons table still exists.
    app.sql("ALTER TABLE persons RENAME COLUMN name TO full_name;");
    app.sql("INSERT INTO companies (name) VALUES ('Acme'); INSERT INTO persons (full_name) VALUES ('Ann');");
    // The old-owner step passes, and the new-owner step fails when it reads the renamed column.
    EXPECT_EQ(app.error("transfer_ownership", {{"companyId", 1}, {"newOwnerId", 1}, {"operator", "S"}}),
              "Failed to fetch new owner: no column found for name: name");
    // owner_id is still NULL and history is empty, so nothing was written before both owners were
    // read.
    EXPECT_EQ(app.sql_value("SELECT quote(owner_id) FROM companies"), "NULL");
    EXPECT_EQ(app.count("history"), 0);
}

}  // namespace
}  // namespace orvane::testing
