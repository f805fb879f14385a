/* close_window TITLE: asks every top-level X window titled TITLE to close, as
 * a window manager's close button does (WM_DELETE_WINDOW). Exit status 0 when
 * at least one such window was found, 1 otherwise. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "x11_errors.h"

/* Walks the window tree depth first from w: each window whose WM_NAME equals title gets a
   WM_PROTOCOLS client message naming WM_DELETE_WINDOW, and its children are still searched, so
   nested matches are each asked too. Returns 1 when w or any descendant matched. */
static int ask_to_close(Display* d, Window w, const char* title, Atom protocols, Atom del) {
    int found = 0;
    char* name = NULL;
    if (XFetchName(d, w, &name) && name) {
        if (strcmp(name, title) == 0) {
            XEvent ev;
            memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = protocols;
            ev.xclient.format = 32;
            /* Per the ICCCM layout, data.l[0] names the protocol invoked and data.l[1] carries its
               timestamp. */
            ev.xclient.data.l[0] = (long)del;
            ev.xclient.data.l[1] = CurrentTime;
            /* With an empty event mask the event goes to the client that created the window,
               whatever input it selected. */
            XSendEvent(d, w, False, NoEventMask, &ev);
            found = 1;
        }
        XFree(name);
    }
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        /* A window that vanishes during the walk raises BadWindow, which the shared handler skips,
           so the walk goes on. */
        for (unsigned int i = 0; i < n; ++i) found |= ask_to_close(d, children[i], title, protocols, del);
        if (children) XFree(children);
    }
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: close_window TITLE\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    XSetErrorHandler(skip_vanished_windows);
    if (!d) {
        fprintf(stderr, "close_window: cannot open the display\n");
        return 2;
    }
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    int found = ask_to_close(d, DefaultRootWindow(d), argv[1], protocols, del);
    /* Waits until the server has processed the queued close requests before the connection is
       closed. */
    XSync(d, False);
    XCloseDisplay(d);
    return found ? 0 : 1;
}
