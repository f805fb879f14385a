// Argument errors and failure texts of the eight link and graph commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_app.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Holds one command call for the parameterized suites below: the command name, the JSON sent as
// its arguments, and the whole failure text expected back, compared exactly.
struct FailureCase {
    std::string command;
    json args;
    std::string expected;
};

// gtest finds this through argument-dependent lookup, so a failing case is named in the output as
// the command followed by its arguments in compact JSON, not as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.command << ' ' << c.args.dump(); }

// Builds one complete entity link record holding every field the add_entity_relationship cases
// name. The two helpers below copy it and change a single field, so each case breaks exactly one
// thing and the expected text can point at that field.
json full_rel() {
    return {{"source_type", "event"}, {"source_id", 1}, {"target_type", "asset"}, {"target_id", 2},
            {"relation_label", "关联"}, {"relation_direction", "forward"}, {"is_auto", false}};
}

// Copy of the full record without one key. For example, rel_without("is_auto") leaves six fields,
// and the reply then names `is_auto` as missing.
json rel_without(const std::string& field) {
    json r = full_rel();
    r.erase(field);
    return r;
}

// Copy of the full record with one field replaced, or added if absent. The value is taken by value
// and moved in, so callers may pass temporaries such as 1 or "1".
json rel_with(const std::string& field, json value) {
    json r = full_rel();
    r[field] = std::move(value);
    return r;
}

// Each case runs on a database that has no tables: an argument error must be
// found before any database work, or the reply would name the missing table.
class ArgumentErrors : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ArgumentErrors, AreRejectedBeforeAnyDatabaseWork) {
    TestApp app(/*run_init_db=*/false);
    const FailureCase& c = GetParam();
    // The reply text is compared whole, so one check covers the key the error blames, the command
    // it names and the detail after the colon.
    EXPECT_EQ(app.error(c.command, c.args), c.expected);
}

// Text for an absent key, with the key and the command each given twice.
// missing("delete_relationship", "id") yields "invalid args `id` for command
// `delete_relationship`: command delete_relationship missing required key id".
std::string missing(const std::string& command, const std::string& key) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command +
           " missing required key " + key;
}

// Same prefix as missing(), ending in the parse detail. For a nested record the key is the record
// argument (relationship or rel), so only the detail names the inner field or type that failed.
std::string invalid(const std::string& command, const std::string& key, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

// Wrong types are never coerced. Null, a number or a string of digits is refused where a string or
// an integer is required, and 1.5 is refused as an integer. A nested record's own field errors
// surface under the record's key. get_entity_relationships accepts a lone companyId, so only that
// value's type is tested there. The last value is one more than the largest signed 64-bit integer;
// it fits no i64, so the detail says "invalid value" rather than "invalid type".
// get_all_relationships takes no arguments and has no case here.
INSTANTIATE_TEST_SUITE_P(
    LinkCommands, ArgumentErrors,
    ::testing::Values(
        FailureCase{"get_relationships", json::object(), missing("get_relationships", "entityType")},
        FailureCase{"get_relationships", {{"entityType", "asset"}}, missing("get_relationships", "entityId")},
        // Keys are matched exactly: the snake_case spelling is not read.
        FailureCase{"get_relationships",
                    {{"entity_type", "asset"}, {"entity_id", 1}},
                    missing("get_relationships", "entityType")},
        FailureCase{"get_relationships",
                    {{"entityType", nullptr}, {"entityId", 1}},
                    invalid("get_relationships", "entityType", "invalid type: null, expected a string")},
        FailureCase{"get_relationships",
                    {{"entityType", 5}, {"entityId", 1}},
                    invalid("get_relationships", "entityType", "invalid type: integer `5`, expected a string")},
        FailureCase{"get_relationships",
                    {{"entityType", "asset"}, {"entityId", "5"}},
                    invalid("get_relationships", "entityId", "invalid type: string \"5\", expected i64")},
        FailureCase{"get_relationships",
                    {{"entityType", "asset"}, {"entityId", 1.5}},
                    invalid("get_relationships", "entityId", "invalid type: floating point `1.5`, expected i64")},
        FailureCase{"add_relationship", json::object(), missing("add_relationship", "relationship")},
        // The record's fields at the top level are not the record.
        FailureCase{"add_relationship", {{"relation_type", "x"}}, missing("add_relationship", "relationship")},
        FailureCase{"add_relationship",
                    {{"relationship", json::object()}},
                    invalid("add_relationship", "relationship", "missing field `relation_type`")},
        FailureCase{"add_relationship",
                    {{"relationship", {{"relation_type", "x"}, {"event_id", "1"}}}},
                    invalid("add_relationship", "relationship", "invalid type: string \"1\", expected i64")},
        FailureCase{"add_relationship",
                    {{"relationship", "x"}},
                    invalid("add_relationship", "relationship",
                            "invalid type: string \"x\", expected struct Relationship")},
        FailureCase{"delete_relationship", json::object(), missing("delete_relationship", "id")},
        FailureCase{"delete_relationship",
                    {{"id", "5"}},
                    invalid("delete_relationship", "id", "invalid type: string \"5\", expected i64")},
        FailureCase{"get_entity_relationships",
                    {{"entityType", 1}},
                    invalid("get_entity_relationships", "entityType", "invalid type: integer `1`, expected a string")},
        FailureCase{"get_entity_relationships",
                    {{"entityType", "event"}, {"entityId", "5"}},
                    invalid("get_entity_relationships", "entityId", "invalid type: string \"5\", expected i64")},
        FailureCase{"get_entity_relationships",
                    {{"companyId", true}},
                    invalid("get_entity_relationships", "companyId", "invalid type: boolean `true`, expected i64")},
        FailureCase{"add_entity_relationship", json::object(), missing("add_entity_relationship", "rel")},
        FailureCase{"add_entity_relationship",
                    {{"rel", rel_without("source_type")}},
                    invalid("add_entity_relationship", "rel", "missing field `source_type`")},
        // The first missing field in field order is named.
        FailureCase{"add_entity_relationship",
                    {{"rel", json{{"source_type", "event"}, {"source_id", 1}, {"target_type", "asset"},
                                  {"target_id", 2}, {"relation_label", "x"}}}},
                    invalid("add_entity_relationship", "rel", "missing field `relation_direction`")},
        FailureCase{"add_entity_relationship",
                    {{"rel", rel_without("is_auto")}},
                    invalid("add_entity_relationship", "rel", "missing field `is_auto`")},
        FailureCase{"add_entity_relationship",
                    {{"rel", rel_with("is_auto", 1)}},
                    invalid("add_entity_relationship", "rel", "invalid type: integer `1`, expected a boolean")},
        FailureCase{"add_entity_relationship",
                    {{"rel", rel_with("source_id", "1")}},
                    invalid("add_entity_relationship", "rel", "invalid type: string \"1\", expected i64")},
        FailureCase{"delete_entity_relationship", json::object(), missing("delete_entity_relationship", "id")},
        FailureCase{"delete_entity_relationship",
                    {{"id", nullptr}},
                    invalid("delete_entity_relationship", "id", "invalid type: null, expected i64")},
        FailureCase{"get_graph_data",
                    {{"companyId", "1"}},
                    invalid("get_graph_data", "companyId", "invalid type: string \"1\", expected i64")},
        FailureCase{"get_graph_data",
                    json::parse(R"({"companyId": 9223372036854775808})"),
                    invalid("get_graph_data", "companyId",
                            "invalid value: integer `9223372036854775808`, expected i64")}));

// A database without tables: every command's own text, then the cause.
class FailureTexts : public ::testing::TestWithParam<FailureCase> {};

// Here every argument is valid, so each command gets as far as its first query. The tableless
// database then makes the text start with the command's own words and end with the database's
// message.
TEST_P(FailureTexts, NameTheStepThenTheCause) {
    TestApp app(/*run_init_db=*/false);
    const FailureCase& c = GetParam();
    EXPECT_EQ(app.error(c.command, c.args), c.expected);
}

// no_table("events: ", "events") gives "events: error returned from database: (code: 1) no such
// table: events".
std::string no_table(const std::string& prefix, const std::string& table) {
    return prefix + "error returned from database: (code: 1) no such table: " + table;
}

// get_entity_relationships is tried unfiltered, by entity and by company, and each variant reaches
// the same table. get_graph_data fails on its first list, with only that list's name as prefix,
// whether or not a companyId is given.
INSTANTIATE_TEST_SUITE_P(
    LinkCommands, FailureTexts,
    ::testing::Values(
        FailureCase{"get_relationships",
                    {{"entityType", "person"}, {"entityId", 1}},
                    no_table("Failed to fetch relationships: ", "relationships")},
        FailureCase{"get_all_relationships", json::object(),
                    no_table("Failed to fetch all relationships: ", "relationships")},
        FailureCase{"add_relationship",
                    {{"relationship", {{"relation_type", "x"}}}},
                    no_table("Failed to add relationship: ", "relationships")},
        FailureCase{"delete_relationship", {{"id", 1}}, no_table("Failed to delete relationship: ", "relationships")},
        FailureCase{"get_entity_relationships", json::object(),
                    no_table("Failed to fetch entity_relationships: ", "entity_relationships")},
        FailureCase{"get_entity_relationships",
                    {{"entityType", "event"}, {"entityId", 1}},
                    no_table("Failed to fetch entity_relationships: ", "entity_relationships")},
        FailureCase{"get_entity_relationships",
                    {{"companyId", 1}},
                    no_table("Failed to fetch entity_relationships: ", "entity_relationships")},
        // A failed duplicate lookup fails the command instead of replying 0.
        FailureCase{"add_entity_relationship",
                    {{"rel", full_rel()}},
                    no_table("Failed to add entity_relationship: ", "entity_relationships")},
        FailureCase{"delete_entity_relationship",
                    {{"id", 1}},
                    no_table("Failed to delete entity_relationship: ", "entity_relationships")},
        FailureCase{"get_graph_data", json::object(), no_table("events: ", "events")},
        FailureCase{"get_graph_data", {{"companyId", 1}}, no_table("events: ", "events")}));

}  // namespace
}  // namespace orvane::testing
