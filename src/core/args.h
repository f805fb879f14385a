#pragma once
// The arguments object of one command call, read key by key.
//
// Every accessor throws CommandFailure carrying the argument error
// "invalid args `KEY` for command `NAME`: DETAIL", before any database work.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/json_value.h"
#include "core/record_form.h"

namespace orvane {

// The arguments text of one call as parsed: the JSON value (a repeated key
// keeps its last value) and, under each key of the arguments object, the keys
// repeated inside the object it holds, in the order they came again.
struct ArgumentText {
    Json value;
    std::map<std::string, std::vector<std::string>, std::less<>> repeated;
};

// Parses the arguments text; nullopt when it is not JSON.
std::optional<ArgumentText> parse_argument_text(std::string_view text);

class Args {
public:
    // `object` is the parsed arguments; anything but a JSON object counts as
    // holding no key. `repeated` (see ArgumentText) makes a record whose
    // object names one of its fields twice fail.
    Args(std::string_view command, const Json& object) : command_(command), object_(object) {}
    Args(std::string_view command, const ArgumentText& text)
        : command_(command), object_(text.value), repeated_(&text.repeated) {}

    std::string_view command() const { return command_; }
    const Json& object() const { return object_; }

    int64_t integer(std::string_view key) const;
    std::string text(std::string_view key) const;
    // Missing or null: absent.
    std::optional<int64_t> optional_integer(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;

    // A record under `key`, read by key (object) or by position (array).
    template <class R>
    R record(std::string_view key) const {
        const Json& v = required(key);
        try {
            refuse_repeated_field<R>(key);
            return record_from_json<R>(v);
        } catch (const ArgDetail& d) {
            throw failure(key, d.what());
        }
    }

    // The argument error for `key` with `detail`.
    CommandFailure failure(std::string_view key, std::string_view detail) const;

private:
    // Throws ArgDetail "duplicate field `NAME`" for the first field of R that
    // the object under `key` names twice; other repeated keys are skipped, as
    // keys that are not fields are.
    template <class R>
    void refuse_repeated_field(std::string_view key) const {
        if (!repeated_) return;
        auto it = repeated_->find(key);
        if (it == repeated_->end()) return;
        for (const std::string& name : it->second)
            for (const auto& f : RecordForm<R>::fields)
                if (f.name == name) throw ArgDetail("duplicate field `" + name + "`");
    }

    const Json& required(std::string_view key) const;
    const Json* find(std::string_view key) const;
    std::string_view command_;
    const Json& object_;
    const std::map<std::string, std::vector<std::string>, std::less<>>* repeated_ = nullptr;
};

}  // namespace orvane
