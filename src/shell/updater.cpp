/*
 * Checks an HTTPS manifest for a newer version for this platform, then downloads, verifies and
 * installs that program. Updater joins the steps: check() fetches and parses the manifest and
 * stores the result as the pending update under the mutex; download_and_install() takes that
 * pending update, downloads the package, checks its minisign signature against the configured
 * public key and replaces the program file; restart() then runs the installed file. check() must
 * succeed before download_and_install() has anything to do. Each failure surfaces as an
 * UpdateError whose prefix names the step.
 */
#include "shell/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "shell/minisign.h"

namespace orvane::shell {

namespace {

// The function-local static runs curl_global_init once, on the first call, and keeps its result,
// so a failed start throws on every later call too.
void ensure_curl() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw UpdateError(std::string("HTTPS client could not start: ") + curl_easy_strerror(rc));
}

struct Body {
    std::string data;
    size_t limit;
    bool too_large = false;
};

// Returning less than n makes curl abort the transfer. With a 1 MiB limit (1,048,576), 1,048,000
// bytes held and a 1,000-byte chunk, the total of 1,049,000 exceeds the limit, so the chunk is
// dropped and too_large is set.
size_t on_data(char* ptr, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t n = size * count;
    if (body->data.size() + n > body->limit) {
        body->too_large = true;
        return 0;
    }
    body->data.append(ptr, n);
    return n;
}

// A missing member and a JSON null count alike: required ones throw, optional ones give an empty
// string. Any other non-text value throws, even for an optional member.
std::string text_member(const nlohmann::json& object, const char* key, bool required) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (required) throw UpdateError(std::string("invalid update manifest: missing \"") + key + "\"");
        return "";
    }
    if (!it->is_string()) throw UpdateError(std::string("invalid update manifest: \"") + key + "\" is not a text");
    return it->get<std::string>();
}

}  // namespace

std::optional<Update> update_from_manifest(std::string_view manifest, std::string_view target, const SemVer& current) {
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    auto json = nlohmann::json::parse(manifest, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw UpdateError("invalid update manifest: not a JSON object");
    std::string version_text = text_member(json, "version", true);
    auto version = parse_semver(version_text);
    if (!version) throw UpdateError("invalid update manifest: \"" + version_text + "\" is not a semantic version");
    // An equal or older version returns nullopt before the platforms are read, so a manifest
    // without this target is an error only when it offers a newer version.
    if (compare_semver(*version, current) <= 0) return std::nullopt;

    auto platforms = json.find("platforms");
    if (platforms == json.end() || !platforms->is_object()) {
        throw UpdateError("invalid update manifest: missing \"platforms\"");
    }
    auto entry = platforms->find(std::string(target));
    if (entry == platforms->end() || !entry->is_object()) {
        throw UpdateError("the update manifest has no package for " + std::string(target));
    }
    Update u;
    u.version = *version;
    u.date = text_member(json, "pub_date", false);
    u.notes = text_member(json, "notes", false);
    u.url = text_member(*entry, "url", true);
    u.signature = text_member(*entry, "signature", true);
    return u;
}

std::string https_get(const std::string& url, const std::string& ca_file, size_t max_bytes) {
    ensure_curl();
    if (!url.starts_with("https://")) throw UpdateError("not an HTTPS address: " + url);
    CURL* curl = curl_easy_init();
    if (!curl) throw UpdateError("HTTPS client could not start");
    Body body{{}, max_bytes};
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Limiting both the request and redirects to https keeps a redirect from moving the transfer
    // to plain HTTP.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // The transfer aborts after 60 seconds below 1 byte per second; there is no limit on its total
    // time.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // NOSIGNAL keeps curl from using signals for its timeouts, which matters when this runs on a
    // thread other than the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orvane-Updater");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Checked before rc, because the abort in on_data also makes curl_easy_perform fail.
    if (body.too_large) throw UpdateError("the answer of " + url + " is too large");
    if (rc != CURLE_OK) throw UpdateError(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    // The status is that of the last response, after redirects.
    if (status != 200) throw UpdateError("the server answered HTTP " + std::to_string(status));
    return std::move(body.data);
}

void install_program(const std::filesystem::path& path, std::string_view program) {
    // The temporary file sits beside the target, so the rename below stays on one file system and
    // swaps the file in one step.
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".update-XXXXXX")).string();
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());  // mode 0600: not executable while being written
    if (fd < 0) throw UpdateError(std::string("cannot write beside ") + path.string() + ": " + std::strerror(errno));
    // errno is saved first because close and unlink may change it.
    auto fail = [&](const char* what) {
        int err = errno;
        close(fd);
        unlink(name.data());
        throw UpdateError(std::string(what) + ": " + std::strerror(err));
    };
    const char* p = program.data();
    size_t left = program.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write the new program");
        }
        p += n;
        left -= size_t(n);
    }
    // fsync before the rename, so the name never points at content not yet on disk.
    if (fsync(fd) != 0) fail("cannot write the new program");
    if (fchmod(fd, 0755) != 0) fail("cannot make the new program executable");
    // Handled apart from fail, which would close the descriptor a second time.
    if (close(fd) != 0) {
        int err = errno;
        unlink(name.data());
        throw UpdateError(std::string("cannot write the new program: ") + std::strerror(err));
    }
    // The old file remains intact until this rename succeeds; on failure only the temporary file
    // is removed.
    if (rename(name.data(), path.c_str()) != 0) {
        int err = errno;
        unlink(name.data());
        throw UpdateError(std::string("cannot replace ") + path.string() + ": " + std::strerror(err));
    }
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {
    if (settings_.install_path.empty()) {
        std::error_code ec;
        // If the link cannot be read, ec is set and the path stays empty; download_and_install
        // then refuses to install.
        settings_.install_path = std::filesystem::read_symlink("/proc/self/exe", ec);
    }
}

nlohmann::json Updater::check() {
    if (settings_.endpoint.empty()) {
        throw UpdateError("Update check failed: this build has no update endpoint configured");
    }
    if (!settings_.endpoint.starts_with("https://")) {
        throw UpdateError("Update check failed: the update endpoint is not an HTTPS address");
    }
    std::optional<Update> update;
    try {
        std::string manifest = https_get(settings_.endpoint, settings_.ca_file, 1u << 20);
        update = update_from_manifest(manifest, settings_.target, settings_.current_version);
    } catch (const UpdateError& e) {
        throw UpdateError(std::string("Update check failed: ") + e.what());
    }
    std::lock_guard lock(mutex_);
    // A successful check that finds nothing clears an earlier pending update; a failed check
    // throws before this and leaves it as it was.
    pending_ = update;
    if (!update) return nullptr;
    return nlohmann::json{{"version", update->version.text()},
                          {"currentVersion", settings_.current_version.text()},
                          {"date", update->date.empty() ? nlohmann::json(nullptr) : nlohmann::json(update->date)},
                          {"body", update->notes}};
}

void Updater::download_and_install() {
    // The update is copied so the lock is not held during the download.
    std::optional<Update> update;
    {
        std::lock_guard lock(mutex_);
        update = pending_;
    }
    if (!update) throw UpdateError("No update is pending: check for updates first");
    if (settings_.pubkey.empty()) throw UpdateError("Update failed: this build has no update public key configured");
    if (settings_.install_path.empty()) throw UpdateError("Update failed: the running program's file is unknown");

    std::string package;
    try {
        package = https_get(update->url, settings_.ca_file, size_t(512) << 20);
    } catch (const UpdateError& e) {
        throw UpdateError(std::string("Update download failed: ") + e.what());
    }
    try {
        // The signature is checked before install_program, so a package that fails it never
        // reaches the program file.
        verify_minisign(package, update->signature, parse_minisign_public_key(settings_.pubkey));
    } catch (const SignatureError& e) {
        throw UpdateError(std::string("Update signature check failed: ") + e.what());
    }
    try {
        install_program(settings_.install_path, package);
    } catch (const UpdateError& e) {
        throw UpdateError(std::string("Update install failed: ") + e.what());
    }
    // Cleared only after a successful install; an earlier failure keeps the update pending, so a
    // retry needs no new check.
    std::lock_guard lock(mutex_);
    pending_.reset();
}

void Updater::restart(char* const argv[]) const {
    // execv returns only when it fails, and restart then returns normally.
    execv(settings_.install_path.c_str(), argv);
}

}  // namespace orvane::shell
