#pragma once
// Which painter WebKit uses for the page.
//
// WebKit paints the page through OpenGL. Where OpenGL has no GPU behind it
// (Mesa's software rasteriser, llvmpipe: a machine or virtual machine without
// a GPU driver, or a virtual X server), every newly drawn part of the page is
// painted by the CPU emulating a GPU, several times slower than WebKit's own
// CPU painter; scrolling a long list, which draws new rows all the time, then
// drops frames. So when every OpenGL device is a software one, the window asks
// WebKit for its CPU painter (WEBKIT_SKIA_ENABLE_CPU_RENDERING, read by the
// web process it starts). A value the user has set is kept either way.
#include <string>
#include <vector>

namespace orvane::shell {

// The extension strings of the EGL devices the system offers, one per device;
// empty when they cannot be listed.
std::vector<std::string> gl_device_extensions();

// True when there are devices and each of them is a software one.
bool only_software_gl(const std::vector<std::string>& device_extensions);

// Chooses the CPU painter when only software OpenGL is there and the user has
// not chosen. Call before the web view starts its web process.
void choose_page_painter();

}  // namespace orvane::shell
