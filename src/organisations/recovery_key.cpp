/*
 * Builds recovery keys: each value picks one alphabet character, and generation draws the values
 * uniformly from libsodium's random source.
 */
#include "organisations/recovery_key.h"

#include <sodium.h>

#include <stdexcept>

namespace orvane {

std::string recovery_key_from_values(const std::array<uint32_t, kRecoveryKeyCharacters>& values) {
    std::string key;
    key.reserve(kRecoveryKeyCharacters + 2);
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] >= kRecoveryKeyAlphabet.size())
            throw std::out_of_range("recovery key value " + std::to_string(values[i]) + " is past the alphabet");
        // A dash goes before characters 4, 8, 12 and so on, so nine values give XXXX-XXXX-X.
        if (i > 0 && i % 4 == 0) key.push_back('-');
        key.push_back(kRecoveryKeyAlphabet[values[i]]);
    }
    return key;
}

std::string generate_recovery_key() {
    // sodium_init is safe to call from several threads; the static makes it once.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("the secure random source is not available");
    std::array<uint32_t, kRecoveryKeyCharacters> values{};
    // Each value lands in [0, alphabet size), so the range check above never throws here.
    for (auto& v : values) v = randombytes_uniform(static_cast<uint32_t>(kRecoveryKeyAlphabet.size()));
    return recovery_key_from_values(values);
}

}  // namespace orvane
