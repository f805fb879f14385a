#pragma once
// Shared fixtures of the organisation command tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_app.h"

namespace orvane::testing {

inline constexpr const char* kNoRows = "no rows returned by a query that expected to return at least one row";

// Every history row, oldest first, one line each:
// object_type|object_id|action|field|old_value|new_value|operator|reason, NULL as "NULL".
inline std::vector<std::string> history_lines(TestApp& app) {
    std::string all = app.sql_value(
        "SELECT group_concat(line, char(10)) FROM (SELECT object_type || '|' || object_id || '|' || action || '|' || "
        "field || '|' || coalesce(old_value, 'NULL') || '|' || coalesce(new_value, 'NULL') || '|' || operator || "
        "'|' || coalesce(reason, 'NULL') AS line FROM history ORDER BY id)");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct Organisation {
    int64_t company_id = 0;
    int64_t owner_id = 0;
    std::string recovery_key;
};

// An organisation made by the set-up command, with its owner.
inline Organisation set_up_organisation(TestApp& app, const std::string& name, const std::string& owner) {
    nlohmann::json r =
        app.ok("initialize_organization", {{"name", name}, {"orgCategory", "enterprise"}, {"ownerName", owner}});
    if (!r.is_object()) return {};
    return {r["company_id"].get<int64_t>(), r["owner_id"].get<int64_t>(), r["recovery_key"].get<std::string>()};
}

// The values of one key across a list reply, in order.
inline std::vector<std::string> column_of(const nlohmann::json& list, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(item[key].is_string() ? item[key].get<std::string>() : item[key].dump());
    return out;
}

}  // namespace orvane::testing
