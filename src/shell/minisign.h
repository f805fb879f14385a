#pragma once
// Checking minisign signatures (Ed25519, pure or over a BLAKE2b-512 prehash,
// with the signed trusted comment) with libsodium.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::shell {

class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as base64 of the public-key file (the form the
// compiled configuration carries), as the file's text itself, or as its key
// line alone. Throws SignatureError.
MinisignPublicKey parse_minisign_public_key(std::string_view text);

// Verifies `data` against a signature file (its text, or base64 of its text):
// algorithm, key id, the signature over the data (or its prehash), then the
// global signature over the signature and the trusted comment. Returns the
// trusted comment. Throws SignatureError naming the check that failed.
std::string verify_minisign(std::string_view data, std::string_view signature, const MinisignPublicKey& key);

// Decodes standard base64 (padding required, surrounding whitespace ignored).
// Throws SignatureError.
std::string decode_base64(std::string_view text);

}  // namespace orvane::shell
