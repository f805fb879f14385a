// get_persons, add_person, update_person.
#include <gtest/gtest.h>

#include "organisation_fixtures.h"

namespace orvane::testing {
namespace {

using nlohmann::json;

// Sends the given JSON as the person and returns the id from the reply.
int64_t add_person(TestApp& app, const json& person) {
    return app.ok("add_person", {{"person", person}}).get<int64_t>();
}

// Returns one person as text. quote() writes NULL, '' and text differently, so those three cases
// can be told apart; the name is left unquoted.
std::string stored_person(TestApp& app, int64_t id) {
    return app.sql_value(
        "SELECT name || '|' || quote(role) || '|' || quote(department) || '|' || quote(phone) || '|' || quote(email) "
        "|| '|' || quote(company_id) FROM persons WHERE id = " +
        std::to_string(id));
}

TEST(GetPersons, SelectsByOrganisationOrListsEverybodyByName) {
    TestApp app;
    int64_t acme = app.ok("add_company", {{"company", {{"name", "Acme"}}}}).get<int64_t>();
    int64_t empty = app.ok("add_company", {{"company", {{"name", "Empty"}}}}).get<int64_t>();
    // Alice and 张三 belong to Acme and bob to no organisation, so the lists show both the filter
    // and the ordering by name.
    add_person(app, {{"name", "张三"}, {"company_id", acme}});
    add_person(app, {{"name", "bob"}});
    add_person(app, {{"name", "Alice"}, {"company_id", acme}});

    struct Case {
        json args;
        std::vector<std::string> names;
    } cases[] = {
        {json::object(), {"Alice", "bob", "张三"}},
        {{{"companyId", nullptr}}, {"Alice", "bob", "张三"}},
        {{{"company_id", acme}}, {"Alice", "bob", "张三"}},  // not a key the command reads
        {{{"companyId", acme}}, {"Alice", "张三"}},
        {{{"companyId", empty}}, {}},
        {{{"companyId", 999}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(column_of(app.ok("get_persons", c.args), "name"), c.names);
    }
    Reply r = app.call("get_persons", {{"companyId", empty}});
    // An empty result is sent as the text [].
    EXPECT_EQ(r.body, "[]");
}

TEST(AddPerson, StoresTheRecordAndRepliesTheNewId) {
    TestApp app;
    int64_t acme = app.ok("add_company", {{"company", {{"name", "Acme"}}}}).get<int64_t>();
    // The id and title in the input are ignored, and the id comes from the database.
    int64_t only_name = add_person(app, {{"name", "Ann"}, {"id", 5}, {"title", "ignored"}});
    int64_t same_name = add_person(app, {{"name", "Ann"}});
    int64_t empty_name = add_person(app, {{"name", ""}});
    int64_t full = add_person(app, {{"name", "Bo"},
                                    {"role", "Owner"},
                                    {"department", " HR "},
                                    {"phone", ""},
                                    {"email", "not an address"},
                                    {"company_id", acme}});
    // Ids are handed out 1 to 4 in insert order, and a repeated or empty name is accepted.
    EXPECT_EQ((std::vector<int64_t>{only_name, same_name, empty_name, full}), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(stored_person(app, only_name), "Ann|NULL|NULL|NULL|NULL|NULL");
    EXPECT_EQ(stored_person(app, empty_name), "|NULL|NULL|NULL|NULL|NULL");
    // Text is stored as sent: the spaces around HR stay, the empty phone stays '', and the email
    // is not checked.
    EXPECT_EQ(stored_person(app, full), "Bo|'Owner'|' HR '|''|'not an address'|" + std::to_string(acme));

    Reply r = app.call("get_persons", {{"companyId", acme}});
    EXPECT_EQ(
        r.body,
        R"([{"id":4,"name":"Bo","role":"Owner","department":" HR ","phone":"","email":"not an address","company_id":1}])");
    // Adding people writes no history.
    EXPECT_EQ(app.count("history"), 0);
}

TEST(AddPerson, UnknownOrganisationIsRefused) {
    TestApp app;
    EXPECT_EQ(app.error("add_person", {{"person", {{"name", "Ann"}, {"company_id", 42}}}}),
              "Failed to add person: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    EXPECT_EQ(app.count("persons"), 0);
}

TEST(UpdatePerson, ReplacesTheStoredPersonWhole) {
    TestApp app;
    int64_t acme = app.ok("add_company", {{"company", {{"name", "Acme"}}}}).get<int64_t>();
    int64_t id = add_person(
        app,
        {{"name", "Ann"}, {"role", "r"}, {"department", "d"}, {"phone", "1"}, {"email", "e"}, {"company_id", acme}});
    struct Case {
        json person;
        std::string stored;
    } cases[] = {
        // Fields left out become NULL, the organisation included.
        {{{"id", id}, {"name", "Ann"}, {"role", "r"}}, "Ann|'r'|NULL|NULL|NULL|NULL"},
        // The empty text is a value of its own.
        {{{"id", id}, {"name", "Ann"}, {"phone", ""}, {"company_id", acme}},
         "Ann|NULL|NULL|''|NULL|" + std::to_string(acme)},
        {{{"id", id}, {"name", "Anna"}, {"role", nullptr}, {"email", "x@y"}, {"company_id", nullptr}},
         "Anna|NULL|NULL|NULL|'x@y'|NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.person.dump());
        // Each case starts from the state the case before it left.
        EXPECT_EQ(app.ok("update_person", {{"person", c.person}}), json(nullptr));
        EXPECT_EQ(stored_person(app, id), c.stored);
    }
    // Updating people writes no history either.
    EXPECT_EQ(app.count("history"), 0);
}

TEST(UpdatePerson, FailuresChangeNothing) {
    TestApp app;
    int64_t id = add_person(app, {{"name", "Ann"}, {"phone", "1"}});
    struct Case {
        json person;
        // An empty text means the call is expected to succeed.
        std::string error;  // empty: the call succeeds
    } cases[] = {
        {{{"name", "Bob"}}, "invalid args `person` for command `update_person`: missing field `id`"},
        {{{"name", "Bob"}, {"id", nullptr}}, "invalid args `person` for command `update_person`: missing field `id`"},
        {{{"id", id}, {"name", "Bob"}, {"company_id", 42}},
         "Failed to update person: error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        {{{"id", 999}, {"name", "Ghost"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.person.dump());
        if (c.error.empty())
            EXPECT_EQ(app.ok("update_person", {{"person", c.person}}), json(nullptr));
        else
            EXPECT_EQ(app.error("update_person", {{"person", c.person}}), c.error);
        // After every case the one stored person is exactly as first added.
        EXPECT_EQ(stored_person(app, id), "Ann|NULL|NULL|'1'|NULL|NULL");
        EXPECT_EQ(app.count("persons"), 1);
    }
}

}  // namespace
}  // namespace orvane::testing
