// The organisation records: plain access to `companies`. None of these
// commands touches an organisation's owner or recovery key, and none writes
// an audit row.
#include <string>

#include "core/query.h"
#include "organisations/command_groups.h"

namespace orvane {
namespace {

std::string get_companies(const AppState& state, const Args&) {
    return with_failure_text("Failed to fetch companies: ", [&] {
        return fetch_all_json<Company>(*state.pool, "SELECT * FROM companies ORDER BY name");
    });
}

std::string add_company(const AppState& state, const Args& args) {
    Company company = args.record<Company>("company");
    int64_t id = with_failure_text("Failed to add company: ", [&] {
        return insert(*state.pool, "INSERT INTO companies (name, org_category) VALUES (?, ?)", company.name,
                      company.org_category);
    });
    return std::to_string(id);
}

// Rewrites name and category of the row the record's `id` names; a record
// without an `id` is refused before any database work.
std::string update_company(const AppState& state, const Args& args) {
    Company company = args.record<Company>("company");
    if (!company.id) throw args.failure("company", "missing field `id`");
    with_failure_text("Failed to update company: ", [&] {
        execute(*state.pool, "UPDATE companies SET name = ?, org_category = ? WHERE id = ?", company.name,
                company.org_category, company.id);
    });
    return "null";
}

// The foreign keys decide: people, projects, events or assets that still
// refer to the organisation make the delete fail; its custom types and entity
// relationships go with it.
std::string delete_company(const AppState& state, const Args& args) {
    int64_t id = args.integer("id");
    with_failure_text("Failed to delete company: ",
                      [&] { execute(*state.pool, "DELETE FROM companies WHERE id = ?", id); });
    return "null";
}

std::string get_company(const AppState& state, const Args& args) {
    int64_t id = args.integer("id");
    return with_failure_text("Failed to fetch company: ", [&] {
        return record_json(fetch_one<Company>(*state.pool, "SELECT * FROM companies WHERE id = ?", id));
    });
}

}  // namespace

void register_company_commands(CommandRegistry& registry) {
    registry.add("get_companies", get_companies);
    registry.add("add_company", add_company);
    registry.add("update_company", update_company);
    registry.add("delete_company", delete_company);
    registry.add("get_company", get_company);
}

}  // namespace orvane
