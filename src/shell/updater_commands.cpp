/*
 * Builds updater settings from the compiled configuration and sends the page's two updater
 * commands to an Updater, turning any UpdateError into an error reply. Both commands run to the
 * end on the calling thread. For an install, the reply goes out before the `installed` callback
 * runs, so the page hears of success before anything follows.
 */
#include "shell/updater_commands.h"

namespace orvane::shell {

UpdaterSettings compiled_updater_settings(const AppContext& context) {
    UpdaterSettings settings;
    const UpdaterConfig& config = context.config.updater;
    // With no endpoints the endpoint stays empty; target and install_path keep their defaults.
    if (!config.endpoints.empty()) settings.endpoint = config.endpoints.front();
    settings.pubkey = config.pubkey;
    settings.current_version = context.package.version;
    return settings;
}

bool run_updater_command(Updater* updater, std::string_view command, const BridgeDone& done,
                         const std::function<void()>& installed) {
    if (!updater) return false;
    if (command == "check") {
        try {
            // check() yields either JSON null or an object; its dump is the reply value as it
            // stands.
            done(BridgeReply::value(updater->check().dump()));
        } catch (const UpdateError& e) {
            done(BridgeReply::error(e.what()));
        }
        return true;
    }
    if (command == "download_and_install") {
        try {
            updater->download_and_install();
        } catch (const UpdateError& e) {
            done(BridgeReply::error(e.what()));
            return true;
        }
        // Only a return without UpdateError gets here; an error reply never triggers `installed`.
        done(BridgeReply::value("null"));
        if (installed) installed();
        return true;
    }
    return false;
}

}  // namespace orvane::shell
