// The asset commands through the dispatcher: the list, the CREATE, UPDATE and
// ARCHIVE audit rows, and what a failed step leaves behind.
#include <gtest/gtest.h>

#include "record_fixtures.h"

namespace orvane::testing {
namespace {

// The list leaves out rows whose status is '已失效' (the value archive_asset writes) and rows whose
// status is NULL, but keeps a status it does not know, such as 'expired?'. The rest are newest
// created_at first: new (2024-06), mid (2024-01), old (2023-01). The two excluded rows carry the
// latest dates, so they would sort first if they were listed.
TEST(GetAssets, ListsUnarchivedAssetsNewestCreatedFirst) {
    TestApp app;
    // An empty table replies the literal body "[]", not "null".
    EXPECT_EQ(app.call("get_assets").body, "[]");
    app.sql("INSERT INTO assets (name, asset_type, status, created_at) VALUES "
            "('old', 't', 'active', '2023-01-01 00:00:00'), ('new', 't', 'expired?', '2024-06-01 00:00:00'),"
            "('mid', 't', 'active', '2024-01-01 00:00:00'), ('archived', 't', '已失效', '2025-01-01 00:00:00'),"
            "('no status', 't', NULL, '2025-01-01 00:00:00')");
    // The two 2025 rows are the newest, so any leak of an archived or NULL-status row would show
    // at the front of this array.
    EXPECT_EQ(column_of(app.ok("get_assets"), "name"), json({"new", "mid", "old"}));
}

// Comparing the raw body pins the key order, how null is written and how text is escaped, not just
// the values.
TEST(GetAssets, WritesEveryFieldInRecordOrder) {
    TestApp app;
    // The empty event_time checks that an empty string comes back as "" rather than null. The
    // notes value is SQL text a, backslash, b and a real newline, so the reply must escape it as
    // "a\\b\n". The name is non-ASCII and must come back unescaped.
    app.sql("INSERT INTO assets (id, name, asset_type, responsible_person_id, valid_until, event_time, notes, "
            "status, company_id, created_at, updated_at) VALUES (3, '营业执照', 'licence', NULL, '2025-06-30', '', 'a\\b\n', 'active', NULL, "
            "'2024-05-01 01:02:03', '2024-05-01 01:02:04')");
    // responsible_person_id and company_id are NULL in the row and must be written as JSON null,
    // not dropped.
    EXPECT_EQ(app.call("get_assets").body,
              R"([{"id":3,"name":"营业执照","asset_type":"licence","responsible_person_id":null,)"
              R"("valid_until":"2025-06-30","event_time":"","notes":"a\\b\n","status":"active","company_id":null,)"
              R"("created_at":"2024-05-01 01:02:03","updated_at":"2024-05-01 01:02:04"}])");
}

// Empty strings and JSON null are each stored as sent, not folded into one another. Each add
// writes exactly one CREATE history row whose new value is the asset name.
TEST(AddAsset, StoresTheRecordAsSentAndOneCreateRow) {
    TestApp app;
    // An empty name is accepted.
    json empties = asset_record("");
    empties["valid_until"] = "";
    empties["event_time"] = "";
    empties["notes"] = "";
    // event_time and notes are not set on this record, and the expected row shows them stored as
    // NULL.
    json nulls = asset_record("合同 A");
    nulls["valid_until"] = nullptr;
    // The ids come back as 1 and 2, which the expected rows below rely on.
    int64_t a = app.ok("add_asset", {{"asset", empties}, {"operator", "System"}});
    int64_t b = app.ok("add_asset", {{"asset", nulls}, {"operator", "王(Owner)"}});

    EXPECT_EQ(query_json(app, "SELECT json_group_array(json_array(id, name, valid_until, event_time, notes, status)) "
                              "FROM assets"),
              json::parse(R"([[1,"","","","","active"],[2,"合同 A",null,null,null,"active"]])"));
    // Each history row reads [object_type, object_id, action, field, old, new, operator, reason].
    // A CREATE row has an empty field, a null old value and no reason. The last piece needs the
    // custom raw delimiter x because "王(Owner)" contains the )" sequence, which would end a plain
    // raw string early.
    EXPECT_EQ(history_rows(app), json::parse(R"([["asset",)" + std::to_string(a) +
                                             R"(,"CREATE","",null,"","System",null],["asset",)" + std::to_string(b) +
                                             R"x(,"CREATE","",null,"合同 A","王(Owner)",null]])x"));
}

// Each pass points one foreign key at the missing id 42. SQLite reports code 787, and the command
// wraps it in its "Failed to add asset" prefix.
TEST(AddAsset, UnknownCompanyOrPersonFailsAndStoresNothing) {
    TestApp app;
    for (const char* key : {"company_id", "responsible_person_id"}) {
        json asset = asset_record("x");
        asset[key] = 42;
        EXPECT_EQ(app.error("add_asset", {{"asset", asset}, {"operator", "System"}}),
                  "Failed to add asset: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    }
    // These counts are taken after both failed attempts, so neither attempt left an asset row or
    // an audit row behind.
    EXPECT_EQ(app.count("assets"), 0);
    EXPECT_EQ(app.count("history"), 0);
}

// stored_changes is merged into asset_record("N") before add_asset. sent_changes is merged into a
// fresh asset_record("N") for update_asset. rows lists the expected UPDATE audit rows.
struct UpdateCase {
    const char* name;
    json stored_changes;
    json sent_changes;
    json rows;  // [field, old, new] in order
};

// Lets gtest print the case name when a parameter is shown on failure.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class UpdateAssetAudit : public ::testing::TestWithParam<UpdateCase> {};

// Adds one asset, clears its audit row, sends one update as operator "Op", then checks the audit
// rows, their metadata, the refreshed updated_at and every stored column.
TEST_P(UpdateAssetAudit, WritesOneRowPerChangedFieldInOrder) {
    const UpdateCase& c = GetParam();
    TestApp app;
    // Companies 1 and 2 and persons 3 and 8 exist, so the ids used by the cases pass the foreign
    // key checks.
    app.sql("INSERT INTO companies (id, name) VALUES (1, 'A'), (2, 'B');"
            "INSERT INTO persons (id, name) VALUES (3, 'p3'), (8, 'p8')");
    json stored = asset_record("N");
    // json::update overwrites or adds the listed keys and leaves the others from asset_record.
    stored.update(c.stored_changes);
    int64_t id = app.ok("add_asset", {{"asset", stored}, {"operator", "System"}});
    // Dropping the CREATE row leaves only rows written by the update. Backdating updated_at lets
    // the check below see update_asset refresh it.
    app.sql("DELETE FROM history; UPDATE assets SET updated_at = '2000-01-01 00:00:00'");

    json sent = asset_record("N");
    sent.update(c.sent_changes);
    sent["id"] = id;
    // A successful update replies the literal body "null".
    EXPECT_EQ(app.call("update_asset", {{"asset", sent}, {"operator", "Op"}}).body, "null");

    EXPECT_EQ(update_rows(app), c.rows);
    // Every history row must belong to this asset, carry operator "Op" and have a NULL reason.
    EXPECT_EQ(app.sql_value("SELECT COUNT(*) FROM history WHERE object_type != 'asset' OR object_id != " +
                            std::to_string(id) + " OR operator != 'Op' OR reason IS NOT NULL"),
              "0");
    // This holds for every case, including "identical", which writes no audit row.
    EXPECT_NE(app.sql_value("SELECT updated_at FROM assets"), "2000-01-01 00:00:00");
    // All eight columns must equal the sent record, audited or not. For example, "company_only"
    // stores company 2 while writing no row. value(key, json()) yields null for keys absent from
    // the sent record.
    EXPECT_EQ(app.sql_value("SELECT json_array(name, asset_type, responsible_person_id, valid_until, event_time, "
                            "notes, status, company_id) FROM assets"),
              json::array({sent["name"], sent["asset_type"], sent.value("responsible_person_id", json()),
                           sent.value("valid_until", json()), sent.value("event_time", json()),
                           sent.value("notes", json()), sent["status"], sent.value("company_id", json())})
                  .dump());
}

// notes treats NULL and "" as equal, so no row is written. valid_until does not: a date changed to
// "" is audited. Ids are recorded as strings ("3"), and an absent field is recorded as null. A
// company_id change is never audited. In "all_seven" the rows follow the fixed order name,
// asset_type, status, responsible_person_id, notes, valid_until, event_time, whatever keys are
// sent.
INSTANTIATE_TEST_SUITE_P(
    AssetUpdates, UpdateAssetAudit,
    ::testing::Values(
        UpdateCase{"identical",
                   {{"notes", "n"}, {"valid_until", "2025-06-30"}, {"responsible_person_id", 3}},
                   {{"notes", "n"}, {"valid_until", "2025-06-30"}, {"responsible_person_id", 3}},
                   json::array()},
        UpdateCase{"notes_null_to_empty", json::object(), {{"notes", ""}}, json::array()},
        UpdateCase{"notes_empty_to_null", {{"notes", ""}}, {{"notes", nullptr}}, json::array()},
        UpdateCase{"valid_until_to_empty", {{"valid_until", "2025-06-30"}}, {{"valid_until", ""}},
                   json::parse(R"([["valid_until","2025-06-30",""]])")},
        UpdateCase{"event_time_to_absent", {{"event_time", "2024-01-01T08:00"}}, json::object(),
                   json::parse(R"([["event_time","2024-01-01T08:00",null]])")},
        UpdateCase{"person_to_absent", {{"responsible_person_id", 3}}, json::object(),
                   json::parse(R"([["responsible_person_id","3",null]])")},
        UpdateCase{"person_changed", {{"responsible_person_id", 3}}, {{"responsible_person_id", 8}},
                   json::parse(R"([["responsible_person_id","3","8"]])")},
        UpdateCase{"company_only", {{"company_id", 1}}, {{"company_id", 2}}, json::array()},
        UpdateCase{"name_and_notes", json::object(), {{"notes", "new notes"}, {"name", "N2"}},
                   json::parse(R"([["name","N","N2"],["notes",null,"new notes"]])")},
        UpdateCase{"all_seven",
                   {{"notes", "a"}, {"valid_until", "2025-01-01"}},
                   {{"event_time", "2024-02-02T02:02"},
                    {"valid_until", "2026-01-01"},
                    {"notes", "b"},
                    {"responsible_person_id", 8},
                    {"status", "已失效"},
                    {"asset_type", "执照"},
                    {"name", "N2"}},
                   json::parse(R"([["name","N","N2"],["asset_type","合同","执照"],["status","active","已失效"],
                                   ["responsible_person_id",null,"8"],["notes","a","b"],
                                   ["valid_until","2025-01-01","2026-01-01"],["event_time",null,"2024-02-02T02:02"]])")}),
    [](const auto& info) { return std::string(info.param.name); });

// The missing id is caught while the arguments are decoded, so the error names the argument and
// the command. The stored name stays "N" and no audit row appears.
TEST(UpdateAsset, RecordWithoutIdFailsBeforeAnyDatabaseWork) {
    TestApp app;
    app.ok("add_asset", {{"asset", asset_record("N")}, {"operator", "System"}});
    app.sql("DELETE FROM history");
    EXPECT_EQ(app.error("update_asset", {{"asset", asset_record("changed")}, {"operator", "System"}}),
              "invalid args `asset` for command `update_asset`: missing field `id`");
    EXPECT_EQ(app.sql_value("SELECT name FROM assets"), "N");
    EXPECT_EQ(app.count("history"), 0);
}

// The first failure happens while the old row is read. The second happens at the UPDATE itself,
// through the foreign key on company_id. That record also renames the asset to N2, so the name
// still being "N" shows the failed update was not kept.
TEST(UpdateAsset, FailedStepsChangeNothing) {
    TestApp app;
    int64_t id = app.ok("add_asset", {{"asset", asset_record("N")}, {"operator", "System"}});
    app.sql("DELETE FROM history");

    json missing = asset_record("x");
    // Only one asset exists, so id + 1 matches no row.
    missing["id"] = id + 1;
    EXPECT_EQ(app.error("update_asset", {{"asset", missing}, {"operator", "System"}}),
              "Failed to fetch old asset: no rows returned by a query that expected to return at least one row");

    json bad_company = asset_record("N2");
    bad_company["id"] = id;
    bad_company["company_id"] = 404;
    EXPECT_EQ(app.error("update_asset", {{"asset", bad_company}, {"operator", "System"}}),
              "Failed to update asset: error returned from database: (code: 787) FOREIGN KEY constraint failed");

    EXPECT_EQ(app.sql_value("SELECT name FROM assets"), "N");
    EXPECT_EQ(app.count("history"), 0);
}

// Archiving the same id four times writes four ARCHIVE rows, even once the asset is already
// archived. Each row has field "status", the asset name as its old value and '已失效' as its new
// value. An absent reason and a null reason both store NULL, while "" stays "". An empty operator
// is accepted.
TEST(ArchiveAsset, KeepsTheRowAndWritesTheNameAndReason) {
    TestApp app;
    int64_t id = app.ok("add_asset", {{"asset", asset_record("Lease")}, {"operator", "System"}});
    app.sql("DELETE FROM history");

    EXPECT_EQ(app.call("archive_asset", {{"id", id}, {"operator", "A"}}).body, "null");
    EXPECT_EQ(app.call("archive_asset", {{"id", id}, {"reason", nullptr}, {"operator", "B"}}).body, "null");
    EXPECT_EQ(app.call("archive_asset", {{"id", id}, {"reason", ""}, {"operator", ""}}).body, "null");
    EXPECT_EQ(app.call("archive_asset", {{"id", id}, {"reason", "到期"}, {"operator", "D"}}).body, "null");

    // This prefix is shared by all four rows; each one then appends its operator and reason.
    std::string row = R"(["asset",)" + std::to_string(id) + R"(,"ARCHIVE","status","Lease","已失效",)";
    EXPECT_EQ(history_rows(app), json::parse("[" + row + R"("A",null],)" + row + R"("B",null],)" + row +
                                             R"("",""],)" + row + R"("D","到期"]])"));
    EXPECT_EQ(app.sql_value("SELECT status FROM assets"), "已失效");
    // Once archived, the asset drops out of get_assets even though its row is kept.
    EXPECT_EQ(app.ok("get_assets"), json::array());
}

// The unknown id still replies "null", writes no audit row and leaves the existing asset's status
// 'active'.
TEST(ArchiveAsset, UnknownIdRepliesNullAndWritesNoAuditRow) {
    TestApp app;
    int64_t id = app.ok("add_asset", {{"asset", asset_record("kept")}, {"operator", "System"}});
    app.sql("DELETE FROM history");
    EXPECT_EQ(app.call("archive_asset", {{"id", id + 100}, {"operator", "System"}}).body, "null");
    EXPECT_EQ(app.count("history"), 0);
    EXPECT_EQ(app.sql_value("SELECT status FROM assets"), "active");
}

}  // namespace
}  // namespace orvane::testing
