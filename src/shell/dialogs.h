#pragma once
// The native boxes of the "dialog" platform commands (GTK, main thread only).
//
// "plugin:dialog|message" arguments:
//   {"message": text, "title"?: text, "kind"?: "info"|"warning"|"error",
//    "buttons"?: "Ok"|"OkCancel"|"YesNo", "confirm"?: bool,
//    "okLabel"?: text, "cancelLabel"?: text}
// A confirmation ("confirm": true, or buttons "OkCancel"/"YesNo") replies
// true or false once answered; anything else is an alert, which replies null
// at once and stays on screen until dismissed.
//
// "plugin:dialog|open" arguments:
//   {"filters"?: [{"name": text, "extensions": [text]}], "multiple"?: bool,
//    "directory"?: bool, "title"?: text, "defaultPath"?: text}
// Replies the chosen path (an array of paths with "multiple"), or null.
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <string>

#include "shell/bridge.h"

namespace orvane::shell {

void show_message_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done);
void show_open_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done);

// The user's download folder (created when missing).
std::string download_folder();
// `folder`/`name`, or "name (2).ext", "name (3).ext"… when that exists.
// `name` is reduced to its last path component first.
std::string unique_download_path(const std::string& folder, const std::string& name);

}  // namespace orvane::shell
