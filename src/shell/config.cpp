/*
 * Assembles the fixed application context from compiled-in values: one main window with default
 * settings titled after the product, the icon path, the updater endpoint and key from build
 * macros, the parsed package version, a static window icon and the compiled capability.
 * build_app_context_on_large_stack runs that assembly on a dedicated thread and hands its result
 * or exception back to the waiting caller.
 */
#include "shell/config.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "shell/update_settings.h"

namespace orvane::shell {

namespace {

// Computed at compile time: every 4-byte pixel gets the same four values, so the icon is one
// uniform colour; WindowIcon points into this array.
constexpr std::array<std::uint8_t, WindowIcon::kSize* WindowIcon::kSize* 4> kIconPixels = [] {
    std::array<std::uint8_t, WindowIcon::kSize * WindowIcon::kSize * 4> px{};
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 102;
        px[i + 1] = 126;
        px[i + 2] = 234;
        px[i + 3] = 255;
    }
    return px;
}();

}  // namespace

AppContext generate_app_context(const PageFileSet& page) {
    AppConfig config;
    config.product_name = "Orvane";
    config.version = "2.0.1";
    config.identifier = "com.halvorine.orvane";

    WindowConfig window;
    window.title = config.product_name;
    config.windows.push_back(window);
    config.icons = {"icons/icon.png"};

    // An empty endpoint macro leaves the endpoint list empty, while the key is copied even when it
    // is empty.
    if (std::strlen(ORVANE_UPDATE_ENDPOINT) > 0) config.updater.endpoints.push_back(ORVANE_UPDATE_ENDPOINT);
    config.updater.pubkey = ORVANE_UPDATE_PUBKEY;

    auto version = parse_semver(config.version);
    if (!version) throw std::runtime_error("the compiled version is not a semantic version: " + config.version);
    PackageInfo package{config.product_name, *version, config.product_name, "orvane"};

    // The context holds pointers: the icon array and capability are static, but the page must
    // outlive the returned context.
    return AppContext{std::move(config), std::move(package), WindowIcon{kIconPixels.data()}, &Capability::compiled(),
                      &page};
}

AppContext build_app_context_on_large_stack(const PageFileSet& page) {
    struct Job {
        const PageFileSet* page;
        std::optional<AppContext> context;
        std::exception_ptr error;
    } job{&page, std::nullopt, nullptr};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // If the stack size cannot be set, no thread is started and this code is reported by the throw
    // below.
    int rc = pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    if (rc == 0) {
        rc = pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                auto* j = static_cast<Job*>(p);
                try {
                    // An exception may not leave the thread function, so it is captured here and
                    // rethrown on the caller's thread after the join.
                    j->context = generate_app_context(*j->page);
                } catch (...) {
                    j->error = std::current_exception();
                }
                return nullptr;
            },
            &job);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    // The join must come before job is read: job lives in this stack frame and the thread writes
    // its result into it.
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return std::move(*job.context);
}

}  // namespace orvane::shell
