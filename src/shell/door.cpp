#include "shell/door.h"

#include <httplib.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "shell/updater_commands.h"

namespace orvane::shell {

namespace {

constexpr const char* kKeyHeader = "X-Orvane-Key";

void refuse(httplib::Response& res) {
    res.status = 403;
    res.set_content("Forbidden", "text/plain");
}

// Replies go out uncompressed: on loopback, compressing a large list costs
// far more than sending it (httplib compresses plain "application/json").
void send_reply(httplib::Response& res, const BridgeReply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, "application/json; charset=utf-8");
    res.set_header("Cache-Control", "no-store");
}

}  // namespace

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

Door::Door(Bridge& bridge, DoorPlatform& platform, const PageFileSet& page, std::string key)
    : bridge_(bridge),
      platform_(platform),
      page_(page),
      key_(std::move(key)),
      server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_->set_keep_alive_timeout(2);
    server_->set_tcp_nodelay(true);
    // Address reuse only: no second listener may share the door's port.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    install_routes();
}

Door::~Door() {
    stop();
}

int Door::bind(int port) {
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    } else {
        if (!server_->bind_to_port("127.0.0.1", port)) {
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
        }
        port_ = port;
    }
    return port_;
}

void Door::run() {
    entered_ = true;
    if (!stop_requested_) server_->listen_after_bind();
    finished_ = true;
}

void Door::stop() {
    stop_requested_ = true;
    if (!entered_) return;
    // The server can only be stopped once its loop is running.
    while (!server_->is_running() && !finished_) std::this_thread::yield();
    server_->stop();
}

std::string Door::address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/#key=" + key_;
}

void Door::install_routes() {
    // Host and Origin are checked for every request, before any route runs.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string port = std::to_string(port_);
        const std::string host = req.get_header_value("Host");
        const bool host_ok = host == "127.0.0.1:" + port || host == "localhost:" + port;
        bool origin_ok = true;
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            origin_ok = origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
        }
        if (!host_ok || !origin_ok) {
            refuse(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server_->Post(R"(/ipc/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (!bridge_key_matches(req.get_header_value(kKeyHeader), key_)) return refuse(res);
        // httplib has already percent-decoded the path.
        const std::string name = req.matches[1];
        auto promise = std::make_shared<std::promise<BridgeReply>>();
        auto reply = promise->get_future();
        bridge_.handle(name, req.body, "main", [promise](BridgeReply r) { promise->set_value(std::move(r)); });
        send_reply(res, reply.get());
    });

    server_->Post("/test/dialog-open", [this](const httplib::Request& req, httplib::Response& res) {
        if (!bridge_key_matches(req.get_header_value(kKeyHeader), key_)) return refuse(res);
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
        res.set_content(decode_page_file(*file), type.c_str());
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
    });
}

}  // namespace orvane::shell
