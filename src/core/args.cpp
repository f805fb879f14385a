#include "core/args.h"

namespace orvane {

CommandFailure Args::failure(std::string_view key, std::string_view detail) const {
    return CommandFailure("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                          "`: " + std::string(detail));
}

const Json* Args::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

const Json& Args::required(std::string_view key) const {
    const Json* v = find(key);
    if (!v) throw failure(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    return *v;
}

int64_t Args::integer(std::string_view key) const {
    const Json& v = required(key);
    try {
        return json_to_i64(v);
    } catch (const ArgDetail& d) {
        throw failure(key, d.what());
    }
}

std::string Args::text(std::string_view key) const {
    const Json& v = required(key);
    try {
        return json_to_text(v);
    } catch (const ArgDetail& d) {
        throw failure(key, d.what());
    }
}

std::optional<int64_t> Args::optional_integer(std::string_view key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    try {
        return json_to_i64(*v);
    } catch (const ArgDetail& d) {
        throw failure(key, d.what());
    }
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    try {
        return json_to_text(*v);
    } catch (const ArgDetail& d) {
        throw failure(key, d.what());
    }
}

}  // namespace orvane
