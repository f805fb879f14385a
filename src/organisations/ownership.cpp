// Who owns an organisation: reading it back, handing it over, and taking it
// back with the recovery key. Each change of owner writes one TRANSFER row in
// the same transaction as the change.
#include <string>

#include "core/audit.h"
#include "core/query.h"
#include "core/transaction.h"
#include "organisations/command_groups.h"

namespace orvane {
namespace {

// Makes `newOwnerId` (any existing person, of this organisation or not) the
// owner. The old value of the audit row is the previous owner's name when
// that person belongs to the organisation, else "". An organisation id that
// matches no row fails with the not-found cause and writes nothing.
std::string transfer_ownership(const AppState& state, const Args& args) {
    int64_t company_id = args.integer("companyId");
    int64_t new_owner_id = args.integer("newOwnerId");
    std::string operator_ = args.text("operator");

    in_stepped_transaction(*state.pool, "Failed to fetch old owner: ", [&](Connection& c, const char*& step) {
        auto old_owner = with_failure_text("Failed to fetch old owner: ", [&] {
            return fetch_optional<Person>(
                c, "SELECT * FROM persons WHERE company_id = ? AND id = (SELECT owner_id FROM companies WHERE id = ?)",
                company_id, company_id);
        });
        Person new_owner = with_failure_text("Failed to fetch new owner: ", [&] {
            return fetch_one<Person>(c, "SELECT * FROM persons WHERE id = ?", new_owner_id);
        });
        with_failure_text("Failed to transfer ownership: ", [&] {
            if (execute(c, "UPDATE companies SET owner_id = ? WHERE id = ?", new_owner_id, company_id) == 0)
                throw DbError(kNoRowsCause);
        });
        step = "Failed to transfer ownership: ";  // the audit rows and the commit
        log_history(
            c, HistoryEntry{"company", company_id, "TRANSFER", "ownership", old_owner ? old_owner->name : std::string(),
                            new_owner.name, operator_, "组织所有权交接"});
    });
    return "null";
}

// With the organisation's id and its exact recovery key, creates a new person
// with the role "Owner" and makes it the owner; absent details are stored as
// the empty text. The key check, the insert, the update and the audit row
// (operator "System") are one transaction: a failure leaves nothing behind.
// The key itself is never changed. Taking the write lock is part of creating
// the new owner: when the database is busy (another process writing), the
// command fails under "Failed to create new owner: ", never under the wrong-key
// text. Once the lock is held the key check cannot meet a busy database.
std::string recover_ownership(const AppState& state, const Args& args) {
    RecoveryRequest req = args.record<RecoveryRequest>("req");

    int64_t new_owner_id = in_stepped_transaction(
        *state.pool, "Failed to create new owner: ", [&](Connection& c, const char*& step) -> int64_t {
            Company company = with_failure_text("恢复码无效或组织不存在: ", [&] {
                return fetch_one<Company>(c, "SELECT * FROM companies WHERE id = ? AND recovery_key = ?",
                                          req.company_id, req.recovery_key);
            });
            int64_t owner_id = with_failure_text("Failed to create new owner: ", [&] {
                return insert(c,
                              "INSERT INTO persons (name, role, department, phone, email, company_id) "
                              "VALUES (?, ?, ?, ?, ?, ?)",
                              req.new_owner_name, "Owner", req.new_owner_title.value_or(""),
                              req.new_owner_phone.value_or(""), req.new_owner_email.value_or(""), req.company_id);
            });
            with_failure_text("Failed to update owner: ", [&] {
                execute(c, "UPDATE companies SET owner_id = ? WHERE id = ?", owner_id, req.company_id);
            });
            step = "Failed to update owner: ";  // the audit rows and the commit
            // The previous owner by id alone; not finding it, or failing to
            // read it, gives the empty text.
            std::string previous_owner;
            try {
                if (auto p = fetch_optional<Person>(c, "SELECT * FROM persons WHERE id = ?", company.owner_id))
                    previous_owner = p->name;
            } catch (const DbError&) {
            }
            log_history(c, HistoryEntry{"company", req.company_id, "TRANSFER", "ownership", previous_owner,
                                        req.new_owner_name, "System", "使用恢复码恢复所有权"});
            return owner_id;
        });
    return std::to_string(new_owner_id);
}

}  // namespace

void register_ownership_commands(CommandRegistry& registry) {
    registry.add("transfer_ownership", transfer_ownership);
    registry.add("recover_ownership", recover_ownership);
}

}  // namespace orvane
