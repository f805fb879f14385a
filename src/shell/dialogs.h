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
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "shell/bridge.h"

namespace orvane::shell {

void show_message_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done);
void show_open_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done);

// Answers the page's own alert, confirm and prompt boxes (the web view's
// "script-dialog" signal) with a box titled "Orvane". WebKit's stock box
// would be titled with the page address, which carries the bridge key.
// Runs the box modally on the main thread; always returns TRUE (handled).
gboolean show_script_dialog(GtkWindow* parent, WebKitScriptDialog* script);

// The user's download folder (created when missing).
std::string download_folder();
// `folder`/`name`, or "name (2).ext", "name (3).ext"… when that exists.
// `name` is reduced to its last path component first.
std::string unique_download_path(const std::string& folder, const std::string& name);

}  // namespace orvane::shell
