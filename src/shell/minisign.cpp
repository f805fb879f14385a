/*
 * Reads minisign public keys and checks minisign signature files with libsodium. A key or a
 * signature may come as its file text or as base64 of that text; both parsers tell the two apart
 * by the "untrusted comment:" prefix, decode with decode_base64 and split with lines().
 * verify_minisign runs its checks in a fixed order, each throwing a SignatureError with its own
 * message, and returns the trusted comment only after both the data signature and the global
 * signature hold.
 */
#include "shell/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace orvane::shell {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Strips spaces, tabs, CR and LF from both ends, so a key or signature pasted with a trailing
// newline still parses.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Splits on LF, drops a CR before it and drops trailing blank lines: "a\r\nb\n\n" gives "a" and
// "b". A blank line between others is kept and so breaks the line counts the callers check.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!out.empty() && trim(out.back()).empty()) out.pop_back();
    return out;
}

// sodium_init returns 1 when it has already run, so only a negative result is a failure and
// calling this before each use is harmless.
void init_sodium() {
    if (sodium_init() < 0) throw SignatureError("libsodium could not be initialised");
}

}  // namespace

std::string decode_base64(std::string_view text) {
    init_sodium();
    text = trim(text);
    // Each 4 base64 characters hold at most 3 bytes, and the extra 3 cover a final partial group:
    // 8 characters get a 9-byte buffer for at most 6 bytes.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // No ignore set is passed, so inner whitespace is an error, and checking `end` rejects text
    // where decoding stopped early.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        throw SignatureError("invalid base64 text");
    }
    out.resize(len);
    return out;
}

MinisignPublicKey parse_minisign_public_key(std::string_view text) {
    std::string decoded;
    text = trim(text);
    if (!text.starts_with(kUntrusted)) {
        try {
            decoded = decode_base64(text);
        } catch (const SignatureError&) {
            throw SignatureError("invalid public key: not base64");
        }
        // Either the key file in base64, or the key line's own bytes.
        if (std::string_view(decoded).starts_with(kUntrusted)) text = decoded;
    }
    std::string raw;
    if (text.starts_with(kUntrusted)) {
        auto ls = lines(text);
        if (ls.size() != 2) throw SignatureError("invalid public key: expected a comment line and a key line");
        try {
            raw = decode_base64(ls[1]);
        } catch (const SignatureError&) {
            throw SignatureError("invalid public key: the key line is not base64");
        }
    } else {
        // The text had no comment line, so the decoded bytes are taken as the key line's own
        // bytes.
        raw = decoded;
    }
    // 42 bytes are two algorithm bytes, an 8-byte key id at offset 2 and the 32-byte key at offset
    // 10.
    if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd') {
        throw SignatureError("invalid public key: not an Ed25519 minisign key");
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw.data() + 2, 8);
    std::memcpy(key.key.data(), raw.data() + 10, 32);
    return key;
}

std::string verify_minisign(std::string_view data, std::string_view signature, const MinisignPublicKey& key) {
    init_sodium();
    std::string decoded;
    std::string_view text = trim(signature);
    if (!text.starts_with(kUntrusted)) {
        try {
            decoded = decode_base64(text);
        } catch (const SignatureError&) {
            throw SignatureError("invalid signature: neither a signature file nor base64 of one");
        }
        text = decoded;
    }
    auto ls = lines(text);
    // The lines must be, in order, the comment, the signature, the trusted comment and the global
    // signature.
    if (ls.size() != 4 || !ls[0].starts_with(kUntrusted) || !ls[2].starts_with(kTrusted)) {
        throw SignatureError("invalid signature: malformed signature file");
    }
    std::string sig;
    std::string global;
    try {
        sig = decode_base64(ls[1]);
        global = decode_base64(ls[3]);
    } catch (const SignatureError&) {
        throw SignatureError("invalid signature: malformed signature file");
    }
    // 74 bytes are two algorithm bytes, the 8-byte key id and a 64-byte signature at offset 10.
    if (sig.size() != 74 || global.size() != crypto_sign_BYTES) {
        throw SignatureError("invalid signature: malformed signature file");
    }
    const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
    const bool pure = sig[0] == 'E' && sig[1] == 'd';
    if (!prehashed && !pure) throw SignatureError("unsupported signature algorithm");
    if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0) {
        throw SignatureError("the signature was made with another key (key id mismatch)");
    }
    const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig.data() + 10);

    int rc;
    if (prehashed) {
        // The prehashed form verifies against the unkeyed 64-byte BLAKE2b hash of the data instead
        // of the data.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                           0);
        rc = crypto_sign_verify_detached(sig_bytes, hash, sizeof hash, key.key.data());
    } else {
        rc = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                         key.key.data());
    }
    if (rc != 0) throw SignatureError("the signature does not match the downloaded data");

    // The global signature covers the 64 data-signature bytes followed by the comment without its
    // prefix, so an altered comment or a swapped data signature fails here.
    std::string_view comment = ls[2].substr(kTrusted.size());
    std::string signed_part(sig.data() + 10, 64);
    signed_part.append(comment);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                    reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                    key.key.data()) != 0) {
        throw SignatureError("the trusted comment does not match its signature");
    }
    return std::string(comment);
}

}  // namespace orvane::shell
