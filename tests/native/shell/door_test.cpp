#include "shell/door.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "shell/page_files.h"

namespace orvane::shell {
namespace {

// A plain TCP connection to the door, for requests httplib's client does not
// send (a head without its body, a head sent line by line).
class RawConnection {
public:
    // `receive_buffer` bytes, when given, bound what the connection takes in
    // before its reader reads.
    explicit RawConnection(int port, int receive_buffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What the door sends until it closes the connection (`closed` true) or
    // nothing more comes for `quiet`.
    std::string receive(std::chrono::milliseconds quiet, bool& closed) {
        std::string got;
        closed = false;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(quiet.count())) <= 0) return got;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed = true;
                return got;
            }
            got.append(buf, size_t(n));
        }
    }

    // Whether the door has closed the connection, looked at without waiting
    // and without taking anything it sent.
    bool closed_by_door() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
    // One whole reply (its head, then as many bytes of body as its
    // Content-Length states), or what came before the door closed the
    // connection or `limit` passed. What came after the reply is kept for
    // the next call.
    std::string receive_reply(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string got = std::move(after_reply_);
        after_reply_.clear();
        for (;;) {
            const size_t head_end = got.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                size_t length = 0;
                const size_t at = got.find("\r\nContent-Length: ");
                if (at != std::string::npos && at < head_end) length = std::stoul(got.substr(at + 18));
                if (got.size() >= head_end + 4 + length) {
                    after_reply_ = got.substr(head_end + 4 + length);
                    got.resize(head_end + 4 + length);
                    return got;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return got;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return got;
            got.append(buf, size_t(n));
        }
    }

private:
    int fd_;
    bool connected_ = false;
    std::string after_reply_;
};

// A door with limits of its own (beside the fixture's), served until destroyed.
class DoorWithLimits {
public:
    DoorWithLimits(Bridge& bridge, const std::string& key, const DoorLimits& limits)
        : door_(bridge, platform_, embedded_page(), key, limits),
          port_(door_.bind(0)),
          serving_([this] { door_.run(); }) {}
    ~DoorWithLimits() {
        door_.stop();
        serving_.join();
    }
    int port() const { return port_; }

private:
    DoorPlatform platform_{nullptr};
    Door door_;
    int port_;
    std::thread serving_;
};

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
        {"", "{}", {}, 400, R"("Command  not found")"},  // as the window answers an empty name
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

// Refusals are decided on the request head: the door answers and closes the
// connection without waiting for (or reading) the declared body.
TEST_F(DoorTest, RefusesOnTheHeadWithoutReadingTheBody) {
    const std::string own = "Host: " + host() + "\r\n";
    const std::string keyed = own + "X-Orvane-Key: " + key + "\r\n";
    const std::string gib = "Content-Length: 1073741824\r\n";
    const std::string twice = "Content-Length: 2\r\nContent-Length: 2\r\n";
    const char* framing = "The request declares the length of its body more than once";
    struct Case {
        const char* name;
        std::string head;
        const char* status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"keyless, 1 GiB declared", "POST /ipc/init_db HTTP/1.1\r\n" + own + gib, "403", "Forbidden"},
        {"wrong key, 1 GiB declared",
         "POST /ipc/init_db HTTP/1.1\r\n" + own + "X-Orvane-Key: " + make_bridge_key() + "\r\n" + gib, "403",
         "Forbidden"},
        {"keyless dialog route", "POST /test/dialog-open HTTP/1.1\r\n" + own + gib, "403", "Forbidden"},
        {"keyless, body announced with Expect",
         "POST /ipc/init_db HTTP/1.1\r\n" + own + gib + "Expect: 100-continue\r\n", "403", "Forbidden"},
        {"foreign host", "POST /ipc/init_db HTTP/1.1\r\nHost: evil.example\r\nX-Orvane-Key: " + key + "\r\n" + gib,
         "403", "Forbidden"},
        {"keyed, larger than the limit", "POST /ipc/init_db HTTP/1.1\r\n" + keyed + gib, "413",
         "The request body is larger than the 67108864 bytes the door accepts"},
        {"keyed, length beyond any number",
         "POST /ipc/init_db HTTP/1.1\r\n" + keyed + "Content-Length: 99999999999999999999999\r\n", "413",
         "The request body is larger than the 67108864 bytes the door accepts"},
        {"keyed, announced and too large", "POST /ipc/init_db HTTP/1.1\r\n" + keyed + gib + "Expect: 100-continue\r\n",
         "413", "The request body is larger than the 67108864 bytes the door accepts"},
        {"keyed, length not declared", "POST /ipc/init_db HTTP/1.1\r\n" + keyed + "Transfer-Encoding: chunked\r\n",
         "411", "The request body must declare its length"},
        {"keyed, length declared twice", "POST /ipc/init_db HTTP/1.1\r\n" + keyed + twice, "400", framing},
        {"keyed, length declared twice, announced",
         "POST /ipc/init_db HTTP/1.1\r\n" + keyed + twice + "Expect: 100-continue\r\n", "400", framing},
        {"keyed, length and chunked",
         "POST /ipc/init_db HTTP/1.1\r\n" + keyed + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", "400",
         framing},
        {"keyed, chunked twice",
         "POST /ipc/init_db HTTP/1.1\r\n" + keyed + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n",
         "400", framing},
        {"page request, length declared twice",
         "GET / HTTP/1.1\r\n" + own + "Content-Length: 0\r\nContent-Length: 5\r\n", "400", framing},
        {"keyed, but not a bridge path", "POST /index.html HTTP/1.1\r\n" + keyed + gib, "404", "Not found"},
        {"keyed, but another method", "PUT /ipc/init_db HTTP/1.1\r\n" + keyed + gib, "405", "Method not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(port);
        ASSERT_TRUE(conn.connected());
        ASSERT_TRUE(conn.send(c.head + "\r\n"));
        bool closed = false;
        std::string reply = conn.receive(std::chrono::seconds(30), closed);
        EXPECT_TRUE(closed) << "the door kept the connection open for the body";
        EXPECT_EQ(reply.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << reply;
        EXPECT_NE(reply.find(std::string("\r\n\r\n") + c.text), std::string::npos) << reply;
        EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << reply;
    }
    // init_db never ran: the database has no tables.
    EXPECT_FALSE(core.dispatcher().call("get_companies").ok);
    // The door still answers its page.
    EXPECT_EQ(invoke("init_db")->status, 200);
}

// A client that sends its request head one line at a time cannot hold a
// worker past the arrival limit; the door stays available.
TEST_F(DoorTest, ASlowRequestIsCutOffAtTheArrivalLimit) {
    DoorLimits quick;
    quick.arrival = std::chrono::milliseconds(1000);
    DoorWithLimits limited(bridge, key, quick);
    const int limited_port = limited.port();

    RawConnection conn(limited_port);
    ASSERT_TRUE(conn.connected());
    std::atomic<bool> sender_finished = false;
    std::atomic<bool> stop_sending = false;
    std::thread sender([&] {
        conn.send("POST /ipc/init_db HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(limited_port) +
                  "\r\nX-Orvane-Key: " + key + "\r\n");
        // Each line well within the read timeout; all of them far past the limit.
        for (int i = 0; i < 40 && !stop_sending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!conn.send("X-Line-" + std::to_string(i) + ": x\r\n")) break;
        }
        sender_finished = true;
    });
    bool closed = false;
    std::string reply = conn.receive(std::chrono::seconds(30), closed);
    const bool cut_off_while_sending = !sender_finished;
    stop_sending = true;
    sender.join();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(cut_off_while_sending) << "the door read the whole slow head";
    EXPECT_EQ(reply.find("200"), std::string::npos) << reply;

    httplib::Client c("127.0.0.1", limited_port);
    auto res = c.Post("/ipc/init_db", {{"X-Orvane-Key", key}}, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// A head is bounded in bytes and in header lines before any of it is parsed
// or stored, so a flood of header lines costs the door nothing.
TEST_F(DoorTest, RefusesHeadsBeyondItsBounds) {
    auto lines = [](int count, size_t length) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "X-Line-" + std::to_string(i) + ": " + std::string(length, 'x') + "\r\n";
        return text;
    };
    const std::string start = "GET / HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n";
    const std::string too_large =
        "The request head is larger than the 65536 bytes or 100 header lines the door accepts";
    struct Case {
        const char* name;
        std::string head;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"100 header lines", start + lines(98, 1), "200"},
        {"101 header lines", start + lines(99, 1), "431"},
        {"100,000 header lines", start + lines(100'000, 1), "431"},
        {"a head of 60 KiB", start + lines(15, 4000), "200"},
        {"a head of 80 KiB", start + lines(20, 4000), "431"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(port);
        ASSERT_TRUE(conn.connected());
        conn.send(c.head + "\r\n");  // the door may close before it took all of it
        bool closed = false;
        std::string reply = conn.receive(std::chrono::seconds(30), closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(reply.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << reply.substr(0, 200);
        if (c.status == std::string("431")) {
            EXPECT_NE(reply.find("\r\n\r\n" + too_large), std::string::npos) << reply;
        }
    }
    EXPECT_EQ(invoke("init_db")->status, 200);
}

// Connections that send nothing, one byte, or a head that never ends wait
// without holding a worker: a keyed request is answered while hundreds of
// them are open, even with time-outs far longer than the request takes.
TEST_F(DoorTest, AnswersWhileManyConnectionsWaitForTheirHeads) {
    DoorLimits patient;
    patient.arrival = patient.read_timeout = patient.keep_alive = std::chrono::seconds(60);
    DoorWithLimits limited(bridge, key, patient);
    const std::string head_start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(limited.port()) + "\r\n";
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (const std::string& sent : {std::string(), std::string("G"), head_start}) {
        for (int i = 0; i < 100; ++i) {
            waiting.push_back(std::make_unique<RawConnection>(limited.port()));
            ASSERT_TRUE(waiting.back()->connected());
            if (!sent.empty()) {
                ASSERT_TRUE(waiting.back()->send(sent));
            }
        }
    }
    httplib::Client c("127.0.0.1", limited.port());
    c.set_read_timeout(30, 0);
    auto res = c.Post("/ipc/init_db", {{"X-Orvane-Key", key}}, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // They are all still open, and the door still reads them: the heads
    // that were begun can be finished.
    for (size_t i = 200; i < waiting.size(); i += 25) {
        ASSERT_TRUE(waiting[i]->send("Connection: close\r\n\r\n"));
        bool closed = false;
        std::string reply = waiting[i]->receive(std::chrono::seconds(30), closed);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply.substr(0, 200);
    }
}

// At the connection limit a new connection takes the place of the one that
// has waited longest for its request.
TEST_F(DoorTest, AtTheConnectionLimitTheLongestWaitingIsClosed) {
    DoorLimits few;
    few.max_connections = 8;
    few.keep_alive = std::chrono::seconds(60);
    DoorWithLimits limited(bridge, key, few);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<RawConnection>(limited.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    httplib::Client c("127.0.0.1", limited.port());
    c.set_read_timeout(30, 0);
    auto res = c.Post("/ipc/init_db", {{"X-Orvane-Key", key}}, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    bool closed = false;
    EXPECT_EQ(idle.front()->receive(std::chrono::seconds(30), closed), "");
    EXPECT_TRUE(closed) << "the longest waiting connection is still open";
    for (size_t i = 1; i < idle.size(); ++i) {
        idle[i]->receive(std::chrono::milliseconds(100), closed);
        EXPECT_FALSE(closed) << "connection " << i << " was closed";
    }
}

// Idle connections that never sent a byte are closed to make room before a
// connection that has had a request answered: a client's kept-alive
// connection outlives a crowd of keyless connections opened past the limit,
// and takes its next request without reconnecting.
TEST_F(DoorTest, AtTheConnectionLimitSilentConnectionsGoBeforeAWorkingOne) {
    DoorLimits few;
    few.max_connections = 8;
    few.keep_alive = std::chrono::seconds(60);
    DoorWithLimits limited(bridge, key, few);
    const std::string request = "POST /ipc/init_db HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(limited.port()) +
                                "\r\nX-Orvane-Key: " + key + "\r\nContent-Length: 2\r\n\r\n{}";
    RawConnection client(limited.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(request));
    const std::string first = client.receive_reply(std::chrono::seconds(30));
    ASSERT_EQ(first.rfind("HTTP/1.1 200 ", 0), 0u) << first;
    ASSERT_EQ(first.find("Connection: close"), std::string::npos) << first;
    // The worker hands the connection back to the door's waiting ones just
    // after its reply went out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<std::unique_ptr<RawConnection>> silent;
    for (size_t i = 0; i < 3 * few.max_connections; ++i) {
        silent.push_back(std::make_unique<RawConnection>(limited.port()));
        ASSERT_TRUE(silent.back()->connected());
    }
    // Waits (5 s at most) until the door has closed `count` of them.
    auto silent_closed = [&](size_t count) {
        size_t closed = 0;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            closed = size_t(std::count_if(silent.begin(), silent.end(), [](auto& c) { return c->closed_by_door(); }));
            if (closed >= count) break;
        }
        return closed;
    };
    // Every place but the client's is taken by a silent connection, each
    // newer one taking the place of an older one. (Had the client's
    // connection been closed, it would have been before these.)
    const size_t places_for_them = few.max_connections - 1;
    ASSERT_GE(silent_closed(silent.size() - places_for_them - 1), silent.size() - places_for_them - 1);

    ASSERT_TRUE(client.send(request));
    const std::string second = client.receive_reply(std::chrono::seconds(30));
    EXPECT_EQ(second.rfind("HTTP/1.1 200 ", 0), 0u) << "the kept-alive connection was closed: " << second;
    EXPECT_EQ(silent_closed(silent.size() - places_for_them), silent.size() - places_for_them);
}

// A connection is judged by what it has shown once it could speak: a
// keyed client's new connection, accepted at the limit before it sent its
// request, outlasts connections that each sent a byte, however many more
// come after it.
TEST_F(DoorTest, AtTheConnectionLimitANewConnectionIsNotJudgedBeforeItCouldSpeak) {
    DoorLimits few;
    few.max_connections = 8;
    few.keep_alive = few.arrival = few.read_timeout = std::chrono::seconds(60);
    few.silent_after = std::chrono::seconds(60);
    DoorWithLimits limited(bridge, key, few);
    std::vector<std::unique_ptr<RawConnection>> one_byte;
    auto open_one_byte = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            one_byte.push_back(std::make_unique<RawConnection>(limited.port()));
            ASSERT_TRUE(one_byte.back()->connected());
            ASSERT_TRUE(one_byte.back()->send("G"));
        }
        // The door accepts and reads them in its next rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    ASSERT_NO_FATAL_FAILURE(open_one_byte(few.max_connections));

    RawConnection client(limited.port());
    ASSERT_TRUE(client.connected());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(open_one_byte(2 * few.max_connections));
    ASSERT_FALSE(client.closed_by_door()) << "the new connection was closed before it could speak";
    ASSERT_TRUE(client.send("POST /ipc/init_db HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(limited.port()) +
                            "\r\nX-Orvane-Key: " + key + "\r\nContent-Length: 2\r\n\r\n{}"));
    const std::string reply = client.receive_reply(std::chrono::seconds(30));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply;
    // The one-byte connections made room for one another, oldest first.
    size_t closed = 0;
    for (size_t i = 0; i < one_byte.size(); ++i) {
        const bool gone = one_byte[i]->closed_by_door();
        closed += gone;
        if (i + few.max_connections - 1 < one_byte.size()) {
            EXPECT_TRUE(gone) << "one-byte connection " << i << " is still open";
        }
    }
    EXPECT_EQ(closed, one_byte.size() - (few.max_connections - 1));
}

// Only a request with the key protects a connection: a client's kept-alive
// connection that carried one outlasts connections that had the page
// answered without a key and are kept alive, opened past the limit after it.
TEST_F(DoorTest, AtTheConnectionLimitAKeyedConnectionOutlastsKeylessKeptAliveOnes) {
    DoorLimits few;
    few.max_connections = 8;
    few.keep_alive = std::chrono::seconds(60);
    DoorWithLimits limited(bridge, key, few);
    const std::string host_line = "Host: 127.0.0.1:" + std::to_string(limited.port()) + "\r\n";
    const std::string keyed =
        "POST /ipc/init_db HTTP/1.1\r\n" + host_line + "X-Orvane-Key: " + key + "\r\nContent-Length: 2\r\n\r\n{}";
    RawConnection client(limited.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(keyed));
    const std::string first = client.receive_reply(std::chrono::seconds(30));
    ASSERT_EQ(first.rfind("HTTP/1.1 200 ", 0), 0u) << first;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const std::string app_js = decode_page_file(*embedded_page().find("/assets/app.js"));
    std::vector<std::unique_ptr<RawConnection>> readers;
    for (size_t i = 0; i < 3 * few.max_connections; ++i) {
        readers.push_back(std::make_unique<RawConnection>(limited.port()));
        ASSERT_TRUE(readers.back()->connected());
        ASSERT_TRUE(readers.back()->send("GET /assets/app.js HTTP/1.1\r\n" + host_line + "\r\n"));
        const std::string page = readers.back()->receive_reply(std::chrono::seconds(30));
        ASSERT_EQ(page.rfind("HTTP/1.1 200 ", 0), 0u) << page.substr(0, 200);
        ASSERT_EQ(page.substr(page.find("\r\n\r\n") + 4), app_js);
        ASSERT_EQ(page.find("Connection: close"), std::string::npos);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(client.send(keyed));
    const std::string second = client.receive_reply(std::chrono::seconds(30));
    EXPECT_EQ(second.rfind("HTTP/1.1 200 ", 0), 0u) << "the keyed connection was closed: " << second;
}

// Clients that ask for the page and do not read it hold no worker: with
// every worker's worth of them stuck, a keyed request is answered while
// they still have not read. What the door kept for one of them arrives
// whole, in order, when it reads at last.
TEST_F(DoorTest, ClientsThatDoNotReadTheirRepliesHoldNoWorker) {
    DoorLimits limits;
    limits.workers = 2;
    limits.requests_per_connection = 1000;
    limits.keep_alive = limits.arrival = limits.read_timeout = limits.write_timeout = std::chrono::seconds(60);
    DoorWithLimits limited(bridge, key, limits);
    const std::string app_js = decode_page_file(*embedded_page().find("/assets/app.js"));
    // Far more than the socket buffers hold on both sides, within the
    // requests a connection may carry.
    const size_t pipelined = 1000;
    std::string requests;
    for (size_t i = 0; i < pipelined; ++i)
        requests += "GET /assets/app.js HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(limited.port()) + "\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> stuck;
    for (size_t i = 0; i < 2 * limits.workers; ++i) {
        stuck.push_back(std::make_unique<RawConnection>(limited.port(), 4096));
        ASSERT_TRUE(stuck.back()->connected());
        ASSERT_TRUE(stuck.back()->send(requests));
    }
    // Time for the door to fill the socket buffers of each (about 3 MB on
    // loopback, some 650 replies): had it to wait for them, every worker
    // would be waiting by now.
    std::this_thread::sleep_for(std::chrono::seconds(5));

    httplib::Client c("127.0.0.1", limited.port());
    c.set_read_timeout(20, 0);
    auto res = c.Post("/ipc/init_db", {{"X-Orvane-Key", key}}, "{}", "application/json");
    ASSERT_TRUE(res) << "no answer while the readers were stuck";
    EXPECT_EQ(res->status, 200);
    for (auto& connection : stuck) EXPECT_FALSE(connection->closed_by_door());

    std::string got;
    for (size_t i = 0; i < pipelined; ++i) {
        const std::string reply = stuck.front()->receive_reply(std::chrono::seconds(30));
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << "reply " << i << ": " << reply.substr(0, 200);
        ASSERT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), app_js) << "reply " << i;
    }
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
    // Every GET gets the whole file, uncompressed, whatever it asks for; a
    // HEAD gets the same head alone.
    const std::string app_js = decode_page_file(*embedded_page().find("/assets/app.js"));
    auto whole = client().Get("/assets/app.js", {{"Range", "bytes=0-9"}, {"Accept-Encoding", "gzip, br"}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, app_js);
    EXPECT_FALSE(whole->has_header("Content-Encoding"));
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "none");
    auto head = client().Head("/assets/app.js");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(app_js.size()));
    EXPECT_EQ(head->get_header_value("Accept-Ranges"), "none");
    EXPECT_EQ(head->body, "");
    // The connection goes on after a HEAD: nothing of the file followed it.
    httplib::Client kept("127.0.0.1", port);
    kept.set_keep_alive(true);
    ASSERT_EQ(kept.Head("/assets/app.js")->status, 200);
    auto after = kept.Get("/assets/style.css");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, decode_page_file(*embedded_page().find("/assets/style.css")));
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

// The head scan reads a head that arrives a byte at a time as one that
// arrives whole.
TEST(DoorHeadScan, FindsTheEndOfTheHeadWithinItsBounds) {
    DoorLimits limits;
    limits.max_head = 64;
    limits.max_header_lines = 2;
    using State = HeadScan::State;
    struct Case {
        const char* name;
        std::string received;
        State state;
    };
    const std::vector<Case> cases = {
        {"a whole head", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", State::whole},
        {"a whole head and a body after it", "POST / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n" + std::string(100, 'x'),
         State::whole},
        {"a head still arriving", "GET / HTTP/1.1\r\nHost: a\r\n", State::partial},
        {"bare line feeds end no head", "GET / HTTP/1.1\nHost: a\n\n", State::partial},
        {"a line that only looks empty", "GET / HTTP/1.1\r\nA: 1\n\r\n", State::whole},
        {"too many header lines", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", State::too_large},
        {"too many bytes, unended", "GET / HTTP/1.1\r\nA: " + std::string(60, 'x'), State::too_large},
        {"too many bytes, ended", "GET / HTTP/1.1\r\nA: " + std::string(42, 'x') + "\r\n\r\n", State::too_large},
        {"exactly as many bytes as allowed", "GET / HTTP/1.1\r\nA: " + std::string(41, 'x') + "\r\n\r\n", State::whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeadScan().advance(c.received, limits), c.state);
        HeadScan bytewise;
        State state = State::partial;
        for (size_t n = 1; n <= c.received.size() && state == State::partial; ++n)
            state = bytewise.advance(std::string_view(c.received).substr(0, n), limits);
        EXPECT_EQ(state, c.state);
    }
}

}  // namespace
}  // namespace orvane::shell
