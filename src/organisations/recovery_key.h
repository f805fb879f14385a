#pragma once
// The recovery key of an organisation: "XXXX-XXXX-XXXX", twelve characters
// drawn from a 34-character alphabet (A-Z without O, then 1-9).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view kRecoveryKeyAlphabet = "ABCDEFGHIJKLMNPQRSTUVWXYZ123456789";
inline constexpr size_t kRecoveryKeyCharacters = 12;

// The key whose characters are the alphabet entries at `values`, in order,
// grouped by four and joined by "-". Each value must be below the alphabet's
// size (34); a larger one throws std::out_of_range.
std::string recovery_key_from_values(const std::array<uint32_t, kRecoveryKeyCharacters>& values);

// A new key: each of the twelve indexes drawn uniformly, without bias, from
// the operating system's secure random source. Thread-safe.
std::string generate_recovery_key();

}  // namespace orvane
