// The set-up of an organisation: the organisation with its recovery key, its
// owner as a person of it, the link between the two, and three audit rows.
#include <exception>
#include <string>

#include "core/audit.h"
#include "core/json_writer.h"
#include "core/query.h"
#include "core/transaction.h"
#include "organisations/command_groups.h"
#include "organisations/recovery_key.h"

namespace orvane {
namespace {

struct InitOrganizationResult {
    int64_t company_id = 0;
    int64_t owner_id = 0;
    std::string recovery_key;
};

std::string result_json(const InitOrganizationResult& r) {
    JsonWriter w;
    w.put('{');
    w.key("company_id");
    w.integer(r.company_id);
    w.put(',');
    w.key("owner_id");
    w.integer(r.owner_id);
    w.put(',');
    w.key("recovery_key");
    w.string(r.recovery_key);
    w.put('}');
    return w.take();
}

// The three inserts, the owner link and the audit rows are one transaction:
// a failing step leaves nothing behind (so a retry with the same name works),
// while a failing audit row is dropped alone. Absent owner details are
// stored as the empty text; the owner's name is the operator of every row.
std::string initialize_organization(const AppState& state, const Args& args) {
    std::string name = args.text("name");
    std::string org_category = args.text("orgCategory");
    std::string owner_name = args.text("ownerName");
    std::string owner_title = args.optional_text("ownerTitle").value_or("");
    std::string owner_phone = args.optional_text("ownerPhone").value_or("");
    std::string owner_email = args.optional_text("ownerEmail").value_or("");

    InitOrganizationResult result;
    try {
        result.recovery_key = generate_recovery_key();
    } catch (const std::exception& e) {
        throw CommandFailure(std::string("Failed to create organization: ") + e.what());
    }

    in_stepped_transaction(*state.pool, "Failed to create organization: ", [&](Connection& c, const char*& step) {
        result.company_id = with_failure_text("Failed to create organization: ", [&] {
            return insert(c, "INSERT INTO companies (name, org_category, recovery_key) VALUES (?, ?, ?)", name,
                          org_category, result.recovery_key);
        });
        result.owner_id = with_failure_text("Failed to create owner: ", [&] {
            return insert(c,
                          "INSERT INTO persons (name, role, department, phone, email, company_id) "
                          "VALUES (?, ?, ?, ?, ?, ?)",
                          owner_name, "Owner", owner_title, owner_phone, owner_email, result.company_id);
        });
        with_failure_text("Failed to set owner: ", [&] {
            execute(c, "UPDATE companies SET owner_id = ? WHERE id = ?", result.owner_id, result.company_id);
        });
        step = "Failed to set owner: ";  // the audit rows and the commit
        log_history(
            c, HistoryEntry{"company", result.company_id, "CREATE", "", std::nullopt, name, owner_name, std::nullopt});
        log_history(c, HistoryEntry{"person", result.owner_id, "CREATE", "", std::nullopt, owner_name, owner_name,
                                    std::nullopt});
        log_history(c, HistoryEntry{"company", result.company_id, "TRANSFER", "ownership", std::nullopt, owner_name,
                                    owner_name, "初始创建"});
    });
    return result_json(result);
}

}  // namespace

void register_organisation_setup_commands(CommandRegistry& registry) {
    registry.add("initialize_organization", initialize_organization);
}

}  // namespace orvane
