// Records in their three forms: JSON replies, command arguments, result rows.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/args.h"
#include "core/query.h"
#include "core/record_form.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;
using nlohmann::json;

TEST(RecordJson, WritesEveryFieldInDeclarationOrder) {
    Relationship r{7, 3, 12, std::nullopt, std::nullopt, "关联资产"};
    EXPECT_EQ(record_json(r),
              R"({"id":7,"event_id":3,"asset_id":12,"person_id":null,"attachment_id":null,"relation_type":"关联资产"})");

    // Value-initialised, so the optional ids print null, the date prints "" and is_triggered stays
    // false; INT64_MIN checks that the lowest i64 prints in full, with no overflow when its digits
    // are formed.
    Reminder m{};
    m.days_before = INT64_MIN;
    m.enabled = true;
    EXPECT_EQ(record_json(m),
              R"({"id":null,"asset_id":null,"event_id":null,"reminder_date":"","days_before":-9223372036854775808,"enabled":true,"is_triggered":false})");

    // An empty list gives exactly [] with no whitespace.
    EXPECT_EQ(records_json(std::vector<Company>{}), "[]");
}

TEST(RecordJson, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"a\"b\\c\nd\x01", R"("a\"b\\c\nd\u0001")"},
        {"\b\t\f\r\x1f", R"("\b\t\f\r\u001f")"},
        {"C:/data/文件.pdf", R"("C:/data/文件.pdf")"},
        {"已撤销\x7f", "\"已撤销\x7f\""},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.written) << c.text;
}

// The argument error of reading one record argument, or "" when it reads.
template <class R>
static std::string record_arg_error(const std::string& command, const std::string& key, const std::string& args) {
    // A text that does not parse yields a value that no expected error equals, so it shows up as a
    // mismatch rather than a crash.
    auto text = parse_argument_text(args);
    if (!text) return "not JSON";
    Args a(command, *text);
    try {
        // The record is thrown away, because only whether reading throws matters; exceptions other
        // than CommandFailure, such as std::logic_error, pass out of this helper.
        a.record<R>(key);
        return "";
    } catch (const CommandFailure& e) {
        return e.what();
    }
}

TEST(RecordArguments, ErrorTexts) {
    struct Case {
        const char* args;
        const char* error;
    };
    // Field names must match exactly ("Name" is missing `name`) and unknown keys are ignored; the
    // array form must have all 7 fields in order. A duplicate field is reported before its type is
    // checked ({"name":5,"name":"B"}), and a duplicate counts only in the argument that stands: a
    // key given twice keeps its last value.
    const Case person_cases[] = {
        {R"({"person":{"name":"A"}})", ""},
        {R"({"person":{"Name":"A"}})", "invalid args `person` for command `add_person`: missing field `name`"},
        {R"({"person":{"id":"5","name":"A"}})",
         "invalid args `person` for command `add_person`: invalid type: string \"5\", expected i64"},
        {R"({"person":null})", "invalid args `person` for command `add_person`: invalid type: null, expected struct Person"},
        {R"({"name":"A"})",
         "invalid args `person` for command `add_person`: command add_person missing required key person"},
        {R"({"person":[null,"A",null,null,null,null,null]})", ""},
        {R"({"person":[null,"A"]})",
         "invalid args `person` for command `add_person`: invalid length 2, expected struct Person with 7 elements"},
        {R"({"person":[null,"A",null,null,null,null,null,null]})",
         "invalid args `person` for command `add_person`: invalid length 8, expected fewer elements in array"},
        {R"({"person":[null,5]})",
         "invalid args `person` for command `add_person`: invalid type: integer `5`, expected a string"},
        {R"({"person":{"name":null}})",
         "invalid args `person` for command `add_person`: invalid type: null, expected a string"},
        {R"({"person":{"name":"A","companyId":"x","id":-4}})", ""},
        {R"({"person":"A"})",
         "invalid args `person` for command `add_person`: invalid type: string \"A\", expected struct Person"},
        {R"({"person":{"name":"A","company_id":[1]}})",
         "invalid args `person` for command `add_person`: invalid type: sequence, expected i64"},
        {R"({"person":{"name":"A","name":"B"}})", "invalid args `person` for command `add_person`: duplicate field `name`"},
        {R"({"person":{"name":"A","role":"x","phone":null,"role":null}})",
         "invalid args `person` for command `add_person`: duplicate field `role`"},
        {R"({"person":{"name":5,"name":"B"}})", "invalid args `person` for command `add_person`: duplicate field `name`"},
        {R"({"person":{"name":"A","nick":1,"nick":2}})", ""},
        {R"({"person":{"name":"A","more":{"k":1,"k":2}}})", ""},
        {R"({"person":{"name":"A","name":"B"},"person":{"name":"C"}})", ""},
        {R"({"person":{"name":"C"},"person":{"name":"A","name":"B"}})",
         "invalid args `person` for command `add_person`: duplicate field `name`"},
        {R"({"person":{"name":"A"},"other":{"name":"A","name":"B"}})", ""},
    };
    for (const auto& c : person_cases)
        EXPECT_EQ(record_arg_error<Person>("add_person", "person", c.args), c.error) << c.args;

    // Integers must be JSON integers within i64: 3.0 and 1e3 are floats even though they are whole
    // (1e3 is shown as 1000.0), and 2^63 is one past INT64_MAX, while INT64_MIN itself reads. An
    // empty object reports `title` as its missing field.
    const Case event_cases[] = {
        {R"({"event":{}})", "invalid args `event` for command `add_event`: missing field `title`"},
        {R"({"event":{"company_id":3.0}})",
         "invalid args `event` for command `add_event`: invalid type: floating point `3.0`, expected i64"},
        {R"({"event":{"company_id":9223372036854775808}})",
         "invalid args `event` for command `add_event`: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"event":{"company_id":1e3}})",
         "invalid args `event` for command `add_event`: invalid type: floating point `1000.0`, expected i64"},
        {R"({"event":{"title":"t","event_type":"x","status":"s","event_time":"2024","company_id":-9223372036854775808}})",
         ""},
    };
    for (const auto& c : event_cases)
        EXPECT_EQ(record_arg_error<Event>("add_event", "event", c.args), c.error) << c.args;

    // A wrong type is reported before a missing field, the first key in byte order first.
    EXPECT_EQ(record_arg_error<Asset>("add_asset", "asset", R"({"asset":{"status":5,"asset_type":true}})"),
              "invalid args `asset` for command `add_asset`: invalid type: boolean `true`, expected a string");
    // 1 is not taken as true; booleans must be JSON booleans.
    EXPECT_EQ(record_arg_error<Reminder>("add_reminder", "reminder",
                                         R"({"reminder":{"reminder_date":"d","days_before":1,"enabled":1,"is_triggered":false}})"),
              "invalid args `reminder` for command `add_reminder`: invalid type: integer `1`, expected a boolean");
}

// This Args is built straight from a parsed json; the unknown nested "extra" is ignored, and the
// absent company_id reads as an empty optional.
TEST(RecordArguments, ReadsValuesByKeyAndPosition) {
    json object = json::parse(R"({"rel":{"source_type":"event","source_id":1,"target_type":"asset","target_id":-2,
        "relation_label":"L","relation_direction":"forward","is_auto":true,"extra":{"deep":[1,2]}}})");
    auto rel = Args("add_entity_relationship", object).record<EntityRelationship>("rel");
    EXPECT_EQ(rel.target_id, -2);
    EXPECT_TRUE(rel.is_auto);
    EXPECT_FALSE(rel.company_id.has_value());

    // An argument given twice: the last value stands.
    auto twice = parse_argument_text(R"({"person":{"name":"first"},"person":{"name":"second"}})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(Args("add_person", *twice).record<Person>("person").name, "second");
}

TEST(RecordArguments, NamesTheFirstFieldNamedAgain) {
    struct Case {
        const char* args;
        const char* error;
    };
    // The reported field is the one whose second naming comes first in the text: in
    // {"role","name","name","role"} the second `name` stands third and the second `role` fourth,
    // so `name` is reported. Only the record's own fields count; repeats in nested values, in
    // other arguments, or of unknown keys are ignored.
    const Case cases[] = {
        // The field whose second naming comes first, whatever the field table's order.
        {R"({"person":{"role":"x","name":"A","name":"B","role":"y"}})",
         "invalid args `person` for command `add_person`: duplicate field `name`"},
        {R"({"person":{"name":"A","role":"x","role":"y","name":"B"}})",
         "invalid args `person` for command `add_person`: duplicate field `role`"},
        // Keys that are not fields, named again before a field is, are skipped.
        {R"({"person":{"x":1,"x":2,"name":"A","y":1,"y":2,"phone":"1","phone":"2"}})",
         "invalid args `person` for command `add_person`: duplicate field `phone`"},
        // Another record's fields, and the same fields under other arguments, count for nothing.
        {R"({"person":{"name":"A","title":"t","title":"u"},"event":{"name":1,"name":2,"title":1,"title":2}})", ""},
        {R"({"person":{"name":"A","more":{"name":1,"name":2},"list":[{"role":1,"role":2}]}})", ""},
        {R"({"person":{"name":"A"},"people":[{"name":"A","name":"B"}]})", ""},
        {R"([{"person":{"name":"A","name":"B"}}])",
         "invalid args `person` for command `add_person`: command add_person missing required key person"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record_arg_error<Person>("add_person", "person", c.args), c.error) << c.args;

    // Each record has the argument that carries it; another key is the command's fault.
    auto text = parse_argument_text(R"({"owner":{"name":"A"}})");
    ASSERT_TRUE(text);
    // A key other than the one tied to Person is a programming error, so it throws
    // std::logic_error rather than CommandFailure; the call is made directly because
    // record_arg_error would let it escape.
    EXPECT_THROW(Args("add_person", *text).record<Person>("owner"), std::logic_error);
}

// The value read with the arguments is the one the library's parser builds.
TEST(ArgumentText, HoldsWhatAPlainParseGives) {
    // The cases include duplicate keys, numbers beyond i64 and double range, BOM-free leading
    // whitespace, escaped NUL and surrogate pairs, and malformed texts that each must be refused.
    const char* texts[] = {
        R"({})",
        R"({"a":1,"b":[1,2,{"c":null}],"d":{"e":{"f":[]}}})",
        R"({"a":1,"a":{"x":2},"a":[3]})",
        R"({"event":{"title":"t","title":"u","more":{"k":1,"k":2}},"event":{"title":"v"}})",
        R"([{"a":1,"a":2},[],[[{}]]])",
        R"("text")",
        R"(-0.0)",
        R"(18446744073709551615)",
        R"(-9223372036854775808)",
        R"(1e400)",
        R"(true)",
        R"(null)",
        " \t\n{\"名称\":\"合同 \\\"续签\\\"\\u0000\\ud83d\\ude00\"}\n",
        // Not JSON: the plain parse refuses each, and so does reading the arguments.
        R"()",
        R"({"a":1,})",
        R"({"a":1} x)",
        R"({"a":1)",
        R"({'a':1})",
        R"({"a":01})",
        R"([1,2,])",
        R"({"a":1}/* c */)",
        "{\"a\":\"\xff\"}",
    };
    for (const char* t : texts) {
        // With exceptions off, json::parse returns a discarded value instead of throwing on bad
        // input.
        json plain = json::parse(t, nullptr, false);
        auto read = parse_argument_text(t);
        if (plain.is_discarded()) {
            EXPECT_FALSE(read) << t;
        } else {
            ASSERT_TRUE(read) << t;
            EXPECT_EQ(read->value, plain) << t;
            // The dump is compared as well, because == can hide differences in representation:
            // -0.0 equals 0.0 as a number but dumps differently.
            EXPECT_EQ(read->value.dump(), plain.dump()) << t;
        }
    }
}

TEST(ScalarArguments, ErrorTexts) {
    struct Case {
        const char* args;
        const char* error;
    };
    // No coercion: the string "5" is not an integer, UINT64_MAX is out of i64 range, and a
    // top-level array has no keys, so `id` reads as missing.
    const Case cases[] = {
        {R"({"id":"5"})", "invalid args `id` for command `delete_company`: invalid type: string \"5\", expected i64"},
        {R"({})", "invalid args `id` for command `delete_company`: command delete_company missing required key id"},
        {R"({"id":null})", "invalid args `id` for command `delete_company`: invalid type: null, expected i64"},
        {R"({"id":18446744073709551615})",
         "invalid args `id` for command `delete_company`: invalid value: integer `18446744073709551615`, expected i64"},
        {R"({"id":true})", "invalid args `id` for command `delete_company`: invalid type: boolean `true`, expected i64"},
        {R"({"id":{}})", "invalid args `id` for command `delete_company`: invalid type: map, expected i64"},
        {R"([5])", "invalid args `id` for command `delete_company`: command delete_company missing required key id"},
    };
    for (const auto& c : cases) {
        // Every case here is valid JSON, so a throwing parse is enough.
        json object = json::parse(c.args);
        Args a("delete_company", object);
        try {
            a.integer("id");
            // Marks the case failed without stopping the loop if the value was accepted.
            ADD_FAILURE() << c.args << " was accepted";
        } catch (const CommandFailure& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.args;
        }
    }
    // Optional readers treat null and absent alike as none, but a present value of the wrong type
    // still throws.
    json object = json::parse(R"({"limit":null,"reason":null,"text":5})");
    Args a("x", object);
    EXPECT_FALSE(a.optional_integer("limit"));
    EXPECT_FALSE(a.optional_text("reason"));
    EXPECT_FALSE(a.optional_text("absent"));
    EXPECT_THROW(a.optional_text("text"), CommandFailure);
}

// Reads the first row of `query` as R; the failure text when it does not read.
template <class R>
static std::string read_row(ot::TestApp& app, const std::string& query, R* out = nullptr) {
    // The connection comes from the app's pool; fetch_one reads the first row, and only DbError
    // becomes the returned text.
    auto c = app.state().pool->acquire();
    try {
        auto r = fetch_one<R>(*c, query);
        // out is written only on success, so after a failed read the caller's record keeps its
        // earlier values.
        if (out) *out = r;
        return "";
    } catch (const DbError& e) {
        return e.what();
    }
}

TEST(RowReading, NullsAndStorageClasses) {
    ot::TestApp app;
    Reminder m;
    // NULL in a non-optional column reads as zero or false instead of failing: days_before becomes
    // 0 and enabled becomes false.
    EXPECT_EQ(read_row<Reminder>(app, "SELECT 1 AS id, NULL AS asset_id, NULL AS event_id, 'd' AS reminder_date, "
                                      "NULL AS days_before, NULL AS enabled, 4294967296 AS is_triggered",
                                 &m),
              "");
    EXPECT_EQ(m.days_before, 0);
    EXPECT_FALSE(m.enabled);
    EXPECT_FALSE(m.is_triggered);  // low 32 bits are zero
    // Any non-zero integer reads as true (both -1 and 2 do), and a column that is not a field is
    // ignored.
    EXPECT_EQ(read_row<Reminder>(app, "SELECT 1 AS id, NULL AS asset_id, NULL AS event_id, 'd' AS reminder_date, "
                                      "1 AS days_before, -1 AS enabled, 2 AS is_triggered, 'x' AS extra",
                                 &m),
              "");
    EXPECT_TRUE(m.enabled);
    EXPECT_TRUE(m.is_triggered);

    Event e;
    // A NULL status reads as an empty string because the field is not optional, while the optional
    // description stays empty.
    EXPECT_EQ(read_row<Event>(app, "SELECT 1 AS id, 't' AS title, 'k' AS event_type, NULL AS description, NULL AS status, "
                                   "'x' AS event_time, NULL AS company_id, NULL AS project_id, NULL AS person_id, "
                                   "NULL AS created_at, NULL AS updated_at",
                              &e),
              "");
    EXPECT_EQ(e.status, "");
    EXPECT_FALSE(e.description.has_value());

    struct Case {
        const char* query;
        const char* error;
    };
    // Columns are decoded in field order and the first failure is reported: text '12' is not
    // converted to INTEGER, 12 as category fails before the missing `name` is found, names are
    // matched case-sensitively (ID is not id), and text bytes must be valid UTF-8.
    const Case cases[] = {
        {"SELECT 1 AS id, NULL AS company_id, 'asset' AS category, 'n' AS name, NULL AS icon, NULL AS color, "
         "NULL AS relation_rules, 'high' AS sort_order, NULL AS created_at",
         "error occurred while decoding column \"sort_order\": mismatched types; expected SQL type INTEGER, found TEXT"},
        {"SELECT '12' AS id, NULL AS company_id, 'asset' AS category, 'n' AS name",
         "error occurred while decoding column \"id\": mismatched types; expected SQL type INTEGER, found TEXT"},
        {"SELECT 1 AS id, NULL AS company_id, 12 AS category",
         "error occurred while decoding column \"category\": mismatched types; expected SQL type TEXT, found INTEGER"},
        {"SELECT 1.5 AS id", "error occurred while decoding column \"id\": mismatched types; expected SQL type INTEGER, found REAL"},
        {"SELECT 1 AS id, NULL AS company_id, 'asset' AS category", "no column found for name: name"},
        {"SELECT 1 AS ID", "no column found for name: id"},
        {"SELECT 1 AS id, NULL AS company_id, CAST(X'FF' AS TEXT) AS category",
         "error occurred while decoding column \"category\": invalid utf-8 sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_row<CustomType>(app, c.query), c.error) << c.query;
}

TEST(RowReading, AListWithABadRowFailsWhole) {
    ot::TestApp app;
    // The third row's object_id is stored as TEXT, as the expected error shows, while the two rows
    // before it are valid.
    app.sql("INSERT INTO history (object_type, object_id, action) VALUES ('event', 1, 'A'), ('event', 2, 'A'), "
            "('event', 'x', 'A')");
    // The bad row fails the whole list rather than being skipped, and the decoding error is
    // prefixed with the command's own failure text.
    EXPECT_EQ(app.error("get_all_history"),
              "Failed to fetch all history: error occurred while decoding column \"object_id\": mismatched types; "
              "expected SQL type INTEGER, found TEXT");
}
