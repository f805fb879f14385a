/*
 * Tests parse_semver against the Semantic Versioning grammar, and compare_semver on a chain of
 * versions in release order, with build metadata ignored. It also checks the configuration
 * compiled into the program: product identity, version, main window geometry and flags, updater
 * settings, the embedded page pointer, and the window icon's pixels. The context is built with
 * build_app_context_on_large_stack from the same embedded_page() object that the page tests use.
 */
#include "shell/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/config.h"

namespace orvane::shell {
namespace {

TEST(SemVer, Parsing) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The rejected cases are: leading zeros in a numeric part or a numeric prerelease identifier,
    // an empty prerelease or build after '-' or '+', empty identifiers ("a..b"), characters
    // outside letters, digits and '-', surrounding spaces, a 'v' prefix, and a major above
    // 18446744073709551615, the largest 64-bit unsigned value. "x-y-z.--" is valid because hyphens
    // are ordinary identifier characters.
    for (const Case& c : std::vector<Case>{{"2.0.1", true},
                                           {"0.0.0", true},
                                           {"10.20.30", true},
                                           {"1.0.0-alpha", true},
                                           {"1.0.0-alpha.1", true},
                                           {"1.0.0-0.3.7", true},
                                           {"1.0.0-x-y-z.--", true},
                                           {"1.0.0+20130313144700", true},
                                           {"1.0.0-beta+exp.sha.5114f85", true},
                                           {"", false},
                                           {"2", false},
                                           {"2.0", false},
                                           {"2.0.1.4", false},
                                           {"v2.0.1", false},
                                           {"02.0.1", false},
                                           {"2.00.1", false},
                                           {"2.0.01", false},
                                           {"1.0.0-01", false},
                                           {"1.0.0-", false},
                                           {"1.0.0+", false},
                                           {"1.0.0-a..b", false},
                                           {"1.0.0-a_b", false},
                                           {" 2.0.1", false},
                                           {"2.0.1 ", false},
                                           {"-1.0.0", false},
                                           {"99999999999999999999.0.0", false}}) {
        EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << '"' << c.text << '"';
    }
    auto v = parse_semver("1.2.3-rc.1+build.9");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 2u);
    EXPECT_EQ(v->patch, 3u);
    // The prerelease is split on '.' into identifiers. The build is kept as one string, and text()
    // rebuilds the input exactly.
    EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "build.9");
    EXPECT_EQ(v->text(), "1.2.3-rc.1+build.9");
}

TEST(SemVer, PrecedenceFollowsTheOrderOfReleases) {
    // Each is lower than the next.
    const std::vector<const char*> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                                "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                                "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                                "1.1.0",       "1.10.0",        "2.0.0",
                                                "2.0.1",       "2.0.2",         "10.0.0"};
    // The chain exercises each rule. Numeric identifiers compare as numbers ("beta.2" <
    // "beta.11"), while "1.10.0" > "1.1.0" compares numeric parts. A numeric identifier ranks
    // below an alphanumeric one ("alpha.1" < "alpha.beta"), and a longer list wins when one is a
    // prefix of the other ("alpha" < "alpha.1"). Any prerelease ranks below its release.
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto a = parse_semver(ascending[i]), b = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(a && b);
        // Both directions are checked, so compare_semver must give the sign and not just a nonzero
        // result.
        EXPECT_TRUE(compare_semver(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(compare_semver(*b, *a) > 0) << ascending[i + 1] << " > " << ascending[i];
    }
    EXPECT_TRUE(compare_semver(*parse_semver("2.0.1"), *parse_semver("2.0.1+other")) == 0);
    EXPECT_TRUE(compare_semver(*parse_semver("2.0.1-rc.1"), *parse_semver("2.0.1-rc.1")) == 0);
}

TEST(CompiledConfiguration, WindowIdentityAndUpdater) {
    AppContext ctx = build_app_context_on_large_stack(embedded_page());
    EXPECT_EQ(ctx.config.product_name, "Orvane");
    EXPECT_EQ(ctx.config.version, "2.0.1");
    EXPECT_EQ(ctx.config.identifier, "com.halvorine.orvane");
    EXPECT_EQ(ctx.package.version.text(), "2.0.1");
    EXPECT_EQ(ctx.package.program_name, "orvane");
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const WindowConfig& w = ctx.main_window();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Orvane");
    EXPECT_EQ(std::vector<int>({w.width, w.height, w.min_width, w.min_height}),
              std::vector<int>({1280, 820, 960, 640}));
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.transparent);
    EXPECT_FALSE(w.maximized);
    EXPECT_EQ(ctx.config.updater.install_mode, "passive");
    // At most one endpoint is allowed, and each must use https.
    EXPECT_LE(ctx.config.updater.endpoints.size(), 1u);
    for (const auto& e : ctx.config.updater.endpoints) EXPECT_TRUE(e.starts_with("https://")) << e;
    EXPECT_EQ(ctx.page, &embedded_page());
    // The icon is kSize by kSize RGBA with 4 bytes per pixel, and every pixel must hold the same
    // four values.
    for (int i = 0; i < WindowIcon::kSize * WindowIcon::kSize; ++i) {
        const std::uint8_t* px = ctx.icon.rgba + i * 4;
        ASSERT_EQ(std::vector<int>({px[0], px[1], px[2], px[3]}), std::vector<int>({102, 126, 234, 255})) << i;
    }
}

}  // namespace
}  // namespace orvane::shell
