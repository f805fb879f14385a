// initialize_organization and the recovery key.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>

#include "organisation_fixtures.h"
#include "organisations/recovery_key.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Builds the expected text from A–Z without O, then 1–9 without 0: 25 letters plus 9 digits gives
// 34 characters.
TEST(RecoveryKey, AlphabetIsUpperCaseWithoutOAndDigitsWithoutZero) {
    std::string expected;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (c != 'O') expected.push_back(c);
    for (char c = '1'; c <= '9'; ++c) expected.push_back(c);
    EXPECT_EQ(kRecoveryKeyAlphabet, expected);
    EXPECT_EQ(kRecoveryKeyAlphabet.size(), 34u);
}

// Feeds every value 0..33 into every one of the twelve positions: each
// position must map value v to alphabet[v], so every character is reachable
// everywhere and no two values share a character.
TEST(RecoveryKey, EveryValueMapsToItsCharacterInEveryPosition) {
    // A key is 14 characters in the layout XXXX-XXXX-XXXX. The twelve values land at these
    // offsets, skipping the dashes at 4 and 9.
    const std::array<size_t, 12> offsets = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13};
    std::array<std::set<char>, 12> seen;
    for (uint32_t shift = 0; shift < 34; ++shift) {
        std::array<uint32_t, kRecoveryKeyCharacters> values{};
        // Position i gets (shift + 5i) mod 34. For example, shift 0 gives 0 at i=0 and 35 mod 34 =
        // 1 at i=7. As shift runs from 0 to 33, each position takes every value exactly once,
        // because adding shift mod 34 is a bijection.
        for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>((shift + i * 5) % 34);
        std::string key = recovery_key_from_values(values);
        ASSERT_EQ(key.size(), 14u);
        EXPECT_EQ(key[4], '-');
        EXPECT_EQ(key[9], '-');
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(key[offsets[i]], kRecoveryKeyAlphabet[values[i]]) << "position " << i << " value " << values[i];
            seen[i].insert(key[offsets[i]]);
        }
    }
    // Each set must reach 34 distinct characters. That holds only if no two values map to the same
    // character at that position.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].size(), 34u) << "position " << i;
}

TEST(RecoveryKey, ValuePastTheAlphabetIsRefused) {
    std::array<uint32_t, kRecoveryKeyCharacters> values{};
    // 34 is one past the alphabet's last index, and any single such value must raise
    // std::out_of_range.
    values[7] = 34;
    EXPECT_THROW(recovery_key_from_values(values), std::out_of_range);
}

TEST(RecoveryKey, GeneratedKeysHaveTheShapeAndDiffer) {
    // The class [A-NP-Z1-9] matches exactly the 34-character alphabet, and the dashes must sit
    // between three groups of four.
    const std::regex shape("^[A-NP-Z1-9]{4}-[A-NP-Z1-9]{4}-[A-NP-Z1-9]{4}$");
    std::set<std::string> keys;
    for (int i = 0; i < 500; ++i) {
        std::string key = generate_recovery_key();
        EXPECT_TRUE(std::regex_match(key, shape)) << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 500u);  // 61 bits: a repeat here means a broken source
}

// The regex fixes the reply's key order and requires a 14-character key. It captures both ids and
// the key for the checks that follow.
TEST(InitializeOrganization, RepliesIdsAndKeyAndStoresACompleteOrganisation) {
    TestApp app;
    Reply r = app.call("initialize_organization", {{"name", "Acme"},
                                                   {"orgCategory", "law_firm"},
                                                   {"ownerName", "Ada"},
                                                   {"ownerTitle", "CEO"},
                                                   {"ownerPhone", "555"},
                                                   {"ownerEmail", "ada@example.com"}});
    ASSERT_TRUE(r.ok) << r.body;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        r.body, m, std::regex(R"re(^\{"company_id":(\d+),"owner_id":(\d+),"recovery_key":"([^"]{14})"\}$)re")))
        << r.body;
    std::string company_id = m[1], owner_id = m[2], key = m[3];

    json company = app.ok("get_company", {{"id", std::stoll(company_id)}});
    // The company row stores the new owner's id and the same recovery key that was replied.
    EXPECT_EQ(company, json({{"id", std::stoll(company_id)},
                             {"name", "Acme"},
                             {"org_category", "law_firm"},
                             {"owner_id", std::stoll(owner_id)},
                             {"recovery_key", key}}));
    json persons = app.ok("get_persons", {{"companyId", std::stoll(company_id)}});
    // ownerTitle is stored as the department, and the role is set to "Owner".
    EXPECT_EQ(persons, json::array({{{"id", std::stoll(owner_id)},
                                     {"name", "Ada"},
                                     {"role", "Owner"},
                                     {"department", "CEO"},
                                     {"phone", "555"},
                                     {"email", "ada@example.com"},
                                     {"company_id", std::stoll(company_id)}}}));

    // Three history rows in order: the company CREATE and the person CREATE, each with the owner's
    // name as operator, then the ownership TRANSFER with a null old value and a fixed reason text.
    EXPECT_EQ(history_lines(app), (std::vector<std::string>{
                                      "company|" + company_id + "|CREATE||NULL|Acme|Ada|NULL",
                                      "person|" + owner_id + "|CREATE||NULL|Ada|Ada|NULL",
                                      "company|" + company_id + "|TRANSFER|ownership|NULL|Ada|Ada|初始创建",
                                  }));
    // The field of a CREATE row is the empty text, not NULL.
    EXPECT_EQ(app.sql_value("SELECT count(*) FROM history WHERE action = 'CREATE' AND field = ''"), "2");
}

// Absent and explicit-null owner details both end up as empty text in the person row. orgCategory
// is free text, and a non-ASCII value is stored as sent.
TEST(InitializeOrganization, AbsentOrNullOwnerDetailsAreStoredAsEmptyText) {
    for (json details :
         {json::object(), json{{"ownerTitle", nullptr}, {"ownerPhone", nullptr}, {"ownerEmail", nullptr}}}) {
        SCOPED_TRACE(details.dump());
        TestApp app;
        json args = {{"name", "Acme"}, {"orgCategory", "其他行业"}, {"ownerName", "Ada"}};
        args.update(details);
        json r = app.ok("initialize_organization", args);
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(app.sql_value("SELECT count(*) FROM persons WHERE department = '' AND phone = '' AND email = ''"),
                  "1");
        EXPECT_EQ(app.sql_value("SELECT org_category FROM companies"), "其他行业");
    }
}

TEST(InitializeOrganization, EachCallCreatesAnotherCompleteOrganisation) {
    TestApp app;
    Organisation a = set_up_organisation(app, "Acme", "Ada");
    Organisation b = set_up_organisation(app, "Bolt", "Bob");
    EXPECT_NE(a.company_id, b.company_id);
    EXPECT_NE(a.owner_id, b.owner_id);
    EXPECT_NE(a.recovery_key, b.recovery_key);
    EXPECT_EQ(app.ok("get_company", {{"id", b.company_id}})["owner_id"], b.owner_id);
    EXPECT_EQ(app.ok("get_company", {{"id", a.company_id}})["recovery_key"], a.recovery_key);
    // Each set-up writes three history rows, so two organisations give six.
    EXPECT_EQ(history_lines(app).size(), 6u);
}

TEST(InitializeOrganization, ExistingNameFailsAndWritesNothing) {
    TestApp app;
    set_up_organisation(app, "Acme", "Ada");
    std::string err =
        app.error("initialize_organization", {{"name", "Acme"}, {"orgCategory", "school"}, {"ownerName", "Eve"}});
    // The duplicate name fails at the company insert, and the counts below still match one
    // organisation.
    EXPECT_EQ(err,
              "Failed to create organization: error returned from database: (code: 2067) UNIQUE constraint failed: "
              "companies.name");
    EXPECT_EQ(app.count("companies"), 1);
    EXPECT_EQ(app.count("persons"), 1);
    EXPECT_EQ(app.count("history"), 3);
}

// A failure in any step after the first insert leaves no half-made rows, and
// the same call then succeeds.
TEST(InitializeOrganization, FailureInTheMiddleLeavesNothingAndRetryWorks) {
    // Each trigger makes one later step fail: the person insert or the company update that sets
    // the owner. The expected prefix names the step that failed.
    struct Case {
        const char* trigger;
        const char* expected_prefix;
    } cases[] = {
        {"CREATE TRIGGER fault BEFORE INSERT ON persons BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
         "Failed to create owner: "},
        {"CREATE TRIGGER fault BEFORE UPDATE ON companies BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
         "Failed to set owner: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_prefix);
        TestApp app;
        app.sql(c.trigger);
        json args = {{"name", "Acme"}, {"orgCategory", "enterprise"}, {"ownerName", "Ada"}};
        EXPECT_EQ(app.error("initialize_organization", args),
                  std::string(c.expected_prefix) + "error returned from database: (code: 1811) disk says no");
        // The company inserted before the failing step is gone too, so all the steps run as one
        // unit.
        EXPECT_EQ(app.count("companies"), 0);
        EXPECT_EQ(app.count("persons"), 0);
        EXPECT_EQ(app.count("history"), 0);

        app.sql("DROP TRIGGER fault;");
        // With the trigger dropped, the same name goes through, which shows no half-made row was
        // left holding it.
        json r = app.ok("initialize_organization", args);
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(app.ok("get_company", {{"id", r["company_id"]}})["owner_id"], r["owner_id"]);
        EXPECT_EQ(app.count("history"), 3);
    }
}

// A failing audit row is dropped alone: the organisation and the other rows stay.
TEST(InitializeOrganization, FailingAuditRowIsDroppedAlone) {
    TestApp app;
    // The trigger aborts only history inserts for person rows.
    app.sql(
        "CREATE TRIGGER audit_fault BEFORE INSERT ON history WHEN NEW.object_type = 'person' "
        "BEGIN SELECT RAISE(ABORT, 'no audit'); END;");
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    ASSERT_GT(org.company_id, 0);
    EXPECT_EQ(app.ok("get_company", {{"id", org.company_id}})["owner_id"], org.owner_id);
    std::string id = std::to_string(org.company_id);
    // Only the person CREATE row is missing. Both company rows remain, and the organisation still
    // has its owner.
    EXPECT_EQ(history_lines(app), (std::vector<std::string>{
                                      "company|" + id + "|CREATE||NULL|Acme|Ada|NULL",
                                      "company|" + id + "|TRANSFER|ownership|NULL|Ada|Ada|初始创建",
                                  }));
}

TEST(InitializeOrganization, EmptyNamesAreStoredAsSent) {
    TestApp app;
    // Empty name, category and owner name are all accepted.
    json r = app.ok("initialize_organization", {{"name", ""}, {"orgCategory", ""}, {"ownerName", ""}});
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(app.ok("get_company", {{"id", r["company_id"]}})["name"], "");
    // The TRANSFER row's operator is the owner name, here the empty text.
    EXPECT_EQ(app.sql_value("SELECT operator FROM history WHERE action = 'TRANSFER'"), "");
}

}  // namespace
}  // namespace orvane::testing
