#pragma once
// Semantic versions ("2.0.1", "2.1.0-beta.2+build.7") and their precedence.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers, empty for a release
    std::string build;             // ignored by precedence

    std::string text() const;
};

// Strict parse: three numbers without leading zeros, then an optional
// "-" pre-release and "+" build part. nullopt for anything else.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first; a pre-release sorts before its release;
// pre-release identifiers compare numerically when both are numeric, numeric
// before alphanumeric, then by length. The build part never counts.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace orvane::shell
