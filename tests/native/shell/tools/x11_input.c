/* x11_input TITLE STEP...: drives the window titled TITLE (UTF-8, matched
 * against _NET_WM_NAME, else WM_NAME) the way a user would, through the XTEST
 * extension. Of the mapped windows of that title it
 * takes the topmost (a message box over the main window, when one is open),
 * gives it the input focus and then runs each step in order:
 *   click:X,Y   press and release the first button at X,Y inside the window
 *               (a negative X counts from the window's right edge, a
 *               negative Y from its bottom edge: -1 is the last pixel)
 *   point:X,Y   move the pointer to X,Y inside the window (X, Y as for click)
 *   drag:X,Y,DX,DY  press the first button at X,Y inside the window (as for
 *               click), move the pointer by DX,DY in small steps, release
 *   geometry    print the window's "X Y WIDTH HEIGHT" on the screen
 *   pixel:X,Y   print the colour shown at X,Y inside the window as RRGGBB
 *   find:RRGGBB print "X Y WIDTH HEIGHT" (inside the window) of the smallest
 *               box around the pixels shown in that colour (each channel
 *               within 8 of it); the step fails when there are none
 *   key:NAME    press and release the key of that keysym name (Tab, Return, space)
 *   type:TEXT   type the printable ASCII characters of TEXT
 *   sleep:MS    wait MS milliseconds
 *   watch:SX,SY,PX,PY  from here on, through every wait of the later steps,
 *               sample a point of the strip around the page (SX,SY) and the
 *               page's pixel beside it (PX,PY), both in one image of the
 *               window every 2 ms, against what they show now
 *   follow:MS   wait (sampling) until both watched points have changed from
 *               what they showed at "watch", at most MS ms; print
 *               "page MS strip MS ahead MS behind MS samples N": when each
 *               was first seen changed, how long the strip showed a change
 *               the page did not show yet and the reverse, and how many
 *               samples were taken; the step fails when either never changed
 *   wheel:X,Y,N,MS  point at X,Y inside the window and turn the wheel N
 *               notches (down when N > 0, up when N < 0), evenly over MS ms
 *   clipboard   print the text held by the CLIPBOARD selection and a newline
 *   count       print how many mapped windows carry TITLE and a newline
 *   wm          from here on, act as the window manager that the bare display
 *               lacks: answer the window's requests to be maximised or
 *               restored (_NET_WM_STATE client messages)
 *   maximize    maximise the window as the window manager would on its own
 *   restore     (a double press on its title bar): state and size
 *   state       print "maximized" or "normal" (the window's _NET_WM_STATE)
 *   await:STATE,MS  wait until the window's state is STATE ("maximized" or
 *               "normal"), at most MS ms (answering its requests meanwhile
 *               once "wm" was given); the step fails when it is not
 *   asked:MS    wait until the window asks the window manager to maximise or
 *               restore it (a _NET_WM_STATE message; answered only after
 *               "wm"), at most MS ms, counting from the start of the program;
 *               the step fails when it does not
 * Exit status 0 when every step ran, 1 when no such window or a step failed,
 * 2 for bad arguments or no display. */
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "x11_errors.h"

static void sleep_ms(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* The window manager's part: the display, whose root window's requests are
 * noted (step "asked"), and whether they are answered (step "wm"). */
static Display* wm_display = NULL;
static int wm_on = 0;

/* True when the window's _NET_WM_STATE holds both maximised atoms. */
static int is_maximized(Display* d, Window w) {
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom vert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    Atom horz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type;
    int format, has_vert = 0, has_horz = 0;
    unsigned long count, rest;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &rest, &data) == Success &&
        data) {
        for (unsigned long i = 0; i < count; ++i) {
            Atom a = ((Atom*)data)[i];
            has_vert |= a == vert;
            has_horz |= a == horz;
        }
        XFree(data);
    }
    return has_vert && has_horz;
}

/* Maximises or restores `w` the way a window manager does: the state
 * property, and the size of the screen or the size the window had before
 * (kept in a property of its own). */
static void set_maximized(Display* d, Window w, int on) {
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom kept = XInternAtom(d, "X11_INPUT_RESTORE_GEOMETRY", False);
    if (on == is_maximized(d, w)) return;
    if (on) {
        XWindowAttributes attrs;
        XGetWindowAttributes(d, w, &attrs);
        long geometry[4] = {attrs.x, attrs.y, attrs.width, attrs.height};
        XChangeProperty(d, w, kept, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)geometry, 4);
        Atom both[2] = {XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                        XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, (unsigned char*)both, 2);
        XMoveResizeWindow(d, w, 0, 0, (unsigned)DisplayWidth(d, DefaultScreen(d)),
                          (unsigned)DisplayHeight(d, DefaultScreen(d)));
    } else {
        XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, NULL, 0);
        Atom type;
        int format;
        unsigned long count, rest;
        unsigned char* data = NULL;
        if (XGetWindowProperty(d, w, kept, 0, 4, False, XA_CARDINAL, &type, &format, &count, &rest, &data) ==
                Success &&
            data && count == 4) {
            long* g = (long*)data;
            XMoveResizeWindow(d, w, (int)g[0], (int)g[1], (unsigned)g[2], (unsigned)g[3]);
        }
        if (data) XFree(data);
    }
    XSync(d, False);
}

/* Whether the window asked for a change of its state since the program
 * started (step "asked"). */
static int wm_asked = 0;

/* True for a request to maximise or restore a window. */
static int is_maximize_request(Display* d, XEvent* ev) {
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom vert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    Atom horz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    XClientMessageEvent* m = &ev->xclient;
    if (m->message_type != state) return 0;
    Atom first = (Atom)m->data.l[1], second = (Atom)m->data.l[2];
    return first == vert || first == horz || second == vert || second == horz;
}

/* Notes the requests that reached the root window, without answering them. */
static void note_wm_requests(Display* d) {
    XEvent ev;
    while (XCheckTypedEvent(d, ClientMessage, &ev)) wm_asked |= is_maximize_request(d, &ev);
}

/* Answers the _NET_WM_STATE requests that reached the root window. */
static void serve_wm_requests(Display* d) {
    XEvent ev;
    while (XCheckTypedEvent(d, ClientMessage, &ev)) {
        XClientMessageEvent* m = &ev.xclient;
        if (!is_maximize_request(d, &ev)) continue;
        wm_asked = 1;
        long action = m->data.l[0]; /* 0 remove, 1 add, 2 toggle */
        set_maximized(d, m->window, action == 2 ? !is_maximized(d, m->window) : action == 1);
    }
}

static long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

static unsigned long rgb_of(XImage* image, int x, int y);

/* The points watched (step "watch"): a point of the strip and the page's
 * pixel beside it, in the window's coordinates; what they showed at the
 * start; and what the samples since then saw. A point has changed when a
 * channel is more than 2 from what it showed at the start (two colours
 * within 2 are the same to the window tests). */
static struct {
    int on;
    Display* d;
    Window w;
    int x, y, width, height; /* the image holding both points */
    int sx, sy, px, py;      /* the points, inside that image */
    unsigned long strip0, page0;
    long start, last;            /* ms */
    long page_at, strip_at;      /* ms after the start, or -1 */
    long ahead, behind, samples; /* ms, ms, count */
} watch;

static int changed_from(unsigned long a, unsigned long b) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
        if (d > 2 || d < -2) return 1;
    }
    return 0;
}

/* Both watched points from one image, so that a sample never holds the
 * strip of one paint of the window and the page of another. */
static int watch_sample(unsigned long* strip, unsigned long* page) {
    XImage* image = XGetImage(watch.d, watch.w, watch.x, watch.y, (unsigned)watch.width, (unsigned)watch.height,
                              AllPlanes, ZPixmap);
    if (!image) return 0;
    *strip = rgb_of(image, watch.sx, watch.sy);
    *page = rgb_of(image, watch.px, watch.py);
    XDestroyImage(image);
    return 1;
}

static void watch_step(void) {
    unsigned long strip, page;
    if (!watch_sample(&strip, &page)) return;
    long t = now_ms();
    int strip_changed = changed_from(strip, watch.strip0), page_changed = changed_from(page, watch.page0);
    if (page_changed && watch.page_at < 0) watch.page_at = t - watch.start;
    if (strip_changed && watch.strip_at < 0) watch.strip_at = t - watch.start;
    if (strip_changed && !page_changed) watch.ahead += t - watch.last;
    if (page_changed && !strip_changed) watch.behind += t - watch.last;
    watch.last = t;
    ++watch.samples;
}

/* Waits, answering the window's requests meanwhile once "wm" was given and
 * sampling the watched points once "watch" was. */
static void pause_ms(long ms) {
    const long tick = watch.on ? 2 : 10, until = now_ms() + ms;
    for (long left = ms; left > 0; left = until - now_ms()) {
        wm_on ? serve_wm_requests(wm_display) : note_wm_requests(wm_display);
        if (watch.on) watch_step();
        sleep_ms(left < tick ? left : tick);
    }
    wm_on ? serve_wm_requests(wm_display) : note_wm_requests(wm_display);
    if (watch.on) watch_step();
}

/* True when `w` is mapped and its title is `title`: _NET_WM_NAME (UTF-8),
 * or WM_NAME when the window has none. */
static int titled(Display* d, Window w, const char* title) {
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format, same = 0, named = 0;
    unsigned long count, rest;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &rest, &data) == Success &&
        data && type == utf8) {
        named = 1;
        same = strlen(title) == count && memcmp(data, title, count) == 0;
    }
    if (data) XFree(data);
    char* name = NULL;
    if (!named && XFetchName(d, w, &name) && name) {
        same = strcmp(name, title) == 0;
        XFree(name);
    }
    XWindowAttributes attrs;
    return same && XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable;
}

/* The topmost mapped window of that title: children are listed bottom to
 * top, so the last match wins. */
static Window find_window(Display* d, Window w, const char* title) {
    Window found = titled(d, w, title) ? w : 0;
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            Window inner = find_window(d, children[i], title);
            if (inner) found = inner;
        }
        if (children) XFree(children);
    }
    return found;
}

/* How many mapped windows below `w` (itself included) carry that title. */
static int count_windows(Display* d, Window w, const char* title) {
    int count = titled(d, w, title);
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) count += count_windows(d, children[i], title);
        if (children) XFree(children);
    }
    return count;
}

/* Asks the CLIPBOARD's owner for its text (UTF8_STRING) and prints it. */
static int print_clipboard(Display* d) {
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom target = XInternAtom(d, "X11_INPUT_CLIPBOARD", False);
    Window me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, utf8, target, me, CurrentTime);
    XFlush(d);
    for (int waited = 0; waited < 5000; waited += 20) {
        XEvent ev;
        if (XCheckTypedWindowEvent(d, me, SelectionNotify, &ev)) {
            if (ev.xselection.property == None) break;
            Atom type;
            int format;
            unsigned long count, rest;
            unsigned char* data = NULL;
            XGetWindowProperty(d, me, target, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &rest, &data);
            printf("%.*s\n", (int)count, data ? (const char*)data : "");
            if (data) XFree(data);
            XDestroyWindow(d, me);
            return 1;
        }
        sleep_ms(20);
    }
    XDestroyWindow(d, me);
    return 0;
}

static int press_key(Display* d, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return 0;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    pause_ms(40);
    return 1;
}

/* Types printable ASCII: a Latin-1 keysym is the character's own code; Shift
 * is held for a character on the key's shifted level. */
static int type_text(Display* d, const char* text) {
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (const char* p = text; *p; ++p) {
        if (*p < 0x20 || *p > 0x7e) return 0;
        KeySym sym = (KeySym)(unsigned char)*p;
        KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0) return 0;
        int shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
        pause_ms(30);
    }
    return 1;
}

/* A point inside the window (negative X, Y count from its right and bottom
 * edges) on the screen. */
static void screen_point(Display* d, Window w, int x, int y, int* rx, int* ry) {
    Window child;
    if (x < 0 || y < 0) {
        XWindowAttributes attrs;
        XGetWindowAttributes(d, w, &attrs);
        if (x < 0) x += attrs.width;
        if (y < 0) y += attrs.height;
    }
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, rx, ry, &child);
}

static void point_at(Display* d, Window w, int x, int y) {
    int rx = 0, ry = 0;
    screen_point(d, w, x, y, &rx, &ry);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XSync(d, False);
    pause_ms(60);
}

/* Press, move by (dx, dy) in twelve steps, release: the pointer's path is
 * fixed on the screen when the press starts, whatever the window does. */
static int drag_from(Display* d, Window w, int x, int y, int dx, int dy) {
    int rx = 0, ry = 0;
    screen_point(d, w, x, y, &rx, &ry);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XSync(d, False);
    pause_ms(100);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    pause_ms(150);
    for (int i = 1; i <= 12; ++i) {
        XTestFakeMotionEvent(d, DefaultScreen(d), rx + dx * i / 12, ry + dy * i / 12, CurrentTime);
        XSync(d, False);
        pause_ms(40);
    }
    pause_ms(150);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    pause_ms(400);
    return 1;
}

static void print_geometry(Display* d, Window w) {
    XWindowAttributes attrs;
    int rx = 0, ry = 0;
    Window child;
    XGetWindowAttributes(d, w, &attrs);
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    printf("%d %d %d %d\n", rx, ry, attrs.width, attrs.height);
    fflush(stdout);
}

/* The window's pixels as shown (the screen holds no other copy of them on a
 * display without a compositor), or NULL. */
static XImage* window_image(Display* d, Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs)) return NULL;
    return XGetImage(d, w, 0, 0, (unsigned)attrs.width, (unsigned)attrs.height, AllPlanes, ZPixmap);
}

/* "RRGGBB" of a pixel of a TrueColor image. */
static unsigned long rgb_of(XImage* image, int x, int y) {
    unsigned long p = XGetPixel(image, x, y);
    unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask}, rgb = 0;
    for (int c = 0; c < 3; ++c) {
        unsigned long m = masks[c], v = p & m;
        int shift = 0, bits = 0;
        while (m && !(m & 1)) m >>= 1, ++shift;
        while (m & 1) m >>= 1, ++bits;
        v >>= shift;
        if (bits > 8) v >>= bits - 8;
        if (bits < 8 && bits > 0) v = v * 255 / ((1ul << bits) - 1);
        rgb = (rgb << 8) | (v & 0xff);
    }
    return rgb;
}

static int print_pixel(Display* d, Window w, int x, int y) {
    XImage* image = window_image(d, w);
    if (!image) return 0;
    if (x < 0) x += image->width;
    if (y < 0) y += image->height;
    int ok = x >= 0 && y >= 0 && x < image->width && y < image->height;
    if (ok) printf("%06lx\n", rgb_of(image, x, y));
    fflush(stdout);
    XDestroyImage(image);
    return ok;
}

static int print_box_of(Display* d, Window w, unsigned long want) {
    XImage* image = window_image(d, w);
    if (!image) return 0;
    int x0 = image->width, y0 = image->height, x1 = -1, y1 = -1;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            unsigned long got = rgb_of(image, x, y);
            int near = 1;
            for (int shift = 0; shift < 24; shift += 8) {
                int a = (int)((got >> shift) & 0xff), b = (int)((want >> shift) & 0xff);
                near &= abs(a - b) <= 8;
            }
            if (!near) continue;
            if (x < x0) x0 = x;
            if (y < y0) y0 = y;
            if (x > x1) x1 = x;
            if (y > y1) y1 = y;
        }
    }
    XDestroyImage(image);
    if (x1 < 0) return 0;
    printf("%d %d %d %d\n", x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    fflush(stdout);
    return 1;
}

/* Step "watch": the points (negative from the right or bottom edge, as for
 * click) and what they show now. */
static int start_watch(Display* d, Window w, int sx, int sy, int px, int py) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs)) return 0;
    if (sx < 0) sx += attrs.width;
    if (sy < 0) sy += attrs.height;
    if (px < 0) px += attrs.width;
    if (py < 0) py += attrs.height;
    if (sx < 0 || sy < 0 || px < 0 || py < 0 || sx >= attrs.width || px >= attrs.width || sy >= attrs.height ||
        py >= attrs.height)
        return 0;
    watch.d = d;
    watch.w = w;
    watch.x = sx < px ? sx : px;
    watch.y = sy < py ? sy : py;
    watch.width = abs(sx - px) + 1;
    watch.height = abs(sy - py) + 1;
    watch.sx = sx - watch.x;
    watch.sy = sy - watch.y;
    watch.px = px - watch.x;
    watch.py = py - watch.y;
    if (!watch_sample(&watch.strip0, &watch.page0)) return 0;
    watch.start = watch.last = now_ms();
    watch.page_at = watch.strip_at = -1;
    watch.ahead = watch.behind = watch.samples = 0;
    watch.on = 1;
    return 1;
}

/* Step "follow": samples until both points have changed, at most `ms`. */
static int follow(long ms) {
    if (!watch.on) return 0;
    const long until = now_ms() + ms;
    while ((watch.page_at < 0 || watch.strip_at < 0) && now_ms() < until) pause_ms(2);
    printf("page %ld strip %ld ahead %ld behind %ld samples %ld\n", watch.page_at, watch.strip_at, watch.ahead,
           watch.behind, watch.samples);
    fflush(stdout);
    return watch.page_at >= 0 && watch.strip_at >= 0;
}

/* Step "await": waits until the window is maximised (or not), at most `ms`. */
static int await_state(Display* d, Window w, int maximized, long ms) {
    const long until = now_ms() + ms;
    while (is_maximized(d, w) != maximized && now_ms() < until) pause_ms(10);
    return is_maximized(d, w) == maximized;
}

static int click_at(Display* d, Window w, int x, int y) {
    point_at(d, w, x, y);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    pause_ms(120);
    return 1;
}

static int turn_wheel(Display* d, Window w, int x, int y, int notches, long ms) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XSync(d, False);
    pause_ms(60);
    unsigned int button = notches > 0 ? 5 : 4;
    int count = notches > 0 ? notches : -notches;
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
        if (i + 1 < count) pause_ms(ms / (count > 1 ? count - 1 : 1));
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: x11_input TITLE STEP...\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    XSetErrorHandler(skip_vanished_windows);
    if (!d) {
        fprintf(stderr, "x11_input: cannot open the display\n");
        return 2;
    }
    int ev, er, major, minor;
    if (!XTestQueryExtension(d, &ev, &er, &major, &minor)) {
        fprintf(stderr, "x11_input: the display has no XTEST\n");
        return 2;
    }
    wm_display = d;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    Window w = find_window(d, DefaultRootWindow(d), argv[1]);
    if (!w) {
        fprintf(stderr, "x11_input: no window titled %s\n", argv[1]);
        return 1;
    }
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    pause_ms(100);
    for (int i = 2; i < argc; ++i) {
        const char* step = argv[i];
        int ok = 0;
        if (strncmp(step, "click:", 6) == 0) {
            int x, y;
            ok = sscanf(step + 6, "%d,%d", &x, &y) == 2 && click_at(d, w, x, y);
        } else if (strncmp(step, "point:", 6) == 0) {
            int x, y;
            ok = sscanf(step + 6, "%d,%d", &x, &y) == 2;
            if (ok) point_at(d, w, x, y);
        } else if (strncmp(step, "drag:", 5) == 0) {
            int x, y, dx, dy;
            ok = sscanf(step + 5, "%d,%d,%d,%d", &x, &y, &dx, &dy) == 4 && drag_from(d, w, x, y, dx, dy);
        } else if (strcmp(step, "geometry") == 0) {
            print_geometry(d, w);
            ok = 1;
        } else if (strncmp(step, "pixel:", 6) == 0) {
            int x, y;
            ok = sscanf(step + 6, "%d,%d", &x, &y) == 2 && print_pixel(d, w, x, y);
        } else if (strncmp(step, "find:", 5) == 0) {
            unsigned long rgb;
            ok = sscanf(step + 5, "%6lx", &rgb) == 1 && print_box_of(d, w, rgb);
        } else if (strncmp(step, "key:", 4) == 0) {
            KeySym sym = XStringToKeysym(step + 4);
            ok = sym != NoSymbol && press_key(d, sym);
        } else if (strncmp(step, "type:", 5) == 0) {
            ok = type_text(d, step + 5);
        } else if (strncmp(step, "wheel:", 6) == 0) {
            int x, y, notches;
            long ms;
            ok = sscanf(step + 6, "%d,%d,%d,%ld", &x, &y, &notches, &ms) == 4 && notches != 0 && ms >= 0 &&
                 turn_wheel(d, w, x, y, notches, ms);
        } else if (strcmp(step, "count") == 0) {
            printf("%d\n", count_windows(d, DefaultRootWindow(d), argv[1]));
            fflush(stdout);
            ok = 1;
        } else if (strcmp(step, "clipboard") == 0) {
            ok = print_clipboard(d);
        } else if (strncmp(step, "sleep:", 6) == 0) {
            pause_ms(atol(step + 6));
            ok = 1;
        } else if (strncmp(step, "watch:", 6) == 0) {
            int sx, sy, px, py;
            ok = sscanf(step + 6, "%d,%d,%d,%d", &sx, &sy, &px, &py) == 4 && start_watch(d, w, sx, sy, px, py);
        } else if (strncmp(step, "follow:", 7) == 0) {
            ok = follow(atol(step + 7));
        } else if (strcmp(step, "wm") == 0) {
            wm_on = 1;
            ok = 1;
        } else if (strncmp(step, "await:", 6) == 0) {
            char want[16];
            long ms;
            ok = sscanf(step + 6, "%15[a-z],%ld", want, &ms) == 2 &&
                 (strcmp(want, "maximized") == 0 || strcmp(want, "normal") == 0) &&
                 await_state(d, w, want[0] == 'm', ms);
        } else if (strncmp(step, "asked:", 6) == 0) {
            const long until = now_ms() + atol(step + 6);
            while (!wm_asked && now_ms() < until) pause_ms(10);
            ok = wm_asked;
        } else if (strcmp(step, "maximize") == 0 || strcmp(step, "restore") == 0) {
            set_maximized(d, w, step[0] == 'm');
            ok = 1;
        } else if (strcmp(step, "state") == 0) {
            printf("%s\n", is_maximized(d, w) ? "maximized" : "normal");
            fflush(stdout);
            ok = 1;
        }
        if (!ok) {
            fprintf(stderr, "x11_input: step failed: %s\n", step);
            XCloseDisplay(d);
            return 1;
        }
    }
    XCloseDisplay(d);
    return 0;
}
