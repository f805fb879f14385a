// Matching command names and the one-reply rule.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/dispatcher.h"
#include "main/commands.h"
#include "support/test_app.h"

using namespace orvane;
namespace ot = orvane::testing;

// Exact matching only: a different case, trailing space or newline, a prefix, a longer name and
// the empty name are all refused with the same message.
TEST(Dispatcher, RefusesNamesThatAreNotExactly) {
    ot::TestApp app;
    for (std::string name : {"Init_db", "init_db ", "", "get_Events", "init", "delete_entity_relationshipx",
                             "plugin:window|close", "get_events\n"}) {
        Reply r = app.call(name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.body, "Command " + name + " not found");
    }
    // The exact spelling still succeeds, so the refusals above are about the name alone.
    EXPECT_TRUE(app.call("init_db").ok);
}

// Adding or removing a command changes this count.
TEST(Dispatcher, RegistersTheFortyFiveCommands) {
    CommandRegistry registry;
    register_all_commands(registry);
    EXPECT_EQ(registry.size(), 45u);
}

TEST(Dispatcher, ACommandThatThrowsStillRepliesOnce) {
    ot::TempDir dir;
    // A bare state over a fresh pool, without the app's set-up, so only the handlers registered
    // here exist.
    auto state = std::make_shared<AppState>(AppState{"", "", Pool::open((dir.path() / "x.db").string())});
    CommandRegistry registry;
    registry.add("throws_logic", [](const AppState&, const Args&) -> std::string { throw std::logic_error("boom"); });
    // Throwing a value that is not a std::exception still ends in a failed reply, not a crash.
    registry.add("throws_int", [](const AppState&, const Args&) -> std::string { throw 42; });
    registry.add("fails", [](const AppState&, const Args& a) -> std::string { return std::to_string(a.integer("n")); });
    Dispatcher d(state, registry, 2);

    EXPECT_EQ(d.call("throws_logic").body, "Command throws_logic failed: boom");
    EXPECT_FALSE(d.call("throws_int").ok);
    // A string is not converted to an integer; the argument error names the key, the command and
    // the expected type.
    EXPECT_EQ(d.call("fails", "{\"n\":\"1\"}").body,
              "invalid args `n` for command `fails`: invalid type: string \"1\", expected i64");
    EXPECT_EQ(d.call("fails", "not json").ok, false);

    std::atomic<int> replies = 0;
    std::promise<void> done;
    ASSERT_TRUE(d.dispatch("throws_logic", "{}", [&](Reply) {
        // done is set only on the first reply, so a second reply would raise the count without
        // calling set_value twice.
        if (++replies == 1) done.set_value();
    }));
    done.get_future().wait();
    EXPECT_EQ(replies.load(), 1);
}

TEST(Dispatcher, CallsOverlap) {
    ot::TempDir dir;
    auto state = std::make_shared<AppState>(AppState{"", "", Pool::open((dir.path() / "x.db").string())});
    CommandRegistry registry;
    std::promise<void> release;
    auto gate = release.get_future().share();
    registry.add("wait", [gate](const AppState&, const Args&) {
        gate.wait();
        return std::string("1");
    });
    registry.add("quick", [](const AppState&, const Args&) { return std::string("2"); });
    Dispatcher d(state, registry, 2);

    std::promise<Reply> slow;
    // The first call blocks on the gate until after quick has answered, so it would hang if calls
    // ran one at a time.
    ASSERT_TRUE(d.dispatch("wait", "{}", [&](Reply r) { slow.set_value(r); }));
    EXPECT_EQ(d.call("quick").body, "2");  // not held up by the waiting call
    release.set_value();
    EXPECT_EQ(slow.get_future().get().body, "1");
}
