/*
 * Tests the shell updater at two levels: update_from_manifest on its own against manifest text,
 * and Updater end to end against a local HTTPS service with a throwaway CA and minisign-signed
 * packages. The end-to-end fixture creates a temporary folder, starts the service, makes a trusted
 * key pair and a stranger's key pair, and installs an old shell script as the program. Each test
 * then publishes a manifest and a package, builds an Updater, calls check, and only after that
 * calls download_and_install. Finally it inspects the installed file and its folder.
 */
#include "shell/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "signing_tools.h"
#include "support/test_app.h"

namespace orvane::shell {
namespace {

namespace fs = std::filesystem;
using testing::MinisignKeys;

// Dereferences the parse result without checking it, so it is only given version literals that
// parse.
SemVer version(const char* text) {
    return *parse_semver(text);
}

TEST(UpdateManifest, OnlyANewerVersionIsAnUpdate) {
    auto manifest = [](const std::string& v) {
        return R"({"version":")" + v +
               R"(","notes":"n","pub_date":"2025-05-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"}}})";
    };
    struct Case {
        const char* offered;
        bool update;
    };
    // The running version is 2.0.1 throughout. The cases expect build metadata (+rebuild) to be
    // ignored and a pre-release of 2.0.1 to rank below 2.0.1, while a pre-release of 3.0.0 still
    // counts as newer.
    for (const Case& c : std::vector<Case>{{"2.0.2", true},
                                           {"2.1.0", true},
                                           {"3.0.0-beta.1", true},
                                           {"2.0.1", false},
                                           {"2.0.1+rebuild", false},
                                           {"2.0.1-rc.9", false},
                                           {"2.0.0", false},
                                           {"1.99.99", false}}) {
        auto u = update_from_manifest(manifest(c.offered), "linux-x86_64", version("2.0.1"));
        EXPECT_EQ(u.has_value(), c.update) << c.offered;
        // Only an accepted offer carries package fields: url and signature come from the
        // linux-x86_64 entry, and notes and date come from the manifest's notes and pub_date.
        if (u) {
            EXPECT_EQ(u->url, "https://h/p");
            EXPECT_EQ(u->signature, "s");
            EXPECT_EQ(u->notes, "n");
            EXPECT_EQ(u->date, "2025-05-01T00:00:00Z");
        }
    }
}

TEST(UpdateManifest, MalformedManifestsAreErrors) {
    struct Case {
        const char* manifest;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"not json", "invalid update manifest: not a JSON object"},
        {"[1]", "invalid update manifest: not a JSON object"},
        {R"({"platforms":{}})", R"(invalid update manifest: missing "version")"},
        {R"({"version":2})", R"(invalid update manifest: "version" is not a text)"},
        {R"({"version":"two"})", R"(invalid update manifest: "two" is not a semantic version)"},
        {R"({"version":"2.0.2"})", R"(invalid update manifest: missing "platforms")"},
        {R"({"version":"2.0.2","platforms":{"windows-x86_64":{}}})",
         "the update manifest has no package for linux-x86_64"},
        {R"({"version":"2.0.2","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
         R"(invalid update manifest: missing "signature")"},
    };
    // Every case must throw UpdateError with exactly this text. Returning at all, even with no
    // update, counts as a failure.
    for (const auto& c : cases) {
        try {
            update_from_manifest(c.manifest, "linux-x86_64", version("2.0.1"));
            ADD_FAILURE() << c.manifest << " accepted";
        } catch (const UpdateError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.manifest;
        }
    }
    // An older manifest is no update even when its package entry is missing.
    EXPECT_FALSE(update_from_manifest(R"({"version":"1.0.0"})", "linux-x86_64", version("2.0.1")));
}

TEST(Updater, WithoutEndpointTheCheckSaysSo) {
    // The settings are, in order: manifest URL, public key, current version, platform, CA file and
    // installed program path. Here the URL is empty, so check must refuse before any network use.
    Updater updater(UpdaterSettings{"", "", version("2.0.1"), "linux-x86_64", "", "/nonexistent"});
    try {
        updater.check();
        ADD_FAILURE() << "check succeeded";
    } catch (const UpdateError& e) {
        EXPECT_STREQ(e.what(), "Update check failed: this build has no update endpoint configured");
    }
    // Port 1 on the loopback address, where no server is expected to listen, so the request itself
    // fails and check still throws UpdateError.
    Updater plain(UpdaterSettings{"http://127.0.0.1:1/update.json", "", version("2.0.1"), "linux-x86_64", "", "/x"});
    EXPECT_THROW(plain.check(), UpdateError);
    try {
        // The first updater's check failed, so nothing is pending and installing is refused with
        // its own message.
        updater.download_and_install();
        ADD_FAILURE() << "install without a check succeeded";
    } catch (const UpdateError& e) {
        EXPECT_STREQ(e.what(), "No update is pending: check for updates first");
    }
}

// An update service on 127.0.0.1 over HTTPS with a throwaway CA, serving a
// manifest and a package that each test sets.
class UpdateService {
public:
    explicit UpdateService(const fs::path& dir) : ca_(dir / "ca.pem") {
        const std::string d = dir.string();
        testing::write_text(dir / "server.ext",
                            "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        testing::run_or_throw(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj '/CN=Orvane test CA' -keyout '" +
            d + "/ca.key' -out '" + d + "/ca.pem'");
        testing::run_or_throw(
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-subj '/CN=127.0.0.1' -keyout '" +
            d + "/server.key' -out '" + d + "/server.csr'");
        testing::run_or_throw("openssl x509 -req -days 1 -in '" + d + "/server.csr' -CA '" + d + "/ca.pem' -CAkey '" +
                              d + "/ca.key' -CAcreateserial -extfile '" + d + "/server.ext' -out '" + d +
                              "/server.pem'");
        server_ = std::make_unique<httplib::SSLServer>((d + "/server.pem").c_str(), (d + "/server.key").c_str());
        if (!server_->is_valid()) throw std::runtime_error("the test HTTPS server did not start");
        // One handler serves every GET path and answers 404 for paths not set. The lock is needed
        // because requests are handled on the server thread while serve runs on the test thread.
        server_->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        // Binds an ephemeral port before listening starts on the background thread, so url() knows
        // the port from construction on.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~UpdateService() {
        // stop must come first: listen_after_bind blocks until the server is stopped, so join
        // would otherwise never return.
        server_->stop();
        thread_.join();
    }
    // Replaces any body already at the path, so each publish overrides the previous one.
    void serve(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex_);
        files_[path] = body;
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    const fs::path& ca_file() const { return ca_; }

private:
    fs::path ca_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
};

// Members are built in declaration order: temp exists before the service and keys write into it,
// and the service stops before temp removes the folder.
class UpdaterEndToEnd : public ::testing::Test {
protected:
    orvane::testing::TempDir temp;
    UpdateService service{temp.path()};
    MinisignKeys keys{temp.path(), "release"};
    MinisignKeys stranger{temp.path(), "stranger"};
    // The program being updated is an executable script that writes to the file named by its first
    // argument; the new version also writes its second argument.
    fs::path installed = temp.path() / "app" / "orvane";
    const std::string old_program = "#!/bin/sh\necho old > \"$1\"\n";
    const std::string new_program = "#!/bin/sh\necho \"new $2\" > \"$1\"\n";

    void SetUp() override {
        fs::create_directories(installed.parent_path());
        testing::write_text(installed, old_program);
        fs::permissions(installed, fs::perms(0755));
    }

    // Publishes `program` as version `v`, signed by `signer`.
    void publish(const std::string& v, const std::string& program, const MinisignKeys& signer,
                 const std::string& served = "") {
        // The signature covers program, while served, when not empty, is what the service actually
        // returns, so a test can make the two differ.
        const fs::path file = temp.path() / "package";
        testing::write_text(file, program);
        const std::string sig = signer.sign(file, "timestamp:1700000000\tfile:orvane");
        service.serve("/pkg", served.empty() ? program : served);
        // The package URL and base64 signature go under linux-x86_64, the platform that settings()
        // asks for.
        nlohmann::json manifest = {
            {"version", v},
            {"notes", "Fixes"},
            {"pub_date", "2025-05-01T00:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", service.url("/pkg")}, {"signature", testing::base64(sig)}}}}}};
        service.serve("/update/update.json", manifest.dump());
    }

    // With trust_test_ca false the CA field is empty, so the throwaway CA is not supplied and the
    // server certificate should not verify.
    UpdaterSettings settings(bool trust_test_ca = true) const {
        return UpdaterSettings{service.url("/update/update.json"),
                               keys.config_form(),
                               version("2.0.1"),
                               "linux-x86_64",
                               trust_test_ca ? service.ca_file().string() : "",
                               installed};
    }

    // Only the program file itself is in its folder: no temporary leftovers.
    void expect_untouched() const {
        EXPECT_EQ(testing::read_text(installed), old_program);
        size_t entries = 0;
        // Counts the entries in the program's folder. Exactly one means the update left neither a
        // replaced copy nor a download behind.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(installed.parent_path())) ++entries;
        EXPECT_EQ(entries, 1u);
    }
};

TEST_F(UpdaterEndToEnd, AGoodUpdateInstallsAndTheNewProgramStartsInPlace) {
    publish("2.0.2", new_program, keys);
    Updater updater(settings());
    // check returns the offer as JSON, with the running version beside the offered one and the
    // notes under body.
    nlohmann::json offer = updater.check();
    EXPECT_EQ(
        offer,
        (nlohmann::json{
            {"version", "2.0.2"}, {"currentVersion", "2.0.1"}, {"date", "2025-05-01T00:00:00Z"}, {"body", "Fixes"}}));
    updater.download_and_install();
    EXPECT_EQ(testing::read_text(installed), new_program);
    // The replacement keeps the owner execute bit, which restart needs in order to run it.
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_THROW(updater.download_and_install(), UpdateError);  // nothing pending any more

    // The restart replaces the process with the installed program, same arguments.
    const fs::path marker = temp.path() / "marker";
    // restart is expected to replace the process, so it runs in a forked child. _exit(127) is
    // reached only if restart returns.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string a0 = installed.string(), a1 = marker.string(), a2 = "again";
        char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
        updater.restart(argv);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The new script writes "new" and its second argument into the first, showing that both the
    // program and the arguments carried over.
    EXPECT_EQ(testing::read_text(marker), "new again\n");
}

TEST_F(UpdaterEndToEnd, BadUpdatesAreRefusedAndNothingIsReplaced) {
    struct Case {
        const char* name;
        const char* version;
        bool other_signer;
        bool tamper;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"tampered package", "2.0.2", false, true,
         "Update signature check failed: the signature does not match the downloaded data"},
        {"signed by another key", "2.0.2", true, false,
         "Update signature check failed: the signature was made with another key (key id mismatch)"},
    };
    // Each case publishes again over the same service and folder, so expect_untouched also checks
    // that no earlier case left anything behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string served = new_program;
        // Changes one byte of the served copy, while the signature was made over the unchanged
        // program, so only the download differs.
        if (c.tamper) served[12] = 'X';
        // The stranger's signature is well formed but carries a key id other than the configured
        // release key's.
        publish(c.version, new_program, c.other_signer ? stranger : keys, served);
        Updater updater(settings());
        // check must still offer the update, because the signature is verified only during
        // download_and_install.
        ASSERT_TRUE(updater.check().is_object());
        try {
            updater.download_and_install();
            ADD_FAILURE() << "installed";
        } catch (const UpdateError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        expect_untouched();
    }
}

TEST_F(UpdaterEndToEnd, OlderOrEqualVersionsAreNoUpdate) {
    // Equal, older, and a pre-release of the running 2.0.1 all make check return null, and install
    // then has nothing pending.
    for (const char* v : {"2.0.1", "2.0.0", "2.0.1-rc.1"}) {
        publish(v, new_program, keys);
        Updater updater(settings());
        EXPECT_TRUE(updater.check().is_null()) << v;
        EXPECT_THROW(updater.download_and_install(), UpdateError) << v;
        expect_untouched();
    }
}

TEST_F(UpdaterEndToEnd, CertificatesAreChecked) {
    publish("2.0.2", new_program, keys);
    Updater updater(settings(/*trust_test_ca=*/false));  // the system store does not know the test CA
    try {
        updater.check();
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const UpdateError& e) {
        // Only the prefix is fixed; the rest of the message is not pinned.
        EXPECT_TRUE(std::string(e.what()).starts_with("Update check failed: ")) << e.what();
    }
    expect_untouched();
}

TEST_F(UpdaterEndToEnd, MissingPackageOrManifestIsReported) {
    Updater updater(settings());
    try {
        updater.check();  // nothing published yet
        ADD_FAILURE() << "check succeeded";
    } catch (const UpdateError& e) {
        // Nothing is served yet, so the manifest request gets UpdateService's 404.
        EXPECT_STREQ(e.what(), "Update check failed: the server answered HTTP 404");
    }
    publish("2.0.2", new_program, keys);
    // Overrides the package that publish just served. The manifest stays valid, so check passes
    // and the failure comes at install.
    service.serve("/pkg", "");  // served but empty: signature cannot match
    ASSERT_TRUE(updater.check().is_object());
    EXPECT_THROW(updater.download_and_install(), UpdateError);
    expect_untouched();
}

}  // namespace
}  // namespace orvane::shell
