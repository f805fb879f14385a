#pragma once
// The configuration compiled into the program and the application context the
// front doors are built from. Nothing here is read from a file or changes at
// run time.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/capability.h"
#include "shell/page_files.h"
#include "shell/semver.h"

namespace orvane::shell {

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title;
    int width = 1280;
    int height = 820;
    int min_width = 960;
    int min_height = 640;
    bool center = false;
    bool decorations = false;
    bool transparent = true;
    bool shadow = true;
    bool resizable = true;
    bool maximized = false;
    bool visible = true;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // empty when the build names none
    std::string pubkey;                  // base64 of a minisign public-key file; may be empty
    std::string install_mode = "passive";
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string frontend_dist = "../dist";
    std::vector<std::string> icons;
    UpdaterConfig updater;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string description;
    std::string program_name;
};

// The window icon: a uniform blue-violet square, borrowed from read-only data.
struct WindowIcon {
    static constexpr int kSize = 32;
    const std::uint8_t* rgba;  // kSize * kSize * 4 bytes
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    WindowIcon icon;
    const Capability* capability;
    const PageFileSet* page;

    const WindowConfig& main_window() const { return config.windows.front(); }
};

// Assembles the context around the given page files. Throws std::runtime_error
// when the compiled version text is not a semantic version.
AppContext generate_app_context(const PageFileSet& page);

// generate_app_context on a thread with an 8 MiB stack while the caller
// waits. Throws std::runtime_error ("unable to create thread with 8MiB stack:
// …" or the context thread's own failure).
AppContext build_app_context_on_large_stack(const PageFileSet& page);

}  // namespace orvane::shell
