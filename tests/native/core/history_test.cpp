// The audit writer and its two readers.
#include <gtest/gtest.h>

#include "core/audit.h"
#include "core/query.h"
#include "core/transaction.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;
using nlohmann::json;

// Builds a history row for an "event" with a fixed new value and operator; field defaults to
// empty.
static HistoryEntry entry(int64_t id, std::string action, std::string field = "") {
    return HistoryEntry{"event", id, std::move(action), std::move(field), std::nullopt, "v", "Ann(Owner)", std::nullopt};
}

TEST(History, RowsOfTheSameSecondComeBackInWritingOrder) {
    ot::TestApp app;
    const char* actions[] = {"CREATE", "UPDATE", "UPDATE", "REVOKE"};
    for (const char* a : actions) log_history(*app.state().pool, entry(5, a));
    log_history(*app.state().pool, entry(6, "CREATE"));
    // Make every row share one time stamp, whatever the clock did.
    app.sql("UPDATE history SET created_at = '2024-03-01 08:15:00'");

    json rows = app.ok("get_object_history", {{"objectType", "event"}, {"objectId", 5}});
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i]["action"], actions[i]);
    // The reply text itself: keys in declaration order.
    EXPECT_EQ(app.call("get_object_history", {{"objectType", "event"}, {"objectId", 5}}).body.substr(0, 181),
              R"J([{"id":1,"object_type":"event","object_id":5,"action":"CREATE","field":"","old_value":null,"new_value":"v","operator":"Ann(Owner)","reason":null,"created_at":"2024-03-01 08:15:00"},)J");

    // All history comes back newest first: object 6's row leads and object 5's CREATE comes last.
    json all = app.ok("get_all_history");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0]["object_id"], 6);
    EXPECT_EQ(all[4]["action"], "CREATE");
    EXPECT_EQ(all[4]["object_id"], 5);
}

TEST(History, LimitOfAllHistory) {
    ot::TestApp app;
    // A recursive CTE inserts 250 rows, more than the default limit of 200.
    app.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
            "INSERT INTO history (object_type, object_id, action) SELECT 'asset', i, 'CREATE' FROM n");
    struct Case {
        json args;
        size_t rows;
    };
    // An absent or null limit gives 200. A limit of 300 returns only the 250 rows there are, and 0
    // returns none. A limit of -1 returns all 250, as a negative SQLite LIMIT sets no bound.
    const Case cases[] = {
        {json::object(), 200}, {{{"limit", nullptr}}, 200}, {{{"limit", 300}}, 250},
        {{{"limit", 0}}, 0},   {{{"limit", -1}}, 250},       {{{"limit", 3}}, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(app.ok("get_all_history", c.args).size(), c.rows) << c.args;
    // An unknown object type yields an empty array, not an error.
    EXPECT_EQ(app.ok("get_object_history", {{"objectType", "nothing"}, {"objectId", 1}}), json::array());
    EXPECT_EQ(app.error("get_object_history", {{"objectId", 1}}),
              "invalid args `objectType` for command `get_object_history`: command get_object_history missing "
              "required key objectType");
    // A string limit is refused rather than converted.
    EXPECT_EQ(app.error("get_all_history", {{"limit", "5"}}),
              "invalid args `limit` for command `get_all_history`: invalid type: string \"5\", expected i64");
}

TEST(History, AFailedAuditWriteIsDroppedAndTheRestStands) {
    ot::TestApp app;
    app.sql("CREATE TABLE t (x); DROP TABLE history;");
    // Without the table the write fails, but log_history does not throw.
    log_history(*app.state().pool, entry(1, "CREATE"));  // no table: dropped silently

    // The history table is rebuilt with a trigger that refuses REVOKE rows, so a single audit
    // write fails inside a transaction.
    app.sql("CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, object_type TEXT NOT NULL, "
            "object_id INTEGER NOT NULL, action TEXT NOT NULL, field TEXT NOT NULL DEFAULT '', old_value TEXT, "
            "new_value TEXT, operator TEXT NOT NULL DEFAULT 'System', reason TEXT, created_at TEXT DEFAULT "
            "CURRENT_TIMESTAMP);"
            "CREATE TRIGGER refuse_revoke BEFORE INSERT ON history WHEN NEW.action = 'REVOKE' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Inside a transaction the failed row is rolled back alone.
    in_transaction(*app.state().pool, [&](Connection& c) {
        execute(c, "INSERT INTO t VALUES (1)");
        log_history(c, entry(1, "CREATE"));
        // The trigger refuses this row, yet the insert after it still runs and commits.
        log_history(c, entry(1, "REVOKE", "status"));
        log_history(c, entry(1, "UPDATE", "title"));
        execute(c, "INSERT INTO t VALUES (2)");
    });
    EXPECT_EQ(app.count("t"), 2);
    // Only the refused REVOKE row is missing; both t rows and the other audit rows are kept.
    EXPECT_EQ(app.sql_value("SELECT group_concat(action, ',') FROM history"), "CREATE,UPDATE");
}

TEST(Transaction, ThrowingRollsEverythingBack) {
    ot::TestApp app;
    app.sql("CREATE TABLE t (x)");
    EXPECT_THROW(in_transaction(*app.state().pool,
                                [&](Connection& c) {
                                    execute(c, "INSERT INTO t VALUES (1)");
                                    log_history(c, entry(1, "CREATE"));
                                    // The missing table throws DbError out of in_transaction,
                                    // which undoes both the insert into t and the history row.
                                    execute(c, "INSERT INTO missing VALUES (2)");
                                }),
                 DbError);
    EXPECT_EQ(app.count("t"), 0);
    EXPECT_EQ(app.count("history"), 0);
    // in_transaction passes back the callback's value; t is empty after the rollback, so the new
    // rowid is 1.
    EXPECT_EQ(in_transaction(*app.state().pool, [](Connection& c) { return insert(c, "INSERT INTO t VALUES (3)"); }), 1);
}

TEST(AuditDiff, ComparesTheAuditedFieldsInOrder) {
    Event stored{1, "Old", "k", std::nullopt, "pending", "2024-01-01T10:00", 1, 2, 3, "c", "u"};
    Event sent = stored;
    // Identical records yield no changes.
    EXPECT_TRUE(changed_fields(stored, sent, kAuditedEventFields).empty());

    // A null description and an empty one compare as equal.
    sent.description = "";  // absent and empty are the same
    // company_id and updated_at are not in kAuditedEventFields, so changing them is ignored.
    sent.company_id = 9;     // never audited
    sent.updated_at = "later";
    EXPECT_TRUE(changed_fields(stored, sent, kAuditedEventFields).empty());

    sent.title = "New";
    sent.person_id.reset();
    sent.description = "text";
    // Changes come out in the order of kAuditedEventFields: title, description, person_id. A
    // missing value is nullopt and an integer becomes text, 3 giving "3".
    auto changes = changed_fields(stored, sent, kAuditedEventFields);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].field, "title");
    EXPECT_EQ(changes[1].field, "description");
    EXPECT_FALSE(changes[1].old_value.has_value());
    EXPECT_EQ(changes[1].new_value, "text");
    EXPECT_EQ(changes[2].field, "person_id");
    EXPECT_EQ(changes[2].old_value, "3");
    EXPECT_FALSE(changes[2].new_value.has_value());

    Asset a{1, "n", "t", 4, "2025-01-01", std::nullopt, std::nullopt, "active", 1, std::nullopt, std::nullopt};
    Asset b = a;
    b.responsible_person_id = 5;
    b.valid_until.reset();
    // The comparison is case-sensitive: "active" against "Active" counts as a change.
    b.status = "Active";
    auto asset_changes = changed_fields(a, b, kAuditedAssetFields);
    ASSERT_EQ(asset_changes.size(), 3u);
    EXPECT_EQ(asset_changes[0].field, "status");
    EXPECT_EQ(asset_changes[1].field, "responsible_person_id");
    EXPECT_EQ(asset_changes[1].new_value, "5");
    EXPECT_EQ(asset_changes[2].field, "valid_until");
}
