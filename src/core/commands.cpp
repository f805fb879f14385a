// The native core's own commands.
#include "core/commands.h"

#include "core/backup.h"
#include "core/history.h"
#include "core/json_writer.h"
#include "core/restore.h"
#include "core/schema.h"

namespace orvane {

void register_core_commands(CommandRegistry& registry) {
    // A reply body must be JSON text, so a command with no result returns the literal "null".
    registry.add("init_db", [](const AppState& state, const Args&) {
        init_db(state);
        return std::string("null");
    });
    registry.add("get_object_history", [](const AppState& state, const Args& args) {
        auto object_type = args.text("objectType");
        auto object_id = args.integer("objectId");
        // The object type text and id are passed to the reader unchanged.
        return object_history_json(state, object_type, object_id);
    });
    registry.add("get_all_history", [](const AppState& state, const Args& args) {
        // An absent limit stays nullopt, and all_history_json then applies its default of 200.
        auto limit = args.optional_integer("limit");
        return all_history_json(state, limit);
    });
    registry.add("backup_database",
                 [](const AppState& state, const Args&) { return json_string(backup_database(state)); });
    registry.add("restore_database", [](const AppState& state, const Args& args) {
        auto file_path = args.text("filePath");
        restore_database(state, file_path);
        return std::string("null");
    });
}

}  // namespace orvane
