/*
 * Opens the application's window around a WebKit view and serves the page from the custom orvane
 * scheme. Page files come from the bundled page, and POSTs under /ipc/ go to the Bridge, which
 * calls back into AppWindow::run for window, dialog and updater commands. A per-run key, put in
 * the start URL's fragment, must come with each IPC request and each script message. Injected
 * scripts report drag presses and strip frames back through a script message handler. The window's
 * own margin around the view is a resize strip that the window paints and handles itself.
 */
#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/bridge.h"
#include "shell/dialogs.h"
#include "shell/page_painter.h"
#include "shell/strip.h"
#include "shell/updater_commands.h"

namespace orvane::shell {

namespace {

// The custom scheme and the origin its pages carry; the origin plus a trailing slash is the prefix
// that serve, from_own_page and on_decide_policy accept.
constexpr const char* kScheme = "orvane";
constexpr const char* kOrigin = "orvane://app";
// Header each /ipc/ request must carry with the run's key; kGestureScript sets it on its own
// fetch.
constexpr const char* kKeyHeader = "X-Orvane-Key";
// Name of the script message handler; kGestureScript posts to
// window.webkit.messageHandlers.orvaneWindow, so the two must change together.
constexpr const char* kGestureHandler = "orvaneWindow";
// The window's own strip around the page (logical pixels): a press there
// resizes the window. The page never lies under it, so its scrollbars and
// edges stay the page's. Along the strip, this close to a corner a press
// resizes both ways.
constexpr int kResizeBorder = 6;
// Corner zone: with a 6-pixel strip, a press on the top strip within 16 pixels of the left edge
// resizes north-west rather than north.
constexpr int kResizeCorner = 16;

// Runs `fn` on the GTK main thread, later (from any thread, the main one too).
void on_main_thread(std::function<void()> fn) {
    // Put on the heap because the idle source outlives this call; the destroy notify passed last
    // deletes it after the single run.
    auto* job = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Runs once: returning G_SOURCE_REMOVE drops the source, which then calls the deleter.
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The body is handed over, not copied: replies run to tens of megabytes.
void finish_request(WebKitURISchemeRequest* request, int status, std::string body, const char* type) {
    // The string moves to the heap and the GBytes points into its buffer; the free func deletes it
    // when the last reference to the bytes goes, so the data lives as long as WebKit reads the
    // stream.
    auto* owned = new std::string(std::move(body));
    const gint64 size = gint64(owned->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    // Only the status code is set; no reason phrase is passed.
    webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The headers replace the response's own: the type goes in here too.
    soup_message_headers_append(headers, "Content-Type", type);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The local references are released here; what the finished request still needs it holds
    // itself.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The whole request body, or nullopt when it cannot be read or is too large.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
    // The caller owns the returned stream, hence the unref on every exit below; with no body at
    // all the result is an empty string, not nullopt.
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    std::string body;
    if (!stream) return body;
    // Reads in 64 KiB chunks into a stack buffer.
    char buf[65536];
    while (true) {
        GError* error = nullptr;
        gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, &error);
        // A negative count comes with `error` set; it is freed and the whole body counts as
        // unreadable.
        if (n < 0) {
            g_error_free(error);
            g_object_unref(stream);
            return std::nullopt;
        }
        if (n == 0) break;
        body.append(buf, size_t(n));
        // 256 << 20 is 268,435,456 bytes (256 MiB); the test runs after each append, so a body of
        // exactly that size passes and one byte more is refused.
        if (body.size() > (size_t(256) << 20)) {
            g_object_unref(stream);
            return std::nullopt;
        }
    }
    g_object_unref(stream);
    return body;
}

// Finds the drag regions of the page (elements marked `data-drag-region`,
// without the interactive elements inside them), starts a window move on a
// press there and toggles maximisation on a double press.
constexpr const char* kGestureScript = R"JS(
(() => {
  const key = new URLSearchParams(location.hash.slice(1)).get('key') || '';
  const post = (message) =>
    window.webkit.messageHandlers.orvaneWindow.postMessage(JSON.stringify({key, ...message}));
  const interactive = 'button,a,input,select,textarea,label,[contenteditable],[data-no-drag]';
  const inRegion = (target) => {
    if (!(target instanceof Element)) return false;
    const region = target.closest('[data-drag-region]');
    if (!region) return false;
    const stop = target.closest(interactive);
    return !stop || !region.contains(stop) || stop === region;
  };
  let lastToggle = 0;
  const toggle = () => {
    const now = Date.now();
    if (now - lastToggle < 400) return;
    lastToggle = now;
    fetch('/ipc/' + encodeURIComponent('plugin:window|internal_toggle_maximize'), {
      method: 'POST', headers: {'X-Orvane-Key': key, 'Content-Type': 'application/json'}, body: '{}'
    }).catch(() => {});
  };
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !inRegion(e.target)) return;
    if (e.detail >= 2) { toggle(); return; }
    e.preventDefault();
    post({action: 'drag'});
  }, true);
  window.addEventListener('dblclick', (e) => { if (e.button === 0 && inRegion(e.target)) toggle(); }, true);
})();
)JS";

// Tells the page that the window was maximised or restored, whichever way
// (its own button, a double press on the title bar, the window manager).
constexpr const char* kMaximizedScript =
    "window.dispatchEvent(new CustomEvent('orvane-window-state', {detail: {maximized: true}}))";
// Both scripts are run by on_window_state whenever the maximised bit changes, whatever changed it.
constexpr const char* kRestoredScript =
    "window.dispatchEvent(new CustomEvent('orvane-window-state', {detail: {maximized: false}}))";

// Owns the window, view and web context of one run and answers the Bridge's platform commands
// through run(); each GTK callback gets this object as user data, so it must outlive the window,
// which run_window keeps by never deleting it.
class AppWindow : public PlatformCommands {
public:
    // The key is made once per window; open() puts it in the start URL's fragment, where
    // kGestureScript reads it, and serve and on_gesture_message compare against it.
    explicit AppWindow(const WindowRun& run)
        : run_(run), key_(make_bridge_key()), bridge_(*run.dispatcher, *run.context->capability, *this) {}

    void open();

    bool run(std::string_view component, std::string_view command, const nlohmann::json& args,
             BridgeDone done) override;

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    void serve(WebKitURISchemeRequest* request);
    bool from_own_page(WebKitURISchemeRequest* request) const;
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_gesture_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_strip_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_strip_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean on_strip_draw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean on_view_draw(GtkWidget*, cairo_t*, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    bool edge_at(GdkWindow* where, double x, double y, GdkWindowEdge* edge) const;
    void show_strip(bool shown);
    void queue_strip_draw();

    WindowRun run_;
    // The per-run bridge key, checked on each IPC request and each script message.
    std::string key_;
    Bridge bridge_;
    // All four pointers are set in open(); none of the handlers may run before it.
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    GtkWidget* view_widget_ = nullptr;
    // The last primary press on the view, for a window move that the page asks for.
    bool pressed_ = false;
    guint press_button_ = 0;
    // Root coordinates and event time of that press, handed to gtk_window_begin_move_drag when the
    // page's drag message comes after the press has been handled.
    gdouble press_x_root_ = 0, press_y_root_ = 0;
    guint32 press_time_ = 0;
    // The strip around the page: shown unless the window is maximised or
    // fullscreen (or not resizable), in what the page shows along its edges
    // as drawn.
    bool strip_ = false;
    // Frames the page reports for the strip; fed in on_gesture_message, consulted in on_view_draw
    // and painted in on_strip_draw.
    StripFrames strip_frames_;
};

void AppWindow::open() {
    const AppContext& ctx = *run_.context;
    const WindowConfig& wc = ctx.main_window();

    // Website data and cache live under the app folder's webview directory, in data and cache.
    std::filesystem::path web_data = std::filesystem::path(run_.app_folder) / "webview";
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", (web_data / "data").c_str(), "base-cache-directory",
                                        (web_data / "cache").c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps the data manager, so the local reference is dropped.
    g_object_unref(data);

    // Every orvane: request, page file or IPC, reaches serve through this handler; no destroy
    // notify is given, as this object is never freed.
    webkit_web_context_register_uri_scheme(web_context_, kScheme, &AppWindow::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Secure and CORS-enabled, so the page counts as a secure context and its fetches to its own
    // scheme are allowed.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    // Downloads that on_decide_policy asks for arrive here for a destination dialog.
    g_signal_connect(web_context_, "download-started", G_CALLBACK(&AppWindow::on_download_started), this);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Both scripts run at document start in the top frame only, before the page's own scripts.
    for (const char* source : {kGestureScript, kStripScript}) {
        WebKitUserScript* script =
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler(content, kGestureHandler);
    // The detailed signal name must match the handler name registered just above.
    g_signal_connect(content, (std::string("script-message-received::") + kGestureHandler).c_str(),
                     G_CALLBACK(&AppWindow::on_gesture_message), this);

    view_widget_ = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content, nullptr));
    // The view was given the content manager as a property, so the local reference is released.
    g_object_unref(content);
    view_ = WEBKIT_WEB_VIEW(view_widget_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // No inspector, no windows opened by script on their own and no swipe navigation.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&AppWindow::on_decide_policy), this);
    // The unary plus turns the capture-less lambda into a plain function pointer that G_CALLBACK
    // can take; the dialog is shown over this window.
    g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* script, gpointer self) {
                         return show_script_dialog(static_cast<AppWindow*>(self)->window_, script);
                     }),
                     this);
    g_signal_connect(view_widget_, "draw", G_CALLBACK(&AppWindow::on_view_draw), this);
    // Presses and releases on the view are watched only to remember the last primary press; the
    // handlers return FALSE, so the page still gets them.
    gtk_widget_add_events(view_widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(view_widget_, "button-press-event", G_CALLBACK(&AppWindow::on_button_press), this);
    g_signal_connect(view_widget_, "button-release-event", G_CALLBACK(&AppWindow::on_button_release), this);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, wc.title.c_str());
    gtk_window_set_default_size(window_, wc.width, wc.height);
    GdkGeometry hints{};
    hints.min_width = wc.min_width;
    hints.min_height = wc.min_height;
    // Only the minimum size is hinted; the default size is just the first size.
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(window_, wc.decorations);
    gtk_window_set_resizable(window_, wc.resizable);
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    // Transparency needs the flag, a compositing screen and an RGBA visual; lacking any of them
    // the window stays opaque and the view keeps its background.
    if (wc.transparent && gdk_screen_is_composited(screen)) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
            gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view_, &clear);
        }
    }
    // The pixbuf wraps ctx.icon's RGBA bytes without copying and with no destroy function, so they
    // must outlive it; the rowstride is kSize * 4 bytes for 8-bit RGBA with alpha.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(ctx.icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, WindowIcon::kSize,
                                               WindowIcon::kSize, WindowIcon::kSize * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, icon);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);

    // Closing the window ends the process at once (nothing is flushed but
    // standard output).
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         std::fflush(nullptr);
                         // _Exit skips destructors and atexit handlers; the flush before it is all
                         // the cleanup done.
                         std::_Exit(0);
                     }),
                     nullptr);

    // Window-state changes show or hide the strip and tell the page about maximisation.
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&AppWindow::on_window_state), this);

    // The strip is the window's own area around the view: it paints it and
    // takes its presses.
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    // Motion is watched as well, to set the resize cursor over the strip.
    gtk_widget_add_events(GTK_WIDGET(window_), GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(&AppWindow::on_strip_press), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(&AppWindow::on_strip_motion), this);
    g_signal_connect(window_, "draw", G_CALLBACK(&AppWindow::on_strip_draw), this);
    // Sets the view's margins before it is added, so the first layout already leaves room for the
    // strip.
    show_strip(wc.resizable);

    gtk_container_add(GTK_CONTAINER(window_), view_widget_);
    std::string start = std::string(kOrigin) + "/" + wc.url + "#key=" + key_;
    webkit_web_view_load_uri(view_, start.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
}

bool AppWindow::from_own_page(WebKitURISchemeRequest* request) const {
    if (webkit_uri_scheme_request_get_web_view(request) != view_) return false;
    const char* page = webkit_web_view_get_uri(view_);
    if (!page || !g_str_has_prefix(page, (std::string(kOrigin) + "/").c_str())) return false;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    // A request with no Origin header passes here; serve still demands the key.
    return !origin || std::string_view(origin) == kOrigin;
}

void AppWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<AppWindow*>(self)->serve(request);
}

void AppWindow::serve(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A null path is taken as the root.
    std::string path = raw_path ? raw_path : "/";
    if (!g_str_has_prefix(uri, (std::string(kOrigin) + "/").c_str()) && std::string_view(uri) != kOrigin) {
        finish_request(request, 404, "Not found", "text/plain");
        return;
    }

    if (path.starts_with("/ipc/")) {
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* key = headers ? soup_message_headers_get_one(headers, kKeyHeader) : nullptr;
        // POST, a request from the own page and a matching key are all required; a miss on any of
        // them gives the same 403.
        if (!method || std::string_view(method) != "POST" || !from_own_page(request) ||
            !bridge_key_matches(key ? key : "", key_)) {
            finish_request(request, 403, "Forbidden", "text/plain");
            return;
        }
        // The body is read in full before dispatch; a read error or one over 256 MiB gives 400
        // with a JSON error body.
        auto body = read_body(request);
        if (!body) {
            finish_request(request, 400, BridgeReply::error("the request body could not be read").body,
                           "application/json");
            return;
        }
        // The part after "/ipc/" (5 characters), percent-decoded:
        // /ipc/plugin%3Awindow%7Cinternal_toggle_maximize, as the gesture script sends it, becomes
        // plugin:window|internal_toggle_maximize.
        std::string name = percent_decode(path.substr(5));
        // The extra reference keeps the request alive until the reply callback, perhaps on another
        // thread, has finished it; it is dropped just after the finish.
        g_object_ref(request);
        bridge_.handle(name, *body, run_.context->main_window().label, [request](BridgeReply reply) {
            // Replies can come from any thread (updater commands answer from their own), so the
            // request is always finished on the GTK main thread.
            on_main_thread([request, reply = std::move(reply)]() mutable {
                finish_request(request, reply.status, std::move(reply.body), "application/json");
                g_object_unref(request);
            });
        });
        return;
    }

    // The path is decoded before lookup; a path that matches no page file gets 404.
    const PageFile* file = resolve_page_file(*run_.context->page, percent_decode(path));
    if (!file) {
        finish_request(request, 404, "Not found", "text/plain");
        return;
    }
    // The temporary std::string lives to the end of the full expression, so its c_str stays valid
    // through finish_request.
    finish_request(request, 200, decode_page_file(*file), std::string(content_type_for(file->path)).c_str());
}

// Responses WebKit cannot display become downloads; a navigation stays in the view only toward the
// app's own origin, its blob URLs or about:blank; everything else is ignored, and a new-window
// request made by a user gesture with an http, https, mailto or tel URI goes to the desktop's
// default handler first.
gboolean AppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        // FALSE leaves supported responses to WebKit's default handling.
        return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    std::string_view target = uri ? uri : "";

    const std::string own = std::string(kOrigin) + "/";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (target.starts_with(own) || target.starts_with("blob:" + own) || target == "about:blank")) {
        return FALSE;  // WebKit's default: use
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && webkit_navigation_action_is_user_gesture(action)) {
        for (const char* scheme : {"http://", "https://", "mailto:", "tel:"}) {
            if (g_ascii_strncasecmp(uri, scheme, std::strlen(scheme)) == 0) {
                GError* error = nullptr;
                if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
                    std::fprintf(stderr, "cannot open %s: %s\n", uri, error->message);
                    g_error_free(error);
                }
                break;
            }
        }
    }
    // Every request not allowed above, opened externally or not, stays out of the view.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Handles messages from the injected scripts: a JSON text with the run's key, and then a strip
// frame or a drag request.
void AppWindow::on_gesture_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    // The false argument turns off exceptions; invalid JSON yields a discarded value, which is not
    // an object and is dropped below.
    auto message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (!message.is_object() || !message.contains("key") || !message["key"].is_string() ||
        !bridge_key_matches(message["key"].get<std::string>(), w->key_)) {
        return;
    }
    // The page is not trusted to send what the script sends: a message
    // without a text action is dropped, as one with a wrong key is.
    auto found = message.find("action");
    if (found == message.end() || !found->is_string()) return;
    const std::string& action = found->get_ref<const std::string&>();
    if (action == "frame") {
        // Painted when the view next draws (on_view_draw).
        if (auto frame = parse_strip_frame(message)) w->strip_frames_.reported(std::move(*frame));
        return;
    }
    // A move starts only while a primary press on the view is still held (set by on_button_press,
    // cleared on release) and the window is not maximised; clearing pressed_ makes a second drag
    // message for the same press do nothing.
    if (action == "drag" && w->pressed_ && !gtk_window_is_maximized(w->window_)) {
        w->pressed_ = false;
        gtk_window_begin_move_drag(w->window_, gint(w->press_button_), gint(w->press_x_root_), gint(w->press_y_root_),
                                   w->press_time_);
    }
}

// The strip is shown only when the window is resizable and neither maximised nor fullscreen; the
// page is told whenever the maximised bit flips.
gboolean AppWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    constexpr auto kFilled = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    // A change in either bit recomputes the strip: leaving fullscreen for a maximised state keeps
    // it hidden, since the new state still has a filled bit.
    if (event->changed_mask & kFilled) {
        w->show_strip(w->run_.context->main_window().resizable && !(event->new_window_state & kFilled));
    }
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        webkit_web_view_evaluate_javascript(w->view_, maximized ? kMaximizedScript : kRestoredScript, -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
    // FALSE lets the event go on to other handlers.
    return FALSE;
}

// The strip is nothing but the view's margins: kResizeBorder pixels of the window on every side
// when shown, none otherwise; strip_ is what edge_at and the draw handlers test.
void AppWindow::show_strip(bool shown) {
    strip_ = shown;
    const int width = shown ? kResizeBorder : 0;
    gtk_widget_set_margin_start(view_widget_, width);
    gtk_widget_set_margin_end(view_widget_, width);
    gtk_widget_set_margin_top(view_widget_, width);
    gtk_widget_set_margin_bottom(view_widget_, width);
    // Clears a resize cursor left by on_strip_motion; before the window is realized there is no
    // GdkWindow to reset.
    if (!shown && gtk_widget_get_realized(GTK_WIDGET(window_)))
        gdk_window_set_cursor(gtk_widget_get_window(GTK_WIDGET(window_)), nullptr);
}

// Only the strip: a draw of the whole window would draw the view too, in
// the page's last frame whatever it is.
void AppWindow::queue_strip_draw() {
    // Four bands kResizeBorder wide along the top, bottom, left and right edges, overlapping at
    // the corners.
    GtkWidget* widget = GTK_WIDGET(window_);
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    gtk_widget_queue_draw_area(widget, 0, 0, width, kResizeBorder);
    gtk_widget_queue_draw_area(widget, 0, height - kResizeBorder, width, kResizeBorder);
    gtk_widget_queue_draw_area(widget, 0, 0, kResizeBorder, height);
    gtk_widget_queue_draw_area(widget, width - kResizeBorder, 0, kResizeBorder, height);
}

// Finds the edge for a point on the window's own GdkWindow, in its coordinates; false when the
// strip is hidden, the event came from another GdkWindow such as the view's, or the point lies
// inside the border.
bool AppWindow::edge_at(GdkWindow* where, double x, double y, GdkWindowEdge* edge) const {
    // Only the window's own area, not the view's, is the strip.
    if (!strip_ || where != gtk_widget_get_window(GTK_WIDGET(window_))) return false;
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(window_));
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(window_));
    // Points at least kResizeBorder from every side lie under the view, not on the strip.
    if (x >= kResizeBorder && x < width - kResizeBorder && y >= kResizeBorder && y < height - kResizeBorder)
        return false;
    // Corners use the wider 16-pixel zone: on an 800-wide window, x 10, y 2 is top and left, so
    // north-west; x 100, y 2 is neither corner and gives north.
    const bool left = x < kResizeCorner, right = x >= width - kResizeCorner;
    const bool top = y < kResizeCorner, bottom = y >= height - kResizeCorner;
    if (top && left)
        *edge = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (top && right)
        *edge = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (bottom && left)
        *edge = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (bottom && right)
        *edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (y < kResizeBorder)
        *edge = GDK_WINDOW_EDGE_NORTH;
    else if (y >= height - kResizeBorder)
        *edge = GDK_WINDOW_EDGE_SOUTH;
    else if (x < kResizeBorder)
        *edge = GDK_WINDOW_EDGE_WEST;
    else
        *edge = GDK_WINDOW_EDGE_EAST;
    return true;
}

// Remembers the primary press and returns FALSE, so the page still gets it and its script may then
// ask for a move.
gboolean AppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    w->pressed_ = true;
    w->press_button_ = event->button;
    w->press_x_root_ = event->x_root;
    w->press_y_root_ = event->y_root;
    w->press_time_ = event->time;
    return FALSE;
}

gboolean AppWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
    if (event->button == GDK_BUTTON_PRIMARY) static_cast<AppWindow*>(self)->pressed_ = false;
    return FALSE;
}

// Starts a resize only for a single primary press on the strip; double and triple presses come as
// other event types and fall through, as do presses elsewhere.
gboolean AppWindow::on_strip_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    GdkWindowEdge edge;
    if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS ||
        !w->edge_at(event->window, event->x, event->y, &edge))
        return FALSE;
    gtk_window_begin_resize_drag(w->window_, edge, gint(event->button), gint(event->x_root), gint(event->y_root),
                                 event->time);
    // TRUE stops further handling of the press.
    return TRUE;
}

gboolean AppWindow::on_strip_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    GdkWindowEdge edge;
    if (!w->edge_at(event->window, event->x, event->y, &edge)) return FALSE;
    // Ordered as GdkWindowEdge's values, north-west first and south-east last, so an edge indexes
    // it directly.
    static constexpr const char* kCursors[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                               "e-resize",  "sw-resize", "s-resize",  "se-resize"};
    // A name the cursor theme lacks gives null, which sets no cursor of its own on the window.
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), kCursors[edge]);
    gdk_window_set_cursor(event->window, cursor);
    if (cursor) g_object_unref(cursor);
    return TRUE;
}

// Each view draw is reported to strip_frames_; when it answers true and the strip is shown, only
// the strip is queued, so its painting keeps pace with the view's frames.
gboolean AppWindow::on_view_draw(GtkWidget*, cairo_t*, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    if (w->strip_frames_.view_drawn() && w->strip_) w->queue_strip_draw();
    return FALSE;
}

// Fills the whole window area with the painted frame's fill colour, then, with the strip shown,
// the pieces strip_pieces computes for the current size and border.
gboolean AppWindow::on_strip_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    const StripFrame& frame = w->strip_frames_.painted();
    cairo_save(cr);
    // SOURCE replaces the pixels, alpha included, instead of blending over what was there, which
    // matters for a transparent window.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, frame.fill.r, frame.fill.g, frame.fill.b);
    cairo_paint(cr);
    if (w->strip_) {
        for (const StripPiece& piece : strip_pieces(frame, gtk_widget_get_allocated_width(widget),
                                                    gtk_widget_get_allocated_height(widget), kResizeBorder)) {
            cairo_set_source_rgb(cr, piece.color.r, piece.color.g, piece.color.b);
            cairo_rectangle(cr, piece.x, piece.y, piece.width, piece.height);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
    return FALSE;  // the view draws over it
}

void AppWindow::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, const gchar* suggested, gpointer w) -> gboolean {
                         ask_download_destination(static_cast<AppWindow*>(w)->window_, d, suggested);
                         return TRUE;
                     }),
                     self);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer) {
                         // A cancellation by the user stays quiet; other failures go to standard
                         // error.
                         if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
                             return;
                         std::fprintf(stderr, "download failed: %s\n", error ? error->message : "unknown error");
                     }),
                     nullptr);
}

// Platform commands passed on by the Bridge: window and dialog ones run here, updater ones on a
// thread of their own; false means this command is not handled here.
bool AppWindow::run(std::string_view component, std::string_view command, const nlohmann::json& args, BridgeDone done) {
    if (component == "window") {
        if (command == "is_maximized") {
            done(BridgeReply::value(gtk_window_is_maximized(window_) ? "true" : "false"));
        } else if (command == "minimize") {
            gtk_window_iconify(window_);
            done(BridgeReply::value("null"));
        } else if (command == "maximize") {
            gtk_window_maximize(window_);
            done(BridgeReply::value("null"));
        } else if (command == "unmaximize") {
            gtk_window_unmaximize(window_);
            done(BridgeReply::value("null"));
        } else if (command == "internal_toggle_maximize") {
            // The toggle the gesture script asks for on a double press in a drag region.
            if (gtk_window_is_maximized(window_))
                gtk_window_unmaximize(window_);
            else
                gtk_window_maximize(window_);
            done(BridgeReply::value("null"));
        } else if (command == "close") {
            done(BridgeReply::value("null"));
            // Let the reply go out first; the close then ends the process.
            on_main_thread([this] { gtk_window_close(window_); });
        } else {
            return false;
        }
        return true;
    }
    if (component == "dialog") {
        if (command == "message") {
            // The dialogs take the done callback and answer when the user has chosen.
            show_message_dialog(window_, args, std::move(done));
            return true;
        }
        if (command == "open") {
            show_open_dialog(window_, args, std::move(done), run_.app_folder);
            return true;
        }
        return false;
    }
    if (component == "updater" && (command == "check" || command == "download_and_install")) {
        Updater* updater = run_.updater;
        char** argv = run_.argv;
        // The command is copied into a std::string, as the view may not outlive this call; the
        // detached thread owns done and blocks on the network away from the UI thread.
        std::thread([updater, command = std::string(command), done = std::move(done), argv] {
            run_updater_command(updater, command, done, [updater, argv] {
                // Give the page its reply, then come back as the new program.
                on_main_thread([updater, argv] {
                    // 500 ms after the reply has reached the main thread, the process is replaced;
                    // restart returns only when exec fails, which is reported before the pair is
                    // freed.
                    g_timeout_add(
                        500,
                        +[](gpointer data) -> gboolean {
                            auto* pair = static_cast<std::pair<Updater*, char**>*>(data);
                            pair->first->restart(pair->second);
                            std::fprintf(stderr, "restart after the update failed\n");
                            delete pair;
                            return G_SOURCE_REMOVE;
                        },
                        new std::pair<Updater*, char**>(updater, argv));
                });
            });
        }).detach();
        return true;
    }
    return false;
}

}  // namespace

// Sets up GTK and runs its main loop for the rest of the process; a display that cannot be opened
// throws before any window exists.
void run_window(const WindowRun& run) {
    g_set_prgname("orvane");
    // Called before gtk_init_check, so its choice is in place before GTK starts.
    choose_page_painter();
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    g_set_application_name(run.context->config.product_name.c_str());
    auto* window = new AppWindow(run);  // lives until the process ends
    window->open();
    gtk_main();
    // Reached only when the main loop quits without the destroy handler having ended the process
    // first.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace orvane::shell
