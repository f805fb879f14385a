/* x11_input TITLE STEP...: drives the window titled TITLE (UTF-8, matched
 * against _NET_WM_NAME, else WM_NAME) the way a user would, through the XTEST
 * extension. Of the mapped windows of that title it
 * takes the topmost (a message box over the main window, when one is open),
 * gives it the input focus and then runs each step in order:
 *   click:X,Y   press and release the first button at X,Y inside the window
 *               (a negative X counts from the window's right edge)
 *   point:X,Y   move the pointer to X,Y inside the window (X as for click)
 *   key:NAME    press and release the key of that keysym name (Tab, Return, space)
 *   type:TEXT   type the printable ASCII characters of TEXT
 *   sleep:MS    wait MS milliseconds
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

/* The window manager's part (step "wm"): the display, and whether it answers. */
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

/* Answers the _NET_WM_STATE requests that reached the root window. */
static void serve_wm_requests(Display* d) {
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom vert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    Atom horz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    XEvent ev;
    while (XCheckTypedEvent(d, ClientMessage, &ev)) {
        XClientMessageEvent* m = &ev.xclient;
        if (m->message_type != state) continue;
        Atom first = (Atom)m->data.l[1], second = (Atom)m->data.l[2];
        if (first != vert && first != horz && second != vert && second != horz) continue;
        long action = m->data.l[0]; /* 0 remove, 1 add, 2 toggle */
        set_maximized(d, m->window, action == 2 ? !is_maximized(d, m->window) : action == 1);
    }
}

/* Waits, answering the window's requests meanwhile once "wm" was given. */
static void pause_ms(long ms) {
    for (long waited = 0; waited < ms; waited += 10) {
        if (wm_on) serve_wm_requests(wm_display);
        sleep_ms(ms - waited < 10 ? ms - waited : 10);
    }
    if (wm_on) serve_wm_requests(wm_display);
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

static void point_at(Display* d, Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    if (x < 0) {
        XWindowAttributes attrs;
        XGetWindowAttributes(d, w, &attrs);
        x += attrs.width;
    }
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XSync(d, False);
    pause_ms(60);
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
        } else if (strcmp(step, "wm") == 0) {
            wm_display = d;
            wm_on = 1;
            XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
            XSync(d, False);
            ok = 1;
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
