#pragma once
// The arguments object of one command call, read key by key.
//
// Every accessor throws CommandFailure carrying the argument error
// "invalid args `KEY` for command `NAME`: DETAIL", before any database work.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/failure.h"
#include "core/json_value.h"
#include "core/record_form.h"

namespace orvane {

// The position of R in ArgumentRecords.
template <class R, class... Listed>
constexpr size_t record_position(RecordTypes<Listed...>) {
    size_t i = 0;
    ((std::is_same_v<R, Listed> ? false : (++i, true)) && ...);
    return i;
}

template <class... R>
constexpr size_t record_count(RecordTypes<R...>) {
    return sizeof...(R);
}

// For each record of ArgumentRecords, in that order: the first of its fields
// that the object of its argument (the last one given) names a second time,
// as a position in its field table; empty when none is named twice.
using RepeatedFields = std::array<std::optional<uint8_t>, record_count(ArgumentRecords{})>;

// The arguments text of one call as parsed: the JSON value (a repeated key
// keeps its last value) and the record fields named twice.
struct ArgumentText {
    Json value;
    RepeatedFields repeated;
};

// Parses the arguments text; nullopt when it is not JSON. Costs what a plain
// parse of the same text costs, in time and memory, whatever the text holds:
// a key named again is told by the object being built already holding it, and
// only the objects of record arguments are looked at for repeated fields.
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
    // A record is read from the argument its form names (RecordForm<R>::argument);
    // reading it from another key is a fault of the command (std::logic_error).
    template <class R>
    R record(std::string_view key) const {
        static_assert(record_position<R>(ArgumentRecords{}) < record_count(ArgumentRecords{}),
                      "a record read from arguments is listed in ArgumentRecords");
        if (key != RecordForm<R>::argument)
            throw std::logic_error("record " + std::string(RecordForm<R>::name) + " is read from argument `" +
                                   std::string(RecordForm<R>::argument) + "`, not `" + std::string(key) + "`");
        const Json& v = required(key);
        try {
            refuse_repeated_field<R>();
            return record_from_json<R>(v);
        } catch (const ArgDetail& d) {
            throw failure(key, d.what());
        }
    }

    // The argument error for `key` with `detail`.
    CommandFailure failure(std::string_view key, std::string_view detail) const;

private:
    // Throws ArgDetail "duplicate field `NAME`" for the first field of R that
    // its argument's object names twice; other repeated keys are skipped, as
    // keys that are not fields are.
    template <class R>
    void refuse_repeated_field() const {
        if (!repeated_) return;
        if (auto field = (*repeated_)[record_position<R>(ArgumentRecords{})])
            throw ArgDetail("duplicate field `" + std::string(RecordForm<R>::fields[*field].name) + "`");
    }

    const Json& required(std::string_view key) const;
    const Json* find(std::string_view key) const;
    std::string_view command_;
    const Json& object_;
    const RepeatedFields* repeated_ = nullptr;
};

}  // namespace orvane
