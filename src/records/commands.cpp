/*
 * Registers every record command by calling each family's own registration in turn: events,
 * assets, attachments, reminders, then the searches.
 */
#include "records/commands.h"

#include "records/families.h"

namespace orvane {

void register_record_commands(CommandRegistry& registry) {
    register_event_commands(registry);
    register_asset_commands(registry);
    register_attachment_commands(registry);
    register_reminder_commands(registry);
    register_search_commands(registry);
}

}  // namespace orvane
