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
// The box opens at "defaultPath" (a folder, or a file to preselect); without
// one, in `start_folder`, the window's data folder, where the backups that a
// restore picks from are written.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "shell/bridge.h"

namespace orvane::shell {

void show_message_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done);
void show_open_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done, const std::string& start_folder);

// Answers the page's own alert, confirm and prompt boxes (the web view's
// "script-dialog" signal) with a box titled "Orvane". WebKit's stock box
// would be titled with the page address, which carries the bridge key.
// Runs the box modally on the main thread; always returns TRUE (handled).
gboolean show_script_dialog(GtkWindow* parent, WebKitScriptDialog* script);

// Asks where a download that the page started goes: a save box titled
// "保存文件", modal over `parent`, opening in the user's download folder with
// the suggested name (its last path component), asking before it replaces a
// file. The download waits meanwhile (the caller's "decide-destination"
// handler returns TRUE); the chosen file becomes its destination, and a
// cancelled box cancels it, so nothing is written. Holds the download until
// answered.
void ask_download_destination(GtkWindow* parent, WebKitDownload* download, const char* suggested);

// The user's download folder (created when missing).
std::string download_folder();

}  // namespace orvane::shell
