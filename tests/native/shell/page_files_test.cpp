/*
 * Checks that the page compiled into the program holds every regular file under the page
 * directory, with matching sizes and bytes, and sorted paths. It also covers how resolve_page_file
 * maps request paths onto the set, falling back to the page document. decode_page_file must throw,
 * not return wrong bytes, on corrupt or wrong-sized data. The last tests cover the
 * extension-to-content-type table and the embed tool, run as a child process, which must refuse a
 * folder holding no built page.
 */
#include "shell/page_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_app.h"

namespace orvane::shell {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened yields an empty
// string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PageFiles, EveryFileOfThePageIsEmbeddedAndDecodesToItsBytes) {
    const fs::path dir = ORVANE_TEST_PAGE_DIR;
    std::vector<std::string> on_disk;
    // Each path is recorded as "/" plus the forward-slash relative path, the form the set uses as
    // its keys.
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        if (item.is_regular_file()) on_disk.push_back("/" + fs::relative(item.path(), dir).generic_string());
    }
    const PageFileSet& page = embedded_page();
    // Equal counts, with every on-disk path found below, mean the set holds no extra files.
    ASSERT_EQ(page.files.size(), on_disk.size());
    for (const auto& path : on_disk) {
        SCOPED_TRACE(path);
        const PageFile* f = page.find(path);
        ASSERT_NE(f, nullptr);
        // substr(1) drops the leading "/"; joining an absolute path with operator/ would replace
        // dir instead of going under it.
        const std::string original = read_file(dir / path.substr(1));
        EXPECT_EQ(f->decoded_size, original.size());
        EXPECT_EQ(decode_page_file(*f), original);
    }
    // Strictly ascending means the paths are sorted with no duplicates.
    for (size_t i = 1; i < page.files.size(); ++i) EXPECT_LT(page.files[i - 1].path, page.files[i].path);
}

TEST(PageFiles, LookupFallsBackLikeThePageExpects) {
    struct Case {
        const char* request;
        const char* served;
    };
    // In the embedded page every request resolves to some file, because unknown paths fall back to
    // "/index.html"; the ASSERT_NE below depends on that.
    const std::vector<Case> cases = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index", "/index.html"},  // + ".html"
        {"/docs", "/docs.html"},    // + ".html" comes before + "/index.html"
        {"/docs/", "/docs.html"},   // trailing "/" dropped first
        {"/docs/index", "/docs/index.html"},
        {"/docs/index.html", "/docs/index.html"},
        {"/guide", "/guide/index.html"},  // + "/index.html"
        {"/guide/", "/guide/index.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"assets/app.js", "/assets/app.js"},       // without the leading "/"
        {"/assets/app.js?v=3", "/assets/app.js"},  // query ignored
        {"/assets/missing.js", "/index.html"},     // unknown file: the page document
        {"/events/42", "/index.html"},             // a view of the page
        {"/assets", "/index.html"},
        {"//assets//app.js", "/index.html"},  // no path normalisation
        {"/../index.html", "/index.html"},    // no escape from the set
    };
    for (const auto& c : cases) {
        const PageFile* f = resolve_page_file(embedded_page(), c.request);
        ASSERT_NE(f, nullptr) << c.request;
        EXPECT_EQ(f->path, c.served) << c.request;
    }
}

// With no "/index.html" in the set there is nothing to fall back to, so an unknown path gives
// nullptr. The initialiser fills path, stored bytes, stored size and decoded size.
TEST(PageFiles, LookupWithoutIndexFindsNothing) {
    static const std::uint8_t bytes[] = {0x0b, 0x00, 0x80, 0x61, 0x03};  // Brotli of "a"
    const PageFile files[] = {{"/a.js", bytes, sizeof bytes, 1}};
    PageFileSet set{files};
    EXPECT_EQ(resolve_page_file(set, "/a.js"), &files[0]);
    EXPECT_EQ(resolve_page_file(set, "/b.js"), nullptr);
    EXPECT_EQ(decode_page_file(files[0]), "a");
}

// There are two separate failures: bytes that do not decode, and bytes that decode to a length
// other than decoded_size. Both throw std::runtime_error.
TEST(PageFiles, CorruptStoredBytesAreAnErrorNotGarbage) {
    static const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0xff};
    PageFile bad{"/x.js", junk, sizeof junk, 10};
    EXPECT_THROW(decode_page_file(bad), std::runtime_error);
    static const std::uint8_t a[] = {0x0b, 0x00, 0x80, 0x61, 0x03};
    PageFile wrong_size{"/a.js", a, sizeof a, 2};  // decodes to 1 byte, not 2
    EXPECT_THROW(decode_page_file(wrong_size), std::runtime_error);
}

// ".PNG" shows the extension match ignores case. "/dir.v2/noext" shows only the last path
// component's extension counts. Anything unmatched is application/octet-stream.
TEST(PageFiles, ContentTypes) {
    struct Case {
        const char* path;
        const char* type;
    };
    for (const Case& c : std::vector<Case>{{"/index.html", "text/html"},
                                           {"/assets/index-DFPV2r8Z.js", "text/javascript"},
                                           {"/a.mjs", "text/javascript"},
                                           {"/assets/index.css", "text/css"},
                                           {"/x.wasm", "application/wasm"},
                                           {"/x.json", "application/json"},
                                           {"/logo.svg", "image/svg+xml"},
                                           {"/logo.PNG", "image/png"},
                                           {"/f.woff2", "font/woff2"},
                                           {"/noext", "application/octet-stream"},
                                           {"/dir.v2/noext", "application/octet-stream"},
                                           {"/x.unknown", "application/octet-stream"}}) {
        EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
    }
    EXPECT_TRUE(is_text_type("text/javascript"));
    EXPECT_TRUE(is_text_type("application/json"));
    EXPECT_FALSE(is_text_type("application/wasm"));
    EXPECT_FALSE(is_text_type("image/png"));
}

TEST(EmbedTool, RefusesAFolderWithoutBuiltPageAndSaysHowToBuildIt) {
    orvane::testing::TempDir temp;
    const fs::path out = temp.path() / "page.cpp";
    // Both paths are double-quoted so spaces survive the shell. 2>&1 merges the tool's error
    // output into the pipe.
    const std::string command = std::string("\"") + ORVANE_EMBED_TOOL + "\" \"" + (temp.path() / "nothing").string() +
                                "\" \"" + out.string() + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // pclose returns the child's wait status. Any nonzero value, whether the tool refused or could
    // not be started, counts here.
    int status = pclose(pipe);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("npm run build"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace orvane::shell
