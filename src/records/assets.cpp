// The asset commands: list, add, update and archive. Every write and its
// audit rows land together in one transaction.
#include <string>

#include "core/args.h"
#include "core/audit.h"
#include "core/failure.h"
#include "core/query.h"
#include "core/records.h"
#include "core/transaction.h"
#include "records/families.h"

namespace orvane {
namespace {

// The status that archive_asset writes. get_assets and search_assets filter on the same text
// written literally in their SQL, so all three must stay equal.
constexpr const char* kArchivedStatus = "已失效";

// Every asset whose status is not the archive status, newest created_at first, replied as a JSON
// array.
std::string get_assets(const AppState& state, const Args&) {
    return with_failure_text("Failed to fetch assets: ", [&] {
        return fetch_all_json<Asset>(*state.pool,
                                     "SELECT * FROM assets WHERE status != '已失效' ORDER BY created_at DESC");
    });
}

// Inserts the record's fields and ignores any id it carries. Replies the new row id as decimal
// text.
std::string add_asset(const AppState& state, const Args& args) {
    const Asset asset = args.record<Asset>("asset");
    const std::string op = args.text("operator");
    // The step pointer is not moved, so the single prefix covers acquiring, BEGIN, the insert, the
    // audit row and COMMIT.
    const int64_t id = in_stepped_transaction(*state.pool, "Failed to add asset: ", [&](Connection& c, const char*&) {
        const int64_t new_id = insert(c,
                                      "INSERT INTO assets (name, asset_type, responsible_person_id, valid_until, "
                                      "event_time, notes, status, company_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                      asset.name, asset.asset_type, asset.responsible_person_id, asset.valid_until,
                                      asset.event_time, asset.notes, asset.status, asset.company_id);
        // A CREATE audit row has an empty field name and no old value; its new value is the
        // asset's name.
        log_history(c, HistoryEntry{"asset", new_id, "CREATE", "", std::nullopt, asset.name, op, std::nullopt});
        return new_id;
    });
    return std::to_string(id);
}

// Reads the stored row, writes the record over it and writes one UPDATE row
// per changed audited field, all in one transaction.
std::string update_asset(const AppState& state, const Args& args) {
    const Asset asset = args.record<Asset>("asset");
    if (!asset.id) throw args.failure("asset", "missing field `id`");
    const std::string op = args.text("operator");
    const int64_t id = *asset.id;
    // This prefix covers waiting for the connection, BEGIN and the read of the stored row.
    in_stepped_transaction(*state.pool, "Failed to fetch old asset: ", [&](Connection& c, const char*& step) {
        const Asset stored = fetch_one<Asset>(c, "SELECT * FROM assets WHERE id = ?", id);
        // Set before the write, so a failure in the UPDATE, an audit insert or COMMIT is reported
        // as an update failure.
        step = "Failed to update asset: ";
        execute(c,
                "UPDATE assets SET name = ?, asset_type = ?, responsible_person_id = ?, valid_until = ?, "
                "event_time = ?, notes = ?, status = ?, company_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
                asset.name, asset.asset_type, asset.responsible_person_id, asset.valid_until, asset.event_time,
                asset.notes, asset.status, asset.company_id, id);
        // Only the fields in kAuditedAssetFields are compared. updated_at is refreshed even when
        // no audited field changed, and then no audit row is written.
        for (auto& change : changed_fields(stored, asset, kAuditedAssetFields))
            log_history(c, HistoryEntry{"asset", id, "UPDATE", std::move(change.field), std::move(change.old_value),
                                        std::move(change.new_value), op, std::nullopt});
    });
    // Replies JSON null on success.
    return "null";
}

// An id that names no asset changes nothing and writes no audit row.
std::string archive_asset(const AppState& state, const Args& args) {
    const int64_t id = args.integer("id");
    const auto reason = args.optional_text("reason");
    const std::string op = args.text("operator");
    in_stepped_transaction(*state.pool, "Failed to fetch asset: ", [&](Connection& c, const char*& step) {
        const auto stored = fetch_optional<Asset>(c, "SELECT * FROM assets WHERE id = ?", id);
        // Returning here lets the empty transaction commit with nothing written.
        if (!stored) return;
        step = "Failed to archive asset: ";
        // The status is not checked first, so an asset that is already archived is archived again
        // and gets another ARCHIVE row.
        execute(c, "UPDATE assets SET status = '已失效', updated_at = CURRENT_TIMESTAMP WHERE id = ?", id);
        // The row names the field "status" and puts the stored name in the old-value slot. It
        // keeps the optional reason.
        log_history(c, HistoryEntry{"asset", id, "ARCHIVE", "status", stored->name, kArchivedStatus, op, reason});
    });
    return "null";
}

}  // namespace

// Adds the four asset commands to the registry, each under the name of its handler.
void register_asset_commands(CommandRegistry& registry) {
    registry.add("get_assets", get_assets);
    registry.add("add_asset", add_asset);
    registry.add("update_asset", update_asset);
    registry.add("archive_asset", archive_asset);
}

}  // namespace orvane
