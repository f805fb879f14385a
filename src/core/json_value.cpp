/*
 * Converts single JSON argument values to int64, string or bool, and throws ArgDetail when a value
 * has the wrong type or range. The detail text describes the offending value through
 * describe_json, using describe_float and quote_debug for floating point numbers and strings.
 */
#include "core/json_value.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace orvane {

static std::string describe_float(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, r.ptr);
    // For example, to_chars prints 3.0 as "3", which becomes "3.0". Results like "inf", "nan" or
    // "1e+300" already contain one of these characters and stay as they are.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // 3 -> 3.0; keeps inf/nan/1e+300 as they are
    return s;
}

static std::string quote_debug(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string describe_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(v.get<int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + describe_float(v.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + quote_debug(v.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            // Reached for the value types not listed above, such as binary.
            return "bytes";
    }
}

int64_t json_to_i64(const Json& v) {
    // nlohmann counts unsigned values as integers too, so they are excluded here and range-checked
    // below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        // For example, 9223372036854775808 exceeds the int64 maximum and gives "invalid value"; a
        // float such as 5.0 instead gives "invalid type: floating point `5.0`".
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(u);
        throw ArgDetail("invalid value: " + describe_json(v) + ", expected i64");
    }
    throw ArgDetail("invalid type: " + describe_json(v) + ", expected i64");
}

std::string json_to_text(const Json& v) {
    // Numbers are not turned into text: 5 gives "invalid type: integer `5`, expected a string".
    if (v.is_string()) return v.get<std::string>();
    throw ArgDetail("invalid type: " + describe_json(v) + ", expected a string");
}

bool json_to_flag(const Json& v) {
    // Only a JSON boolean is accepted; 0, 1 or "true" throw.
    if (v.is_boolean()) return v.get<bool>();
    throw ArgDetail("invalid type: " + describe_json(v) + ", expected a boolean");
}

}  // namespace orvane
