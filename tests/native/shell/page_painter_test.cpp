/*
 * Tests the choice of page painter. only_software_gl is true only when at least one EGL device is
 * listed and each one carries the exact EGL_MESA_device_software token; a longer token that merely
 * starts with it does not count. choose_page_painter must leave an existing
 * WEBKIT_SKIA_ENABLE_CPU_RENDERING value untouched.
 */
#include "shell/page_painter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

TEST(PagePainter, OnlySoftwareDevicesMeanSoftwareGl) {
    const std::string software = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
    const std::string gpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
    struct Case {
        std::vector<std::string> devices;
        bool only_software;
    };
    for (const Case& c : std::vector<Case>{
             {{}, false},  // nothing listed: nothing known, WebKit keeps its own choice
             {{software}, true},
             {{software, software}, true},
             {{gpu}, false},
             {{gpu, software}, false},
             {{""}, false},
             {{"EGL_MESA_device_software_x"}, false},
         }) {
        EXPECT_EQ(only_software_gl(c.devices), c.only_software) << ::testing::PrintToString(c.devices);
    }
}

TEST(PagePainter, AChoiceTheUserMadeIsKept) {
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
    choose_page_painter();
    EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
    // EXPECT_STREQ does not return early on failure, so the variable is always removed before
    // later tests in the process run.
    unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}

}  // namespace
}  // namespace orvane::shell
