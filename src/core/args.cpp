#include "core/args.h"

#include <unordered_set>

namespace orvane {

std::optional<ArgumentText> parse_argument_text(std::string_view text) {
    ArgumentText parsed;
    // The keys met so far in each object still open, outermost first.
    std::vector<std::unordered_set<std::string>> open;
    std::string outer_key;
    auto note = [&](int depth, Json::parse_event_t event, Json& value) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                open.pop_back();
                break;
            case Json::parse_event_t::key: {
                const auto& key = value.get_ref<const std::string&>();
                if (depth == 1) {
                    // An argument given again replaces the value before it.
                    outer_key = key;
                    parsed.repeated.erase(key);
                }
                bool first = open.back().insert(key).second;
                if (!first && depth == 2) parsed.repeated[outer_key].push_back(key);
                break;
            }
            default:
                break;
        }
        return true;
    };
    parsed.value = Json::parse(text, note, /*allow_exceptions=*/false);
    if (parsed.value.is_discarded()) return std::nullopt;
    return parsed;
}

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
