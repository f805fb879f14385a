#pragma once
// The built page, stored Brotli-compressed inside the executable and decoded
// in memory when a front door asks for one of its files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane::shell {

// One embedded file: its absolute path ("/assets/index.js"), its Brotli
// bytes and the size they decode to.
struct PageFile {
    std::string_view path;
    const std::uint8_t* data;
    std::size_t size;
    std::size_t decoded_size;
};

// The embedded files, sorted by path (the embedding tool writes them so).
struct PageFileSet {
    std::span<const PageFile> files;

    // The file of exactly this absolute path, or nullptr.
    const PageFile* find(std::string_view path) const;
};

// The page that the build embedded (defined by the generated source of the
// embedding tool; exactly one such set is linked into a program).
const PageFileSet& embedded_page();

// Resolves a request path the way the page expects: the path without its
// query, fragment, leading and trailing "/" (empty means "index.html"); then
// that path, path + ".html", path + "/index.html", and finally "index.html".
// nullptr only when the set has no "index.html" at all.
const PageFile* resolve_page_file(const PageFileSet& set, std::string_view request_path);

// The file's bytes decoded. Throws std::runtime_error when the stored bytes
// are not valid Brotli or do not decode to the recorded size.
std::string decode_page_file(const PageFile& file);

// The files of a set, each decoded once, at its first use, and kept as long
// as the cache lives; for use from any thread.
class DecodedPageFiles {
public:
    // As decode_page_file(), which it throws from.
    std::shared_ptr<const std::string> get(const PageFile& file);

private:
    std::mutex mutex_;
    std::unordered_map<const PageFile*, std::shared_ptr<const std::string>> decoded_;
};

// The MIME type for a path by its extension ("text/javascript" for ".js",
// "application/wasm" for ".wasm"), "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// True for the types whose text the front doors label as UTF-8.
bool is_text_type(std::string_view content_type);

}  // namespace orvane::shell
