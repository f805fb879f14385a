/*
 * Shows the GTK dialogs behind the page: message boxes and open-file choosers requested through
 * the bridge, WebKit's own alert, confirm and prompt dialogs, and the save location for downloads.
 * The bridge dialogs do not block; their BridgeDone callback moves to the heap and is called once,
 * from the dialog's response path. The script dialog instead blocks in a nested loop until it is
 * answered. Arguments are read leniently, so a missing or wrongly typed key counts as empty or
 * false.
 */
#include "shell/dialogs.h"

#include <filesystem>
#include <vector>

namespace orvane::shell {

namespace {

// Empty when args is not an object, lacks the key or holds a non-string under it.
std::string text_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object()) return "";
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : "";
}

// True only for a boolean true; a missing key, another type or non-object args give false.
bool flag_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object()) return false;
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// A stock button's label ("_OK", "_Cancel", "_Yes", "_No") in the process
// language, from GTK's own translations: the labels its file choosers show.
const char* stock_label(const char* label) { return g_dgettext("gtk30", label); }

}  // namespace

void show_message_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done) {
    const std::string kind = text_arg(args, "kind");
    const std::string buttons = text_arg(args, "buttons");
    // A dialog asks a question when "confirm" is set or the buttons are "OkCancel" or "YesNo";
    // only then does it get a second button and a true/false answer.
    const bool confirm = flag_arg(args, "confirm") || buttons == "OkCancel" || buttons == "YesNo";
    // Kind takes precedence: "warning" and "error" keep their icons even when confirming;
    // otherwise a confirmation is a question and anything else is info.
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                          : kind == "error" ? GTK_MESSAGE_ERROR
                          : confirm         ? GTK_MESSAGE_QUESTION
                                            : GTK_MESSAGE_INFO;

    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                               GTK_BUTTONS_NONE, "%s", text_arg(args, "message").c_str());
    std::string title = text_arg(args, "title");
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Orvane" : title.c_str());

    std::string ok = text_arg(args, "okLabel");
    std::string cancel = text_arg(args, "cancelLabel");
    // Custom labels win; otherwise "YesNo" gives Yes and No and any other value gives OK and
    // Cancel, in GTK's translation.
    if (ok.empty()) ok = stock_label(buttons == "YesNo" ? "_Yes" : "_OK");
    if (cancel.empty()) cancel = stock_label(buttons == "YesNo" ? "_No" : "_Cancel");
    if (confirm) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    // A plain message replies null at once, before the user closes it, and the dialog is destroyed
    // on any response.
    if (!confirm) {
        done(BridgeReply::value("null"));
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    } else {
        // The callback moves to the heap because the response closure outlives this call; the
        // destroy notify below frees it.
        auto* pending = new BridgeDone(std::move(done));
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                auto* reply = static_cast<BridgeDone*>(data);
                // Only OK answers true; Cancel, Escape or closing the window answers false.
                // Clearing the callback keeps the destroy notify from replying a second time.
                if (*reply) {
                    (*reply)(BridgeReply::value(response == GTK_RESPONSE_OK ? "true" : "false"));
                    *reply = nullptr;
                }
                gtk_widget_destroy(GTK_WIDGET(d));
            }),
            pending,
            +[](gpointer data, GClosure*) {
                // Runs when the handler is disconnected, at the latest when the dialog is
                // destroyed; replying false covers a dialog torn down without any response.
                auto* reply = static_cast<BridgeDone*>(data);
                if (*reply) (*reply)(BridgeReply::value("false"));  // closed without an answer
                delete reply;
            },
            GConnectFlags(0));
    }
    gtk_widget_show(dialog);
}

gboolean show_script_dialog(GtkWindow* parent, WebKitScriptDialog* script) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
    // Alerts get a single OK button; confirm, before-unload and prompt dialogs also get Cancel.
    const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(script));
    gtk_window_set_title(GTK_WINDOW(dialog), "Orvane");
    if (asks) gtk_dialog_add_button(GTK_DIALOG(dialog), stock_label("_Cancel"), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), stock_label("_OK"), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    GtkWidget* entry = nullptr;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry = gtk_entry_new();
        const char* initial = webkit_script_dialog_prompt_get_default_text(script);
        gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
        // Pressing Enter in the entry triggers the default response, OK.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 36);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
        gtk_widget_show(entry);
    }

    // Blocks in a nested main loop until a button is pressed or the dialog is closed.
    const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(script, ok);
    } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok) {
        webkit_script_dialog_prompt_set_text(script, gtk_entry_get_text(GTK_ENTRY(entry)));
    }  // a cancelled prompt answers null
    gtk_widget_destroy(dialog);
    // TRUE tells WebKit the dialog has been handled, so its default dialog is not shown.
    return TRUE;
}

void show_open_dialog(GtkWindow* parent, const nlohmann::json& args, BridgeDone done, const std::string& start_folder) {
    const bool directory = flag_arg(args, "directory");
    const bool multiple = flag_arg(args, "multiple");
    std::string title = text_arg(args, "title");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), parent,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
    // Without defaultPath, the chooser opens in start_folder made absolute, if one is given. A
    // directory defaultPath becomes the current folder, and any other path preselects that file.
    std::string start = text_arg(args, "defaultPath");
    if (start.empty()) {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::absolute(start_folder, ec);
        if (!start_folder.empty() && !ec)
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    } else if (std::filesystem::is_directory(start)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    } else {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), start.c_str());
    }
    // Filters apply only when picking files, not folders; non-object filters and non-string
    // extensions are skipped.
    if (args.is_object() && args.contains("filters") && args["filters"].is_array() && !directory) {
        for (const auto& f : args["filters"]) {
            if (!f.is_object()) continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            std::string name = f.value("name", std::string());
            gtk_file_filter_set_name(filter, name.c_str());
            if (f.contains("extensions") && f["extensions"].is_array()) {
                for (const auto& e : f["extensions"]) {
                    if (!e.is_string()) continue;
                    std::string ext = e.get<std::string>();
                    if (ext == "*") {
                        gtk_file_filter_add_pattern(filter, "*");
                        continue;
                    }
                    // Case-insensitive: "*.[dD][bB]".
                    std::string pattern = "*.";
                    // Each letter becomes a two-case bracket and other characters stay as they
                    // are: "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
                    for (unsigned char c : ext) {
                        if (g_ascii_isalpha(c)) {
                            pattern += '[';
                            pattern += char(g_ascii_tolower(c));
                            pattern += char(g_ascii_toupper(c));
                            pattern += ']';
                        } else {
                            pattern += char(c);
                        }
                    }
                    gtk_file_filter_add_pattern(filter, pattern.c_str());
                }
            }
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        }
    }
    // The callback is owned by the chooser's object data, so it is freed when the chooser is
    // finalised, whether or not a response arrived.
    auto* pending = new BridgeDone(std::move(done));
    g_object_set_data_full(
        G_OBJECT(chooser), "orvane-reply", pending, +[](gpointer data) { delete static_cast<BridgeDone*>(data); });
    g_signal_connect(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
            auto* reply = static_cast<BridgeDone*>(g_object_get_data(G_OBJECT(d), "orvane-reply"));
            nlohmann::json answer = nullptr;
            // On accept, a multiple-selection chooser answers an array of paths and a single one
            // answers its first path; cancel or close answers null.
            if (response == GTK_RESPONSE_ACCEPT) {
                GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                std::vector<std::string> paths;
                for (GSList* l = files; l; l = l->next) {
                    paths.emplace_back(static_cast<char*>(l->data));
                }
                g_slist_free_full(files, g_free);
                bool multiple = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(d));
                if (multiple)
                    answer = paths;
                else if (!paths.empty())
                    answer = paths.front();
            }
            (*reply)(BridgeReply::value(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
            // Releases the reference returned by gtk_file_chooser_native_new, after the reply has
            // been sent.
            g_object_unref(d);
        }),
        nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void ask_download_destination(GtkWindow* parent, WebKitDownload* download, const char* suggested) {
    // Only the final name component of the suggestion is used: "../x/report.pdf" gives
    // "report.pdf", and an empty, "." or ".." name becomes "download".
    std::filesystem::path name = std::filesystem::path(suggested ? suggested : "").filename();
    if (name.empty() || name == "." || name == "..") name = "download";
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("保存文件", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), download_folder().c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    // The chooser keeps its own reference to the download until it is finalised, so the response
    // handler can still reach it.
    g_object_set_data_full(G_OBJECT(chooser), "orvane-download", g_object_ref(download), g_object_unref);
    g_signal_connect(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
            auto* pending = WEBKIT_DOWNLOAD(g_object_get_data(G_OBJECT(d), "orvane-download"));
            // Only an accepted choice that yields a URI sets the destination; every other outcome
            // cancels the download.
            char* uri = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(d)) : nullptr;
            if (uri) {
                webkit_download_set_allow_overwrite(pending, TRUE);  // the box has asked before replacing
                webkit_download_set_destination(pending, uri);
                g_free(uri);
            } else {
                webkit_download_cancel(pending);
            }
            g_object_unref(d);
        }),
        nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::string download_folder() {
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // The user's XDG download folder, or Downloads under the home folder when none is configured.
    // It is created if missing, and the path is returned even if creation fails.
    std::filesystem::path dir = special ? special : std::filesystem::path(g_get_home_dir()) / "Downloads";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

}  // namespace orvane::shell
