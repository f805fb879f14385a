// get_company, transfer_ownership and recover_ownership.
#include <gtest/gtest.h>

#include <thread>

#include "organisation_fixtures.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Builds the person JSON from the name, and adds company_id only when one is given, so a person
// without an organisation is sent with no company_id key at all. The add_person reply is read as
// the new person's id.
int64_t add_person(TestApp& app, const std::string& name, std::optional<int64_t> company_id) {
    json p = {{"name", name}};
    if (company_id) p["company_id"] = *company_id;
    return app.ok("add_person", {{"person", p}}).get<int64_t>();
}

// Returns the stored owner_id as text, so callers compare it with std::to_string of an id.
std::string owner_of(TestApp& app, int64_t company_id) {
    return app.sql_value("SELECT owner_id FROM companies WHERE id = " + std::to_string(company_id));
}

// The error text is the command's own prefix followed by kNoRows, the not-found cause passed
// through unchanged.
TEST(GetCompany, UnknownIdFailsWithTheNotFoundCause) {
    TestApp app;
    EXPECT_EQ(app.error("get_company", {{"id", 42}}), std::string("Failed to fetch company: ") + kNoRows);
}

TEST(GetCompany, RepliesTheRecordAsText) {
    TestApp app;
    // The name holds a double quote and org_category is NULL, so the reply must escape the quote
    // and write null.
    app.sql("INSERT INTO companies (id, name, org_category, owner_id, recovery_key) VALUES (7, 'A\"b', NULL, 3, 'K');");
    Reply r = app.call("get_company", {{"id", 7}});
    ASSERT_TRUE(r.ok) << r.body;
    // The body is compared as exact text, which also fixes the key order: id, name, org_category,
    // owner_id, recovery_key.
    EXPECT_EQ(r.body, R"({"id":7,"name":"A\"b","org_category":null,"owner_id":3,"recovery_key":"K"})");
}

TEST(TransferOwnership, WritesOneRowWithBothOwnersNamesAndTheOperator) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    int64_t bob = add_person(app, "Bob", org.company_id);
    EXPECT_EQ(
        app.ok("transfer_ownership", {{"companyId", org.company_id}, {"newOwnerId", bob}, {"operator", "Ada(Owner)"}}),
        json(nullptr));
    EXPECT_EQ(owner_of(app, org.company_id), std::to_string(bob));
    // The newest history row reads: table, company id, action, field, old owner name, new owner
    // name, operator text as sent, and the fixed transfer reason.
    EXPECT_EQ(history_lines(app).back(),
              "company|" + std::to_string(org.company_id) + "|TRANSFER|ownership|Ada|Bob|Ada(Owner)|组织所有权交接");
    // The roles stay as they were.
    EXPECT_EQ(app.sql_value("SELECT role FROM persons WHERE name = 'Ada'"), "Owner");
    // quote() turns SQL NULL into the text NULL, so this checks that Bob's role is still unset
    // rather than empty.
    EXPECT_EQ(app.sql_value("SELECT quote(role) FROM persons WHERE name = 'Bob'"), "NULL");
}

// The old value of the row is "" (never NULL) whenever the organisation has no
// owner that belongs to it.
TEST(TransferOwnership, OldValueIsEmptyWithoutAnOwnerOfTheOrganisation) {
    TestApp app;
    // A company made by add_company has no owner. Unlike set_up_organisation, it adds no history
    // row, which is why six rows are expected below.
    int64_t plain = app.ok("add_company", {{"company", {{"name", "Plain"}}}}).get<int64_t>();
    Organisation other = set_up_organisation(app, "Other", "Olga");
    int64_t carl = add_person(app, "Carl", plain);
    int64_t dora = add_person(app, "Dora", plain);

    // No owner yet.
    app.ok("transfer_ownership", {{"companyId", plain}, {"newOwnerId", carl}, {"operator", "System"}});
    // To a person of another organisation: allowed, and that person keeps its organisation.
    app.ok("transfer_ownership", {{"companyId", plain}, {"newOwnerId", other.owner_id}, {"operator", "System"}});
    EXPECT_EQ(owner_of(app, plain), std::to_string(other.owner_id));
    EXPECT_EQ(app.sql_value("SELECT company_id FROM persons WHERE id = " + std::to_string(other.owner_id)),
              std::to_string(other.company_id));
    // The owner does not belong to the organisation, so there is no previous owner.
    app.ok("transfer_ownership", {{"companyId", plain}, {"newOwnerId", dora}, {"operator", "System"}});

    std::string id = std::to_string(plain);
    auto lines = history_lines(app);
    // Rows 0 to 2 come from setting up Other, and rows 3 to 5 are the three transfers of Plain.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "company|" + id + "|TRANSFER|ownership||Carl|System|组织所有权交接");
    // Carl owns Plain and belongs to it, so his name is the old value.
    EXPECT_EQ(lines[4], "company|" + id + "|TRANSFER|ownership|Carl|Olga|System|组织所有权交接");
    // Olga owns Plain but belongs to Other, so the previous owner is only looked for inside the
    // organisation and the old value is empty.
    EXPECT_EQ(lines[5], "company|" + id + "|TRANSFER|ownership||Dora|System|组织所有权交接");
    // Shows that the empty old values above are stored as '' and not as NULL.
    EXPECT_EQ(app.sql_value("SELECT count(*) FROM history WHERE old_value IS NULL AND action = 'TRANSFER' AND reason = "
                            "'组织所有权交接'"),
              "0");
}

TEST(TransferOwnership, ToTheCurrentOwnerRecordsTheSameNameTwice) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    // A transfer to the current owner is not refused, and it still writes an audit row.
    app.ok("transfer_ownership", {{"companyId", org.company_id}, {"newOwnerId", org.owner_id}, {"operator", "x"}});
    EXPECT_EQ(history_lines(app).back(),
              "company|" + std::to_string(org.company_id) + "|TRANSFER|ownership|Ada|Ada|x|组织所有权交接");
}

TEST(TransferOwnership, MissingPersonOrOrganisationFailsAndWritesNothing) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    int64_t bob = add_person(app, "Bob", org.company_id);
    struct Case {
        int64_t company_id;
        int64_t new_owner_id;
        std::string expected;
    } cases[] = {
        {org.company_id, 999, std::string("Failed to fetch new owner: ") + kNoRows},
        {999, bob, std::string("Failed to transfer ownership: ") + kNoRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(app.error("transfer_ownership",
                            {{"companyId", c.company_id}, {"newOwnerId", c.new_owner_id}, {"operator", "System"}}),
                  c.expected);
        // After each failed case the owner is unchanged, history still holds only the three set-up
        // rows, and no company was created.
        EXPECT_EQ(owner_of(app, org.company_id), std::to_string(org.owner_id));
        EXPECT_EQ(app.count("history"), 3);
        EXPECT_EQ(app.count("companies"), 1);
    }
}

TEST(TransferOwnership, FailedUpdateWritesNoAuditRow) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    int64_t bob = add_person(app, "Bob", org.company_id);
    // The trigger aborts every update of companies, so the ownership change itself fails.
    app.sql("CREATE TRIGGER fault BEFORE UPDATE ON companies BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    EXPECT_EQ(app.error("transfer_ownership", {{"companyId", org.company_id}, {"newOwnerId", bob}, {"operator", "S"}}),
              "Failed to transfer ownership: error returned from database: (code: 1811) locked");
    EXPECT_EQ(owner_of(app, org.company_id), std::to_string(org.owner_id));
    // No audit row was added, so the row is written only after a successful update.
    EXPECT_EQ(app.count("history"), 3);
}

TEST(TransferOwnership, FailingAuditRowDoesNotStopTheTransfer) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    int64_t bob = add_person(app, "Bob", org.company_id);
    // The trigger aborts every insert into history, so only the audit row can fail.
    app.sql("CREATE TRIGGER audit_fault BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'no audit'); END;");
    // The call still succeeds and the owner still changes, so a failed audit insert is not turned
    // into an error.
    EXPECT_EQ(app.ok("transfer_ownership", {{"companyId", org.company_id}, {"newOwnerId", bob}, {"operator", "S"}}),
              json(nullptr));
    EXPECT_EQ(owner_of(app, org.company_id), std::to_string(bob));
    EXPECT_EQ(app.count("history"), 3);
}

// Concurrent transfers and recoveries of one organisation: read by read, the
// rows form one chain (each old value is the previous row's new value) that
// ends at the stored owner, so no change slipped between a read and its row.
TEST(TransferOwnership, ConcurrentChangesKeepTheAuditChain) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    std::vector<int64_t> people;
    // Six people in the same organisation, one transfer target per thread.
    for (int i = 0; i < 6; ++i) people.push_back(add_person(app, "P" + std::to_string(i), org.company_id));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < people.size(); ++t) {
        threads.emplace_back([&, t] {
            // Each thread makes four changes: rounds 0, 1 and 3 transfer to its own person, and
            // round 2 recovers ownership with a new owner named R followed by the thread number.
            for (int round = 0; round < 4; ++round) {
                if (round == 2) {
                    json req = {{"req",
                                 {{"company_id", org.company_id},
                                  {"recovery_key", org.recovery_key},
                                  {"new_owner_name", "R" + std::to_string(t)}}}};
                    EXPECT_TRUE(app.call("recover_ownership", req).ok);
                } else {
                    json args = {{"companyId", org.company_id}, {"newOwnerId", people[t]}, {"operator", "S"}};
                    // All calls share one TestApp, so concurrent commands reach the same database.
                    EXPECT_TRUE(app.call("transfer_ownership", args).ok);
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    // Builds one text such as "NULL>Ada Ada>P3 P3>R1", one old>new link per TRANSFER row in id
    // order. coalesce marks a NULL old value, and the names hold neither spaces nor '>', so
    // splitting below is unambiguous.
    std::string chain = app.sql_value(
        "SELECT group_concat(coalesce(old_value, 'NULL') || '>' || new_value, ' ') FROM "
        "(SELECT old_value, new_value FROM history WHERE action = 'TRANSFER' ORDER BY id)");
    std::vector<std::pair<std::string, std::string>> links;
    // Cuts the text at each space, then splits each link at its '>' into the old and the new
    // value.
    for (size_t start = 0; start < chain.size();) {
        size_t end = chain.find(' ', start);
        if (end == std::string::npos) end = chain.size();
        std::string link = chain.substr(start, end - start);
        size_t arrow = link.find('>');
        links.emplace_back(link.substr(0, arrow), link.substr(arrow + 1));
        start = end + 1;
    }
    // 1 + 6 * 4 = 25 rows: the set-up row plus four changes from each of the six threads.
    ASSERT_EQ(links.size(), 1 + people.size() * 4);
    // The chain starts at the set-up row, which has no previous owner.
    EXPECT_EQ(links[0], std::make_pair(std::string("NULL"), std::string("Ada")));
    // Each old value must equal the new value of the row before it. A change that slipped between
    // another call's read and its row would break the link.
    for (size_t i = 1; i < links.size(); ++i) EXPECT_EQ(links[i].first, links[i - 1].second) << "row " << i;
    // The last link's new owner must be the owner stored now.
    EXPECT_EQ(app.sql_value("SELECT p.name FROM companies c JOIN persons p ON p.id = c.owner_id"), links.back().second);
}

// Wraps the recovery arguments under the "req" key that recover_ownership reads.
json recovery(int64_t company_id, const std::string& key, const std::string& name) {
    return {{"req", {{"company_id", company_id}, {"recovery_key", key}, {"new_owner_name", name}}}};
}

// Another process holding the database: the recovery fails under the step
// that needed the lock, never under the wrong-key text, and writes nothing;
// once the lock is gone the same key works.
TEST(RecoverOwnership, ABusyDatabaseIsNotAWrongKey) {
    // The short busy timeout keeps each locked attempt from waiting long before it fails.
    TestApp app(true, short_busy_timeout());
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    const long long persons = app.count("persons");
    // Both lock modes must produce the same failure.
    for (const char* begin : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(begin);
        {
            // The lock is taken through a separate connection to the same database file, and it is
            // released when this block ends.
            ForeignLock lock(app.state().db_path, begin);
            ASSERT_TRUE(lock.held());
            std::string err = app.error("recover_ownership", recovery(org.company_id, org.recovery_key, "Rex"));
            // rfind with position 0 is a starts-with test: the failure must be reported under the
            // person-creation step.
            EXPECT_EQ(err.rfind("Failed to create new owner: ", 0), 0u) << err;
            EXPECT_NE(err.find("database is locked"), std::string::npos) << err;
        }
        // Checked after the lock is gone, so no person was added during the locked attempt.
        EXPECT_EQ(app.count("persons"), persons);
    }
    // With the lock released, the same key and name succeed.
    EXPECT_TRUE(app.call("recover_ownership", recovery(org.company_id, org.recovery_key, "Rex")).ok);
}

TEST(RecoverOwnership, InstallsANewOwnerAndKeepsTheKey) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    json reply = app.ok("recover_ownership", recovery(org.company_id, org.recovery_key, "Rex"));
    ASSERT_TRUE(reply.is_number_integer());
    int64_t rex = reply.get<int64_t>();
    EXPECT_NE(rex, org.owner_id);
    EXPECT_EQ(owner_of(app, org.company_id), std::to_string(rex));
    // quote() shows that department, phone and email are stored as empty text, not NULL. The role
    // is Owner and the person joins the recovered organisation.
    EXPECT_EQ(app.sql_value("SELECT name || '|' || role || '|' || quote(department) || '|' || quote(phone) || '|' || "
                            "quote(email) || '|' || company_id FROM persons WHERE id = " +
                            std::to_string(rex)),
              "Rex|Owner|''|''|''|" + std::to_string(org.company_id));
    // The recovery key is unchanged, so it can be used again.
    EXPECT_EQ(app.ok("get_company", {{"id", org.company_id}})["recovery_key"], org.recovery_key);

    // The same key works again; the second row names the first recovered owner.
    json details = recovery(org.company_id, org.recovery_key, "Sue");
    // new_owner_title is stored in the department column.
    details["req"]["new_owner_title"] = "COO";
    // A null phone is stored as '' as well, the same as an omitted one.
    details["req"]["new_owner_phone"] = nullptr;
    int64_t sue = app.ok("recover_ownership", details).get<int64_t>();
    EXPECT_EQ(app.sql_value("SELECT department || '|' || quote(phone) FROM persons WHERE id = " + std::to_string(sue)),
              "COO|''");
    std::string id = std::to_string(org.company_id);
    auto lines = history_lines(app);
    // Three set-up rows plus one row per recovery. The operator is always System, and the reason
    // differs from the transfer reason.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "company|" + id + "|TRANSFER|ownership|Ada|Rex|System|使用恢复码恢复所有权");
    EXPECT_EQ(lines[4], "company|" + id + "|TRANSFER|ownership|Rex|Sue|System|使用恢复码恢复所有权");
}

TEST(RecoverOwnership, PreviousOwnerIsLookedUpByIdAloneOrEmpty) {
    TestApp app;
    Organisation acme = set_up_organisation(app, "Acme", "Ada");
    Organisation bolt = set_up_organisation(app, "Bolt", "Bob");
    // An owner of another organisation still counts (looked up by id alone) ...
    app.sql("UPDATE companies SET owner_id = " + std::to_string(bolt.owner_id) +
            " WHERE id = " + std::to_string(acme.company_id) + ";");
    // Unlike a transfer, the recovery finds the previous owner by id alone, so Bob is named even
    // though he belongs to Bolt.
    app.ok("recover_ownership", recovery(acme.company_id, acme.recovery_key, "Rex"));
    // ... while an owner id that names nobody gives the empty text.
    app.sql("UPDATE companies SET owner_id = 999 WHERE id = " + std::to_string(acme.company_id) + ";");
    app.ok("recover_ownership", recovery(acme.company_id, acme.recovery_key, "Sue"));
    auto lines = history_lines(app);
    // Six set-up rows from the two organisations plus the two recoveries.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6],
              "company|" + std::to_string(acme.company_id) + "|TRANSFER|ownership|Bob|Rex|System|使用恢复码恢复所有权");
    EXPECT_EQ(lines[7],
              "company|" + std::to_string(acme.company_id) + "|TRANSFER|ownership||Sue|System|使用恢复码恢复所有权");
}

TEST(RecoverOwnership, WrongKeyOrOrganisationFailsAndWritesNothing) {
    TestApp app;
    Organisation acme = set_up_organisation(app, "Acme", "Ada");
    Organisation bolt = set_up_organisation(app, "Bolt", "Bob");
    // A company without a key, so even an empty key must not match it.
    int64_t keyless = app.ok("add_company", {{"company", {{"name", "Keyless"}}}}).get<int64_t>();
    std::string lower = acme.recovery_key;
    // The key is compared exactly, so a lower-cased copy, a padded copy and one without '-' must
    // all fail.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string undashed = acme.recovery_key;
    std::erase(undashed, '-');
    struct Case {
        const char* what;
        int64_t company_id;
        std::string key;
    } cases[] = {
        {"lower case", acme.company_id, lower},
        {"spaces around", acme.company_id, " " + acme.recovery_key + " "},
        {"without separators", acme.company_id, undashed},
        {"another organisation's key", acme.company_id, bolt.recovery_key},
        {"another organisation's id", bolt.company_id, acme.recovery_key},
        {"no such organisation", 999, acme.recovery_key},
        {"organisation without a key", keyless, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every kind of mismatch gives the same text with kNoRows, so a wrong key cannot be told
        // apart from a missing organisation.
        EXPECT_EQ(app.error("recover_ownership", recovery(c.company_id, c.key, "Mallory")),
                  std::string("恢复码无效或组织不存在: ") + kNoRows);
    }
    // Only the two set-up owners exist, history still holds the six set-up rows, and Acme keeps
    // its owner.
    EXPECT_EQ(app.count("persons"), 2);
    EXPECT_EQ(app.count("history"), 6);
    EXPECT_EQ(owner_of(app, acme.company_id), std::to_string(acme.owner_id));
}

// A failure after the key check leaves no new person behind, and the same
// recovery then succeeds.
TEST(RecoverOwnership, FailureInTheMiddleLeavesNothingAndRetryWorks) {
    // One trigger fails the new person's insert, and the other fails the later owner update.
    struct Case {
        const char* trigger;
        const char* expected_prefix;
    } cases[] = {
        {"CREATE TRIGGER fault BEFORE INSERT ON persons BEGIN SELECT RAISE(ABORT, 'broken'); END;",
         "Failed to create new owner: "},
        {"CREATE TRIGGER fault BEFORE UPDATE ON companies BEGIN SELECT RAISE(ABORT, 'broken'); END;",
         "Failed to update owner: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_prefix);
        // A fresh app for each case, so the triggers and rows of one case do not reach the next.
        TestApp app;
        Organisation org = set_up_organisation(app, "Acme", "Ada");
        app.sql(c.trigger);
        EXPECT_EQ(app.error("recover_ownership", recovery(org.company_id, org.recovery_key, "Rex")),
                  std::string(c.expected_prefix) + "error returned from database: (code: 1811) broken");
        // Still one person in the update case too, so the inserted owner is undone when the update
        // after it fails.
        EXPECT_EQ(app.count("persons"), 1);
        EXPECT_EQ(app.count("history"), 3);
        EXPECT_EQ(owner_of(app, org.company_id), std::to_string(org.owner_id));

        // Removing the trigger lets the identical recovery succeed, with the same key and name.
        app.sql("DROP TRIGGER fault;");
        int64_t rex = app.ok("recover_ownership", recovery(org.company_id, org.recovery_key, "Rex")).get<int64_t>();
        EXPECT_EQ(owner_of(app, org.company_id), std::to_string(rex));
        EXPECT_EQ(app.count("persons"), 2);
        // One new person and one audit row, so the earlier failure left nothing that doubles them.
        EXPECT_EQ(app.count("history"), 4);
    }
}

TEST(RecoverOwnership, FailingAuditRowDoesNotStopTheRecovery) {
    TestApp app;
    Organisation org = set_up_organisation(app, "Acme", "Ada");
    // The trigger aborts every insert into history, so only the audit row can fail.
    app.sql("CREATE TRIGGER audit_fault BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'no audit'); END;");
    int64_t rex = app.ok("recover_ownership", recovery(org.company_id, org.recovery_key, "Rex")).get<int64_t>();
    EXPECT_EQ(owner_of(app, org.company_id), std::to_string(rex));
    // The owner changed but no audit row was added, so the failed audit insert is not reported as
    // an error.
    EXPECT_EQ(app.count("history"), 3);
}

}  // namespace
}  // namespace orvane::testing
