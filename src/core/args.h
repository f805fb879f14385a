#pragma once
// The arguments object of one command call, read key by key.
//
// Every accessor throws CommandFailure carrying the argument error
// "invalid args `KEY` for command `NAME`: DETAIL", before any database work.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/json_value.h"
#include "core/record_form.h"

namespace orvane {

class Args {
public:
    // `object` is the parsed arguments; anything but a JSON object counts as
    // holding no key.
    Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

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
            return record_from_json<R>(v);
        } catch (const ArgDetail& d) {
            throw failure(key, d.what());
        }
    }

    // The argument error for `key` with `detail`.
    CommandFailure failure(std::string_view key, std::string_view detail) const;

private:
    const Json& required(std::string_view key) const;
    const Json* find(std::string_view key) const;
    std::string_view command_;
    const Json& object_;
};

}  // namespace orvane
