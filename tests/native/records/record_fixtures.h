#pragma once
// Small helpers shared by the record command tests.
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_app.h"

namespace orvane::testing {

using nlohmann::json;

// The result of a query that yields one JSON text (json_group_array and the
// like), parsed; an empty result is an empty array.
inline json query_json(TestApp& app, const std::string& sql) {
    std::string text = app.sql_value(sql);
    return text.empty() ? json::array() : json::parse(text);
}

// Every history row as [object_type, object_id, action, field, old_value,
// new_value, operator, reason], in order of writing.
inline json history_rows(TestApp& app) {
    return query_json(app,
                      "SELECT json_group_array(json_array(object_type, object_id, action, field, old_value, "
                      "new_value, operator, reason)) FROM (SELECT * FROM history ORDER BY id)");
}

// The UPDATE rows as [field, old_value, new_value], in order of writing.
inline json update_rows(TestApp& app) {
    return query_json(app,
                      "SELECT json_group_array(json_array(field, old_value, new_value)) "
                      "FROM (SELECT * FROM history WHERE action = 'UPDATE' ORDER BY id)");
}

inline json event_record(const std::string& title, const std::string& event_time = "2024-05-01T09:30") {
    return {{"title", title}, {"event_type", "会议"}, {"status", "pending"}, {"event_time", event_time}};
}

inline json asset_record(const std::string& name) {
    return {{"name", name}, {"asset_type", "合同"}, {"status", "active"}};
}

// A list reply's values of one key, in reply order.
inline json column_of(const json& list, const std::string& key) {
    json out = json::array();
    for (const auto& item : list) out.push_back(item.at(key));
    return out;
}

}  // namespace orvane::testing
