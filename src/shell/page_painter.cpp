/*
 * Decides at start-up whether WebKit gets its CPU painter. It lists the EGL devices and checks
 * whether each one names the Mesa software-device extension, and it records the choice only
 * through an environment variable, which it never overrides.
 */
#include "shell/page_painter.h"

#include <epoxy/egl.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace orvane::shell {

namespace {

constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
constexpr const char* kSoftwareDevice = "EGL_MESA_device_software";

// Compares whole whitespace-separated words, so an extension name that merely contains the word
// does not match.
bool has_word(const std::string& words, const std::string& word) {
    std::istringstream in(words);
    std::string each;
    while (in >> each) {
        if (each == word) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> gl_device_extensions() {
    std::vector<std::string> devices;
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query")) {
        return devices;
    }
    EGLint count = 0;
    // The first call asks only for the count and the second fills the array; the count may come
    // back smaller, hence the resize.
    if (!eglQueryDevicesEXT(0, nullptr, &count) || count <= 0) return devices;
    std::vector<EGLDeviceEXT> found(static_cast<std::size_t>(count));
    if (!eglQueryDevicesEXT(count, found.data(), &count)) return devices;
    found.resize(static_cast<std::size_t>(std::max<EGLint>(count, 0)));
    for (EGLDeviceEXT device : found) {
        const char* extensions = eglQueryDeviceStringEXT(device, EGL_EXTENSIONS);
        devices.emplace_back(extensions ? extensions : "");
    }
    return devices;
}

bool only_software_gl(const std::vector<std::string>& device_extensions) {
    // When no devices are listed the result is false, so the CPU painter is chosen only when
    // devices are seen.
    return !device_extensions.empty() &&
           std::all_of(device_extensions.begin(), device_extensions.end(),
                       [](const std::string& extensions) { return has_word(extensions, kSoftwareDevice); });
}

void choose_page_painter() {
    if (std::getenv(kCpuPainting) != nullptr) return;
    // An overwrite flag of 0 also keeps a value that was set after the check above.
    if (only_software_gl(gl_device_extensions())) setenv(kCpuPainting, "1", 0);
}

}  // namespace orvane::shell
