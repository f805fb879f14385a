#pragma once
// The record command families of this module, each registering its own
// commands; register_record_commands (commands.h) calls them all.
#include "core/registry.h"

namespace orvane {

// get_events, get_today_events, add_event, update_event, revoke_event
void register_event_commands(CommandRegistry& registry);
// get_assets, add_asset, update_asset, archive_asset
void register_asset_commands(CommandRegistry& registry);
// get_attachments, add_attachment, delete_attachment
void register_attachment_commands(CommandRegistry& registry);
// get_reminders, add_reminder, trigger_reminder
void register_reminder_commands(CommandRegistry& registry);
// search_events, search_assets
void register_search_commands(CommandRegistry& registry);

}  // namespace orvane
