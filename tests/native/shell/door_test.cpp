#include "shell/door.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "shell/page_files.h"

namespace orvane::shell {
namespace {

class DoorTest : public ::testing::Test {
protected:
    testing::CoreFixture core;
    DoorPlatform platform{nullptr};
    Bridge bridge{core.dispatcher(), Capability::compiled(), platform};
    std::string key = make_bridge_key();
    Door door{bridge, platform, embedded_page(), key};
    std::thread server;
    int port = 0;

    void SetUp() override {
        port = door.bind(0);
        server = std::thread([this] { door.run(); });
    }
    void TearDown() override {
        door.stop();
        server.join();
    }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        return c;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    httplib::Result post(const std::string& path, const std::string& body, const httplib::Headers& headers) {
        return client().Post(path.c_str(), headers, body, "application/json");
    }
    httplib::Result invoke(const std::string& name, const std::string& body = "{}") {
        return post("/ipc/" + name, body, {{"X-Orvane-Key", key}});
    }
};

TEST_F(DoorTest, AddressCarriesTheKeyInTheFragment) {
    EXPECT_EQ(door.address(), "http://127.0.0.1:" + std::to_string(port) + "/#key=" + key);
}

TEST_F(DoorTest, NoSecondListenerSharesThePort) {
    DoorPlatform other_platform{nullptr};
    Door other{bridge, other_platform, embedded_page(), make_bridge_key()};
    EXPECT_THROW(other.bind(port), std::runtime_error);
}

TEST_F(DoorTest, RefusesForeignCallersBeforeAnythingRuns) {
    const std::string own = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* name;
        httplib::Headers headers;
    };
    const std::vector<Case> cases = {
        {"no key", {}},
        {"wrong key", {{"X-Orvane-Key", make_bridge_key()}}},
        {"key of another length", {{"X-Orvane-Key", key.substr(0, 32)}}},
        {"key in the wrong header", {{"Authorization", key}}},
        {"foreign host", {{"X-Orvane-Key", key}, {"Host", "evil.example:" + std::to_string(port)}}},
        {"host without port", {{"X-Orvane-Key", key}, {"Host", "127.0.0.1"}}},
        {"host with another port", {{"X-Orvane-Key", key}, {"Host", "127.0.0.1:" + std::to_string(port + 1)}}},
        {"foreign origin", {{"X-Orvane-Key", key}, {"Origin", "http://evil.example"}}},
        {"origin of another port", {{"X-Orvane-Key", key}, {"Origin", "http://127.0.0.1:" + std::to_string(port + 1)}}},
        {"https origin", {{"X-Orvane-Key", key}, {"Origin", "https://127.0.0.1:" + std::to_string(port)}}},
        {"null origin", {{"X-Orvane-Key", key}, {"Origin", "null"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = post("/ipc/init_db", "{}", c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_EQ(res->body.find(key), std::string::npos);
    }
    // init_db never ran: the database has no tables.
    auto tables = core.dispatcher().call("get_companies");
    EXPECT_FALSE(tables.ok);
    // The dialog route is guarded by the same key.
    auto res = post("/test/dialog-open", R"("/tmp/x.db")", {});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    // Page files with a foreign Host are refused too (no DNS rebinding).
    auto page = client().Get("/", {{"Host", "evil.example:" + std::to_string(port)}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 403);
}

TEST_F(DoorTest, CommandsRoundTrip) {
    const std::string own_origin = "http://localhost:" + std::to_string(port);
    struct Case {
        const char* name;
        const char* body;
        httplib::Headers extra;
        int status;
        const char* reply;
    };
    const std::vector<Case> cases = {
        {"init_db", "{}", {}, 200, "null"},
        {"init_db",
         "{}",
         {{"Origin", own_origin.c_str()}, {"Host", ("localhost:" + std::to_string(port)).c_str()}},
         200,
         "null"},
        {"get_companies", "{}", {}, 200, "[]"},
        {"no_such_command", "{}", {}, 400, R"("Command no_such_command not found")"},
        {"plugin%3Awindow%7Cis_maximized", "{}", {}, 200, "false"},
        {"plugin%3Awindow%7Cminimize", "{}", {}, 200, "null"},
        {"plugin%3Awindow%7Cclose", "{}", {}, 200, "null"},
        {"plugin%3Awindow%7Cinternal_toggle_maximize", "{}", {}, 200, "null"},
        {"plugin%3Awindow%7Cset_title", "{}", {}, 400, R"("Command set_title not found")"},
        {"plugin%3Ashell%7Cexecute",
         R"({"program":"touch","args":["/tmp/orvane-door-ran"]})",
         {},
         400,
         R"("Command execute not found")"},
        {"plugin%3Afs%7Cwrite_file", "{}", {}, 400, R"("Command write_file not found")"},
        {"plugin%3Adialog%7Cmessage", R"({"message":"hi"})", {}, 400, R"("Command message not found")"},
        {"plugin%3Aupdater%7Ccheck", "{}", {}, 400, R"("Command check not found")"},  // no updater here
        {"plugin%3Aprocess%7Crestart", "{}", {}, 400, R"("Command plugin:process|restart not allowed by ACL")"},
        {"plugin%3Awindow%7Cstart_dragging",
         "{}",
         {},
         400,
         R"("Command plugin:window|start_dragging not allowed by ACL")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers = c.extra;
        headers.emplace("X-Orvane-Key", key);
        headers.emplace("Accept-Encoding", "br, gzip");
        auto res = post(std::string("/ipc/") + c.name, c.body, headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.reply);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        // Replies are never compressed: on loopback that only costs time.
        EXPECT_FALSE(res->has_header("Content-Encoding"));
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/orvane-door-ran"));
}

TEST_F(DoorTest, ACommandFailureIsA400WithItsText) {
    ASSERT_EQ(invoke("init_db")->status, 200);
    // A missing argument fails before any database work, with the core's text.
    auto res = invoke("delete_company", "{}");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    auto text = nlohmann::json::parse(res->body);
    ASSERT_TRUE(text.is_string());
    EXPECT_EQ(text.get<std::string>(), core.dispatcher().call("delete_company", "{}").body);
}

TEST_F(DoorTest, ServesThePageWithItsFallbacksAndTypes) {
    struct Case {
        const char* path;
        const char* served;
        const char* type;
    };
    for (const Case& c : std::vector<Case>{{"/", "/index.html", "text/html; charset=utf-8"},
                                           {"/events", "/index.html", "text/html; charset=utf-8"},
                                           {"/docs", "/docs.html", "text/html; charset=utf-8"},
                                           {"/assets/app.js", "/assets/app.js", "text/javascript; charset=utf-8"},
                                           {"/assets/style.css", "/assets/style.css", "text/css; charset=utf-8"},
                                           {"/assets/empty.wasm", "/assets/empty.wasm", "application/wasm"}}) {
        SCOPED_TRACE(c.path);
        auto res = client().Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(res->body, decode_page_file(*embedded_page().find(c.served)));
        EXPECT_EQ(res->body.find(key), std::string::npos);
    }
}

TEST_F(DoorTest, DialogOpenAnswersThePathATestSetOnce) {
    auto open = [&] { return invoke("plugin%3Adialog%7Copen", R"({"filters":[{"name":"db","extensions":["db"]}]})"); };
    EXPECT_EQ(open()->body, "null");
    auto set = post("/test/dialog-open", R"("/data/备份.db")", {{"X-Orvane-Key", key}});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(nlohmann::json::parse(open()->body), "/data/备份.db");
    EXPECT_EQ(open()->body, "null");  // used up
    ASSERT_EQ(post("/test/dialog-open", "\"/a.db\"", {{"X-Orvane-Key", key}})->status, 200);
    ASSERT_EQ(post("/test/dialog-open", "null", {{"X-Orvane-Key", key}})->status, 200);  // cleared again
    EXPECT_EQ(open()->body, "null");
    EXPECT_EQ(post("/test/dialog-open", "42", {{"X-Orvane-Key", key}})->status, 400);
}

TEST_F(DoorTest, CallsOverlap) {
    ASSERT_EQ(invoke("init_db")->status, 200);
    std::vector<std::thread> callers;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            for (int j = 0; j < 5; ++j) {
                auto res = invoke("get_companies");
                if (res && res->status == 200 && res->body == "[]") ++ok;
            }
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(ok.load(), 40);
}

}  // namespace
}  // namespace orvane::shell
