#pragma once
// Reading single JSON values the way command arguments are read, with the
// failure details the page receives ("invalid type: string \"5\", expected i64").
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvane {

using Json = nlohmann::json;

// The detail of a value that could not be read; wrapped by the caller into
// the argument error of its command.
class ArgDetail : public std::runtime_error {
public:
    explicit ArgDetail(std::string detail) : std::runtime_error(std::move(detail)) {}
};

// "null", "boolean `true`", "integer `5`", "floating point `3.0`",
// "string \"a\"", "sequence", "map".
std::string describe_json(const Json& v);

// Each throws ArgDetail when the value is not of its type.
int64_t json_to_i64(const Json& v);
std::string json_to_text(const Json& v);
bool json_to_flag(const Json& v);

}  // namespace orvane
