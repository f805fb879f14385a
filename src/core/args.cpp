#include "core/args.h"

#include <array>
#include <cstdint>

namespace orvane {

namespace {

// The position of the field of R named `name` in its field table, or -1.
template <class R>
int field_named(std::string_view name) {
    for (size_t i = 0; i < RecordForm<R>::fields.size(); ++i)
        if (RecordForm<R>::fields[i].name == name) return static_cast<int>(i);
    return -1;
}

// An argument that carries a record, and how to find the record's fields.
struct RecordArgument {
    std::string_view name;
    int (*field_named)(std::string_view);
};

template <class... R>
constexpr std::array<RecordArgument, sizeof...(R)> record_arguments(RecordTypes<R...>) {
    static_assert(((RecordForm<R>::fields.size() <= UINT8_MAX) && ...), "a field position fits in uint8_t");
    return {{{RecordForm<R>::argument, &field_named<R>}...}};
}

// In the order of ArgumentRecords, as RepeatedFields is.
constexpr auto kRecordArguments = record_arguments(ArgumentRecords{});

static_assert(
    [] {
        for (size_t i = 0; i < kRecordArguments.size(); ++i)
            for (size_t j = i + 1; j < kRecordArguments.size(); ++j)
                if (kRecordArguments[i].name == kRecordArguments[j].name) return false;
        return true;
    }(),
    "each record is carried by an argument of its own name");

constexpr int kNotARecord = -1;

int record_argument_named(std::string_view name) {
    for (size_t i = 0; i < kRecordArguments.size(); ++i)
        if (kRecordArguments[i].name == name) return static_cast<int>(i);
    return kNotARecord;
}

// Builds the value in one pass, as the library's own parser does (a key named
// again keeps its last value), and notes for each record argument the first of
// its fields that its object names again. A key named again is told by the
// object being built already holding it, so nothing is kept per key.
class ArgumentReader {
public:
    explicit ArgumentReader(ArgumentText& out) : out_(out) {}

    bool null() { return place(nullptr); }
    bool boolean(bool v) { return place(v); }
    bool number_integer(Json::number_integer_t v) { return place(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return place(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return place(v); }
    bool string(std::string& v) { return place(v); }
    bool binary(Json::binary_t& v) { return place(std::move(v)); }

    bool start_object(size_t) {
        open_.push_back(placed(Json::value_t::object));
        return true;
    }
    bool start_array(size_t) {
        open_.push_back(placed(Json::value_t::array));
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    bool key(std::string& name) {
        auto& object = *open_.back()->get_ptr<Json::object_t*>();
        auto [it, first] = object.try_emplace(name);
        slot_ = &it->second;
        if (open_.size() == 1) {
            record_ = record_argument_named(name);
            // A record argument given again replaces the one before it, and its note.
            if (!first && record_ != kNotARecord) out_.repeated[size_t(record_)].reset();
        } else if (!first && open_.size() == 2 && record_ != kNotARecord) {
            std::optional<uint8_t>& note = out_.repeated[size_t(record_)];
            if (!note) {
                int field = kRecordArguments[size_t(record_)].field_named(name);
                if (field >= 0) note = static_cast<uint8_t>(field);
            }
        }
        return true;
    }

    template <class Exception>
    bool parse_error(size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    template <class V>
    bool place(V&& v) {
        placed(std::forward<V>(v));
        return true;
    }

    // Puts a value where the text has it: the whole value, the next element of
    // the innermost array, or the member of the innermost object just named.
    template <class V>
    Json* placed(V&& v) {
        if (open_.empty()) {
            out_.value = Json(std::forward<V>(v));
            return &out_.value;
        }
        if (auto* array = open_.back()->get_ptr<Json::array_t*>()) {
            array->emplace_back(std::forward<V>(v));
            return &array->back();
        }
        *slot_ = Json(std::forward<V>(v));
        return slot_;
    }

    ArgumentText& out_;
    std::vector<Json*> open_;   // the arrays and objects being read, outermost first
    Json* slot_ = nullptr;      // the member of the innermost object named last
    int record_ = kNotARecord;  // the record carried by the argument being read, if any
};

}  // namespace

std::optional<ArgumentText> parse_argument_text(std::string_view text) {
    ArgumentText parsed;
    ArgumentReader reader(parsed);
    if (!Json::sax_parse(text, &reader)) return std::nullopt;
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
