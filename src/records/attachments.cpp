// The attachment commands: rows that name files. No file is read, copied,
// moved or deleted here, and no audit row is written.
#include <string>

#include "core/args.h"
#include "core/failure.h"
#include "core/query.h"
#include "core/records.h"
#include "records/families.h"

namespace orvane {
namespace {

// With assetId: that asset's attachments (eventId is not looked at); else
// with eventId: that event's; else every attachment, the latest upload first.
std::string get_attachments(const AppState& state, const Args& args) {
    const auto asset_id = args.optional_integer("assetId");
    const auto event_id = args.optional_integer("eventId");
    return with_failure_text("Failed to fetch attachments: ", [&] {
        if (asset_id)
            return fetch_all_json<Attachment>(*state.pool, "SELECT * FROM attachments WHERE asset_id = ?", *asset_id);
        if (event_id)
            return fetch_all_json<Attachment>(*state.pool, "SELECT * FROM attachments WHERE event_id = ?", *event_id);
        return fetch_all_json<Attachment>(*state.pool, "SELECT * FROM attachments ORDER BY uploaded_at DESC");
    });
}

std::string add_attachment(const AppState& state, const Args& args) {
    const Attachment a = args.record<Attachment>("attachment");
    const int64_t id = with_failure_text("Failed to add attachment: ", [&] {
        return insert(*state.pool,
                      "INSERT INTO attachments (file_name, file_path, file_type, asset_id, event_id) "
                      "VALUES (?, ?, ?, ?, ?)",
                      a.file_name, a.file_path, a.file_type, a.asset_id, a.event_id);
    });
    return std::to_string(id);
}

// The schema's cascade removes the links that name this attachment.
std::string delete_attachment(const AppState& state, const Args& args) {
    const int64_t id = args.integer("id");
    with_failure_text("Failed to delete attachment: ",
                      [&] { execute(*state.pool, "DELETE FROM attachments WHERE id = ?", id); });
    return "null";
}

}  // namespace

void register_attachment_commands(CommandRegistry& registry) {
    registry.add("get_attachments", get_attachments);
    registry.add("add_attachment", add_attachment);
    registry.add("delete_attachment", delete_attachment);
}

}  // namespace orvane
