/* box_buttons: prints the buttons of the boxes on screen, one a line, as
 * "BOX<tab>BUTTON", both named as the accessibility tree (AT-SPI) gives them
 * to a screen reader: a file chooser by its title, a message box by its kind
 * (GTK's own "问题", "信息" in Chinese); a button by the text a sighted user
 * reads on it, mnemonic marks left out ("取消(C)" for a label "取消(_C)").
 * The text fields on screen follow theirs, as "BOX<tab>text:TEXT" (a file
 * chooser's name or location field holding TEXT).
 * Boxes are the top-level windows that are not an application's main frame
 * (whose web content is not walked). Needs the session bus of the program
 * under test. Exit status 0 when at least one box is on screen, 1 when none,
 * 2 when the accessibility bus cannot be reached. */
#include <atspi/atspi.h>
#include <stdio.h>

static void print_buttons(const char* box, AtspiAccessible* node, int depth) {
    if (depth > 40) return;
    AtspiRole role = atspi_accessible_get_role(node, NULL);
    if (role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON) {
        gchar* name = atspi_accessible_get_name(node, NULL);
        if (name && *name) printf("%s\t%s\n", box, name);
        g_free(name);
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    AtspiText* text = atspi_accessible_get_text_iface(node);
    if (text && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE) &&
        atspi_state_set_contains(states, ATSPI_STATE_SHOWING)) {
        gchar* content = atspi_text_get_text(text, 0, -1, NULL);
        if (content && *content) printf("%s\ttext:%s\n", box, content);
        g_free(content);
    }
    if (text) g_object_unref(text);
    g_object_unref(states);
    gint n = atspi_accessible_get_child_count(node, NULL);
    for (gint i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (!child) continue;
        print_buttons(box, child, depth + 1);
        g_object_unref(child);
    }
}

int main(int argc, char** argv) {
    (void)argv;
    if (argc != 1) {
        fprintf(stderr, "usage: box_buttons\n");
        return 2;
    }
    if (atspi_init() < 0) {
        fprintf(stderr, "box_buttons: no accessibility bus\n");
        return 2;
    }
    int found = 0;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    gint apps = atspi_accessible_get_child_count(desktop, NULL);
    for (gint a = 0; a < apps; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, NULL);
        if (!app) continue;
        gint windows = atspi_accessible_get_child_count(app, NULL);
        for (gint i = 0; i < windows; ++i) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, NULL);
            if (!window) continue;
            gchar* name = atspi_accessible_get_name(window, NULL);
            AtspiStateSet* states = atspi_accessible_get_state_set(window);
            if (name && atspi_accessible_get_role(window, NULL) != ATSPI_ROLE_FRAME &&
                atspi_state_set_contains(states, ATSPI_STATE_SHOWING)) {
                found = 1;
                print_buttons(name, window, 0);
            }
            g_object_unref(states);
            g_free(name);
            g_object_unref(window);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    fflush(stdout);
    return found ? 0 : 1;
}
