// The two searches: own and joined names, LIKE's wildcards and case rule,
// leading spaces, hidden revoked and archived records, and the order.
#include <gtest/gtest.h>

#include "record_fixtures.h"

namespace orvane::testing {
namespace {

class RecordSearch : public ::testing::Test {
protected:
    void SetUp() override {
        app.sql(R"(
            INSERT INTO companies (id, name) VALUES (1, 'Acme 100% Co');
            INSERT INTO persons (id, name) VALUES (1, 'Zhang Wei');
            INSERT INTO projects (id, company_id, name) VALUES (1, 1, 'Alpha');
            INSERT INTO events (title, event_type, description, status, event_time, company_id, project_id, person_id)
            VALUES ('Annual Report', '会议', NULL, 'completed', '2024-01-03T10:00', NULL, NULL, 1),
                   ('report draft', 'memo', 'half done', 'pending', '2024-01-02T10:00', 1, NULL, NULL),
                   ('Lunch', 'x', NULL, 'cancelled', '2024-01-01T10:00', NULL, 1, NULL),
                   ('Report revoked', 'x', NULL, '已撤销', '2024-01-04T10:00', 1, 1, 1),
                   ('Ｒｅｐｏｒｔ full width', 'x', '', 'pending', '2023-12-31T10:00', NULL, NULL, NULL),
                   ('no status report', 'x', NULL, NULL, '2023-01-01T10:00', NULL, NULL, NULL);
            INSERT INTO assets (name, asset_type, responsible_person_id, notes, status, company_id, created_at)
            VALUES ('Lease', '合同', 1, NULL, 'active', NULL, '2024-01-01 00:00:00'),
                   ('Licence', '营业执照', NULL, 'renew 50%', 'active', 1, '2024-03-01 00:00:00'),
                   ('Old lease', '合同', NULL, NULL, '已失效', NULL, '2024-04-01 00:00:00'),
                   ('Domain', 'web', NULL, '', 'active', NULL, '2024-02-01 00:00:00');
        )");
    }
    TestApp app;
};

TEST_F(RecordSearch, EventsMatchOwnAndJoinedTexts) {
    struct Case {
        const char* query;
        json titles;
    } cases[] = {
        {"report", {"Annual Report", "report draft"}},   // either case; not revoked, not full width
        {" report", {"Annual Report"}},                  // the space is kept: no match at the very start
        {"REPORT D", {"report draft"}},
        {"zhang", {"Annual Report"}},                    // person's name
        {"100%", {"report draft"}},                      // organisation's name
        {"alpha", {"Lunch"}},                            // project's name
        {"会议", {"Annual Report"}},                      // event type
        {"half", {"report draft"}},                      // description
        {"ｒｅｐｏｒｔ", json::array()},                   // full width only matches itself, case included
        {"Ｒｅｐｏｒｔ", {"Ｒｅｐｏｒｔ full width"}},
        {"", {"Annual Report", "report draft", "Lunch", "Ｒｅｐｏｒｔ full width"}},
        {"%", {"Annual Report", "report draft", "Lunch", "Ｒｅｐｏｒｔ full width"}},
        {"L_nch", {"Lunch"}},                            // _ is one character
        {"A%Report", {"Annual Report"}},                 // % inside the query is a wildcard
        {"' OR 1=1 --", json::array()},
        {"nothing like it", json::array()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(column_of(app.ok("search_events", {{"query", c.query}}), "title"), c.titles)
            << "query \"" << c.query << "\"";
}

TEST_F(RecordSearch, AssetsMatchOwnAndJoinedTextsNewestFirst) {
    struct Case {
        const char* query;
        json names;
    } cases[] = {
        {"lease", {"Lease"}},           // the archived one is hidden
        {"zhang w", {"Lease"}},         // responsible person's name
        {"acme", {"Licence"}},          // organisation's name
        {"50%", {"Licence"}},           // notes
        {"执照", {"Licence"}},           // asset type
        {"", {"Licence", "Domain", "Lease"}},
        {"_", {"Licence", "Domain", "Lease"}},
        {" lease", json::array()},
        {"\"; DROP TABLE assets; --", json::array()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(column_of(app.ok("search_assets", {{"query", c.query}}), "name"), c.names)
            << "query \"" << c.query << "\"";
    EXPECT_EQ(app.count("assets"), 4);
}

TEST_F(RecordSearch, ARecordMatchingInSeveralTextsIsRepliedOnce) {
    app.sql("UPDATE events SET description = 'report', event_type = 'report' WHERE title = 'Annual Report'");
    EXPECT_EQ(column_of(app.ok("search_events", {{"query", "e"}}), "title"),
              json({"Annual Report", "report draft"}));
}

}  // namespace
}  // namespace orvane::testing
