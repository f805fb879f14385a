// The people of the organisations: list, add and whole-record update of
// `persons`. No person is ever deleted, and no audit row is written here.
#include <string>

#include "core/query.h"
#include "organisations/command_groups.h"

namespace orvane {
namespace {

// With `companyId`, that organisation's people; without, everybody (people
// without an organisation included). Both ordered by name, byte order.
std::string get_persons(const AppState& state, const Args& args) {
    OptInt company_id = args.optional_integer("companyId");
    return with_failure_text("Failed to fetch persons: ", [&] {
        if (company_id)
            return fetch_all_json<Person>(*state.pool, "SELECT * FROM persons WHERE company_id = ? ORDER BY name",
                                          *company_id);
        return fetch_all_json<Person>(*state.pool, "SELECT * FROM persons ORDER BY name");
    });
}

std::string add_person(const AppState& state, const Args& args) {
    Person p = args.record<Person>("person");
    int64_t id = with_failure_text("Failed to add person: ", [&] {
        return insert(*state.pool,
                      "INSERT INTO persons (name, role, department, phone, email, company_id) "
                      "VALUES (?, ?, ?, ?, ?, ?)",
                      p.name, p.role, p.department, p.phone, p.email, p.company_id);
    });
    return std::to_string(id);
}

// The record replaces the stored person whole: a field left out becomes NULL.
// A record without an `id` is refused before any database work.
std::string update_person(const AppState& state, const Args& args) {
    Person p = args.record<Person>("person");
    if (!p.id) throw args.failure("person", "missing field `id`");
    with_failure_text("Failed to update person: ", [&] {
        execute(*state.pool,
                "UPDATE persons SET name = ?, role = ?, department = ?, phone = ?, email = ?, company_id = ? "
                "WHERE id = ?",
                p.name, p.role, p.department, p.phone, p.email, p.company_id, p.id);
    });
    return "null";
}

}  // namespace

void register_person_commands(CommandRegistry& registry) {
    registry.add("get_persons", get_persons);
    registry.add("add_person", add_person);
    registry.add("update_person", update_person);
}

}  // namespace orvane
