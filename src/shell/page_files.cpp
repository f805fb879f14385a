/*
 * Finds, decodes and types the page files embedded in the executable. A request path resolves to a
 * PageFile by trying fixed candidate paths through a binary search over the sorted set.
 * DecodedPageFiles decompresses each file's Brotli bytes once and shares the result, and
 * content_type_for and is_text_type give the type a reply is labelled with.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace orvane::shell {

const PageFile* PageFileSet::find(std::string_view path) const {
    // A binary search, which finds files only because the set is sorted by path.
    auto it = std::lower_bound(files.begin(), files.end(), path,
                               [](const PageFile& f, std::string_view p) { return f.path < p; });
    if (it == files.end() || it->path != path) return nullptr;
    return &*it;
}

const PageFile* resolve_page_file(const PageFileSet& set, std::string_view request_path) {
    std::string_view p = request_path;
    if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    // "/docs/?x=1" becomes "docs", so "/docs", "/docs.html", "/docs/index.html" and then
    // "/index.html" are tried in that order.
    std::string base = p.empty() ? std::string("index.html") : std::string(p);

    const std::array<std::string, 4> candidates = {"/" + base, "/" + base + ".html", "/" + base + "/index.html",
                                                   std::string("/index.html")};
    for (const auto& c : candidates) {
        if (const PageFile* f = set.find(c)) return f;
    }
    return nullptr;
}

std::string decode_page_file(const PageFile& file) {
    std::string out(file.decoded_size, '\0');
    // Decompressing fails when the output would not fit the buffer, and `decoded` is set to the
    // bytes written, so output that is larger or smaller than recorded is rejected.
    size_t decoded = out.size();
    auto result = BrotliDecoderDecompress(file.size, file.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.decoded_size) {
        throw std::runtime_error("embedded file " + std::string(file.path) + " does not decode");
    }
    return out;
}

std::shared_ptr<const std::string> DecodedPageFiles::get(const PageFile& file) {
    std::lock_guard lock(mutex_);
    // Entries are keyed by the PageFile's address. Decoding runs under the lock, so concurrent
    // first uses wait for it; when it throws, the entry stays empty and the next call tries again.
    auto& decoded = decoded_[&file];
    if (!decoded) decoded = std::make_shared<const std::string>(decode_page_file(file));
    return decoded;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},       {".htm", "text/html"},         {".js", "text/javascript"},
        {".mjs", "text/javascript"},  {".css", "text/css"},          {".json", "application/json"},
        {".map", "application/json"}, {".wasm", "application/wasm"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},        {".webp", "image/webp"},       {".ico", "image/x-icon"},
        {".woff", "font/woff"},       {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
        {".otf", "font/otf"},         {".txt", "text/plain"},        {".xml", "application/xml"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "/a.b/c" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    std::string ext(path.substr(dot));
    // The extension is lowercased, so "App.JS" maps like ".js".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& [e, type] : kTypes) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

bool is_text_type(std::string_view content_type) {
    return content_type.starts_with("text/") || content_type == "application/json" ||
           content_type == "application/xml" || content_type == "image/svg+xml";
}

}  // namespace orvane::shell
