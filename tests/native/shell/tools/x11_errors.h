/* The X error handler the window test tools share. */
#ifndef ORVANE_X11_ERRORS_H
#define ORVANE_X11_ERRORS_H

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

/* A window that goes away while the tree is walked (a box just closed) is
 * skipped; any other error is reported and ends the program. */
static int skip_vanished_windows(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    char text[256];
    XGetErrorText(d, e->error_code, text, sizeof text);
    fprintf(stderr, "X error: %s\n", text);
    exit(2);
}

#endif
