#include "shell/door.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>

#include "shell/updater_commands.h"

namespace orvane::shell {

namespace {

constexpr const char* kKeyHeader = "X-Orvane-Key";

// Set by the refusal of a request on the worker thread that serves it: the
// connection is closed after the reply, so the unread body is never read.
thread_local bool refused_on_this_connection = false;
// Set when the request being served carries the run's key and is taken:
// its reply is written by the worker, and its connection is kept longest.
thread_local bool keyed_request = false;
// The page file whose bytes follow the reply's head (the head states their
// length; httplib writes only the head).
thread_local std::shared_ptr<const std::string> page_body;

void refuse(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
    refused_on_this_connection = true;
}

// Replies go out uncompressed: on loopback, compressing a large list costs
// far more than sending it (httplib compresses plain "application/json").
// The body is moved, not copied: replies run to tens of megabytes.
void send_reply(httplib::Response& res, BridgeReply reply) {
    res.status = reply.status;
    res.body = std::move(reply.body);
    res.set_header("Content-Type", "application/json; charset=utf-8");
    res.set_header("Cache-Control", "no-store");
}

// A connection's stream for one request: reads take the bytes already
// received on the connection first, and all of them end by the request's
// arrival deadline; each read also waits at most `read_timeout`. Reads are
// buffered on the connection (httplib reads the request head a byte at a
// time), so what the request leaves unread stays for the next one.
class ArrivalBoundStream : public httplib::Stream {
public:
    ArrivalBoundStream(DoorConnection& connection, const DoorLimits& limits)
        : connection_(connection), limits_(limits) {}

    bool is_readable() const override {
        if (buffered() > 0) return true;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(connection_.arrival_deadline - DoorClock::now());
        if (left.count() <= 0) return false;
        return wait(POLLIN, std::min(left, limits_.read_timeout));
    }
    // Replies without the key never wait for the client (see send_or_keep).
    bool is_writable() const override { return !waits_for_client() || wait(POLLOUT, limits_.write_timeout); }

    ssize_t read(char* ptr, size_t size) override {
        std::string& received = connection_.received;
        if (buffered() == 0) {
            if (!is_readable()) return -1;
            received.resize(4096);
            connection_.read = 0;
            ssize_t n;
            do n = ::recv(connection_.fd, received.data(), received.size(), 0);
            while (n < 0 && errno == EINTR);
            received.resize(size_t(std::max<ssize_t>(n, 0)));
            if (n <= 0) return n;
        }
        size_t n = std::min(size, buffered());
        std::memcpy(ptr, received.data() + connection_.read, n);
        connection_.read += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waits_for_client()) return send_or_keep(connection_, ptr, size) ? ssize_t(size) : -1;
        for (size_t sent = 0; sent < size;) {
            if (!is_writable()) return -1;
            const ssize_t n = ::send(connection_.fd, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return -1;
            sent += size_t(n);
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(getsockname, ip, port); }
    socket_t socket() const override { return connection_.fd; }

private:
    size_t buffered() const { return connection_.received.size() - connection_.read; }
    bool waits_for_client() const { return keyed_request && connection_.unsent.empty(); }
    bool wait(short events, std::chrono::milliseconds timeout) const {
        pollfd p{connection_.fd, events, 0};
        int rc;
        do rc = ::poll(&p, 1, int(timeout.count()));
        while (rc < 0 && errno == EINTR);
        return rc > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }
    void address_of(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (get(connection_.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    DoorConnection& connection_;
    const DoorLimits& limits_;
};

}  // namespace

// httplib's request handling (parsing, the routes, the replies) for the
// requests the listener gathered, one at a time.
class DoorServer : public httplib::Server {
public:
    explicit DoorServer(const DoorLimits& limits) : limits_(limits) {}

    // Answers the request whose head `connection` holds; whether the
    // connection stays open for another one (not after a refusal).
    bool serve(DoorConnection& connection, bool last) {
        ArrivalBoundStream stream(connection, limits_);
        bool closed = false;
        refused_on_this_connection = keyed_request = false;
        page_body.reset();
        bool ok = process_request(stream, last, closed, nullptr);
        if (keyed_request) connection.keyed = true;
        if (ok && page_body) ok = send_or_keep(connection, std::move(page_body));
        page_body.reset();
        return ok && !closed && !refused_on_this_connection;
    }

private:
    DoorLimits limits_;
};

bool DoorPlatform::run(std::string_view component, std::string_view command, const nlohmann::json&, BridgeDone done) {
    if (component == "window") {
        if (command == "is_maximized") {
            done(BridgeReply::value("false"));
            return true;
        }
        if (command == "minimize" || command == "maximize" || command == "unmaximize" || command == "close" ||
            command == "internal_toggle_maximize") {
            done(BridgeReply::value("null"));
            return true;
        }
        return false;
    }
    if (component == "dialog" && command == "open") {
        std::optional<std::string> path;
        {
            std::lock_guard lock(mutex_);
            path = std::move(next_open_);
            next_open_.reset();
        }
        done(BridgeReply::value(path ? nlohmann::json(*path).dump() : "null"));
        return true;
    }
    if (component == "updater") return run_updater_command(updater_, command, done, nullptr);
    return false;
}

void DoorPlatform::set_next_open_path(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    next_open_ = std::move(path);
}

Door::Door(Bridge& bridge, DoorPlatform& platform, const PageFileSet& page, std::string key, DoorLimits limits)
    : bridge_(bridge),
      platform_(platform),
      page_(page),
      key_(std::move(key)),
      limits_(limits),
      server_(std::make_unique<DoorServer>(limits)),
      listener_(limits) {
    // What the replies' Keep-Alive header says.
    server_->set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(limits_.keep_alive).count());
    server_->set_keep_alive_max_count(limits_.requests_per_connection);
    // Only bodies of a declared length are taken (see refusal()); this is a
    // second bound on them.
    server_->set_payload_max_length(limits_.max_body);
    install_routes();
}

Door::~Door() {
    stop();
}

int Door::bind(int port) {
    port_ = listener_.bind(port);
    return port_;
}

void Door::run() {
    listener_.run([this](DoorConnection& connection, bool last) { return server_->serve(connection, last); });
}

void Door::stop() {
    listener_.stop();
}

std::string Door::address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/#key=" + key_;
}

std::optional<Door::Refusal> Door::refusal(const httplib::Request& req) const {
    const std::string port = std::to_string(port_);
    const std::string host = req.get_header_value("Host");
    const bool host_ok = host == "127.0.0.1:" + port || host == "localhost:" + port;
    bool origin_ok = true;
    if (req.has_header("Origin")) {
        const std::string origin = req.get_header_value("Origin");
        origin_ok = origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    }
    if (!host_ok || !origin_ok) return Refusal{403, "Forbidden"};
    // A body whose length is declared twice could be read to either length,
    // which the client and the door need not agree on.
    const size_t lengths = req.get_header_value_count("Content-Length");
    const size_t encodings = req.get_header_value_count("Transfer-Encoding");
    if (lengths + encodings > 1) return Refusal{400, "The request declares the length of its body more than once"};

    if (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS") return std::nullopt;  // bodies unread
    if (req.method != "POST") return Refusal{405, "Method not allowed"};
    if (!req.path.starts_with("/ipc/") && req.path != "/test/dialog-open") return Refusal{404, "Not found"};
    if (!bridge_key_matches(req.get_header_value(kKeyHeader), key_)) return Refusal{403, "Forbidden"};
    // A body without a declared length (chunked) could not be bounded before
    // it is read; the page always declares it.
    if (req.has_header("Transfer-Encoding")) return Refusal{411, "The request body must declare its length"};
    if (req.has_header("Content-Length")) {
        const std::string declared = req.get_header_value("Content-Length");
        size_t length = 0;
        auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
        if (ec == std::errc::result_out_of_range || (ec == std::errc() && length > limits_.max_body))
            return Refusal{413, too_large_text()};
        if (ec != std::errc() || end != declared.data() + declared.size())
            return Refusal{400, "The Content-Length header is not a number"};
    }
    return std::nullopt;
}

std::string Door::too_large_text() const {
    return "The request body is larger than the " + std::to_string(limits_.max_body) + " bytes the door accepts";
}

void Door::install_routes() {
    // Every request is judged on its head, before any route runs and before
    // its body is read. A client that announces its body ("Expect:
    // 100-continue") hears the refusal before sending it.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (auto r = refusal(req)) {
            refuse(res, r->status, r->text);
            return httplib::Server::HandlerResponse::Handled;
        }
        keyed_request = bridge_key_matches(req.get_header_value(kKeyHeader), key_);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (auto r = refusal(req)) {
            refuse(res, r->status, r->text);
            return r->status;
        }
        keyed_request = bridge_key_matches(req.get_header_value(kKeyHeader), key_);
        return 100;
    });
    // An empty name is answered as the window answers it: command not found.
    server_->Post(R"(/ipc/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        // httplib has already percent-decoded the path.
        const std::string name = req.matches[1];
        auto promise = std::make_shared<std::promise<BridgeReply>>();
        auto reply = promise->get_future();
        bridge_.handle(name, req.body, "main", [promise](BridgeReply r) { promise->set_value(std::move(r)); });
        send_reply(res, reply.get());
    });

    server_->Post("/test/dialog-open", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_string()) {
            platform_.set_next_open_path(body.get<std::string>());
        } else if (body.is_null()) {
            platform_.set_next_open_path(std::nullopt);
        } else {
            return send_reply(res, BridgeReply::error("the body must be a path text or null"));
        }
        send_reply(res, BridgeReply::value("null"));
    });

    server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const PageFile* file = resolve_page_file(page_, req.path);
        if (!file) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        std::string type(content_type_for(file->path));
        if (is_text_type(type)) type += "; charset=utf-8";
        // The whole file, uncompressed (on loopback sending costs less than
        // compressing), written after the head by serve().
        std::shared_ptr<const std::string> bytes = page_files_.get(*file);
        res.status = 200;
        res.set_header("Content-Type", type);
        res.set_header("Content-Length", std::to_string(bytes->size()));
        res.set_header("Accept-Ranges", "none");
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
        if (req.method != "HEAD") page_body = std::move(bytes);
    });
}

}  // namespace orvane::shell
