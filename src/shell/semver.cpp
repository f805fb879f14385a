/*
 * Parses, prints and orders semantic versions. parse_semver cuts the build part at the first "+",
 * then the pre-release part at the first "-", and requires exactly three numeric core fields.
 * compare_semver orders by the core numbers and then by pre-release identifiers, and never looks
 * at the build part.
 */
#include "shell/semver.h"

#include <algorithm>
#include <cctype>

namespace orvane::shell {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool identifier_chars(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
    // Leading zeros are refused, and at most 19 digits keeps the value within 64 bits, since 19
    // nines stay below 2^64.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) v = v * 10 + std::uint64_t(c - '0');
    return v;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and the empty part then fails validation.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

std::string SemVer::text() const {
    std::string t = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (size_t i = 0; i < pre.size(); ++i) t += (i == 0 ? "-" : ".") + pre[i];
    if (!build.empty()) t += "+" + build;
    return t;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build part is cut first, so a "-" inside it is not taken as the start of a pre-release:
    // "1.0.0+a-b" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        std::string_view build = text.substr(plus + 1);
        for (auto id : split(build, '.')) {
            if (!identifier_chars(id)) return std::nullopt;
        }
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!identifier_chars(id)) return std::nullopt;
            if (all_digits(id) && !number(id)) return std::nullopt;  // leading zero
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // Reached only when the cores are equal. A version without a pre-release is greater, so 1.0.0
    // > 1.0.0-rc, and two versions without one compare equal.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
    for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const std::string& x = a.pre[i];
        const std::string& y = b.pre[i];
        bool xn = all_digits(x), yn = all_digits(y);
        if (xn && yn) {
            // Parsed numeric identifiers have no leading zeros, so length decides first and the
            // digits second: "10" > "9".
            if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros: longer is larger
            if (auto c = x.compare(y) <=> 0; c != 0) return c;
        } else if (xn != yn) {
            // A numeric identifier sorts below an alphanumeric one.
            return xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x.compare(y) <=> 0; c != 0) {
            return c;
        }
    }
    // When all shared identifiers are equal, the longer list is greater, so 1.0.0-rc.1 > 1.0.0-rc.
    return a.pre.size() <=> b.pre.size();
}

}  // namespace orvane::shell
