#pragma once
// The updater: reads the update manifest over HTTPS, downloads a newer
// program, checks its minisign signature and puts it in place of the running
// program.
//
// Manifest (JSON, served at the configured endpoint):
//   {"version": "2.0.2", "notes": "…", "pub_date": "2025-05-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/orvane",
//                                   "signature": "<the .minisig file, as text or base64>"}}}
// The package at "url" is the new program file itself.
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/semver.h"

namespace orvane::shell {

// An updater failure; what() is the text the page receives.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UpdaterSettings {
    std::string endpoint;  // HTTPS address of the manifest; empty: no updates in this build
    std::string pubkey;    // base64 of the minisign public-key file
    SemVer current_version;
    std::string target = "linux-x86_64";  // the manifest's platform key
    std::string ca_file;                  // trust only this CA file (tests); empty: the system store
    std::filesystem::path install_path;   // the program file to replace; empty: the running program
};

struct Update {
    SemVer version;
    std::string date;
    std::string notes;
    std::string url;
    std::string signature;
};

// The update a manifest offers to `current`, or nullopt when its version is
// not newer. Throws UpdateError for a manifest that is not of the form above.
std::optional<Update> update_from_manifest(std::string_view manifest, std::string_view target, const SemVer& current);

// GET over HTTPS only (redirects too), certificates and host names checked,
// at most `max_bytes` of body; 200 is the only accepted status.
std::string https_get(const std::string& url, const std::string& ca_file, size_t max_bytes);

// Writes `program` beside `path` under a temporary name, makes it executable
// and renames it over `path`. Throws UpdateError; `path` is untouched then.
void install_program(const std::filesystem::path& path, std::string_view program);

class Updater {
public:
    explicit Updater(UpdaterSettings settings);

    // Fetches the manifest. The reply form for the page: null, or
    // {"version", "currentVersion", "date", "body"}. Remembers the update.
    nlohmann::json check();

    // Downloads the update found by the last check, verifies it and installs
    // it. Nothing is written before the signature has been verified.
    void download_and_install();

    const std::filesystem::path& install_path() const { return settings_.install_path; }

    // Replaces this process with the installed program (same arguments).
    // Returns only when exec fails.
    void restart(char* const argv[]) const;

private:
    UpdaterSettings settings_;
    std::mutex mutex_;
    std::optional<Update> pending_;
};

}  // namespace orvane::shell
