#include "shell/strip.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::shell {

void PrintTo(const StripColor& c, std::ostream* os) {
    *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}
void PrintTo(const StripPiece& p, std::ostream* os) {
    *os << p.x << "," << p.y << " " << p.width << "×" << p.height << " ";
    PrintTo(p.color, os);
}

namespace {

using nlohmann::json;

const StripColor kWhite{1, 1, 1};
const StripColor kBlack{0, 0, 0};
const StripColor kGrey{0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0};

TEST(Strip, ReadsOnlySixDigitHexColours) {
    struct Case {
        const char* text;
        std::optional<StripColor> color;
    };
    for (const Case& c : std::vector<Case>{
             {"#000000", kBlack},
             {"#ffffff", kWhite},
             {"#FFfFff", kWhite},
             {"#808080", kGrey},
             {"#ff0000", StripColor{1, 0, 0}},
             {"#0000ff", StripColor{0, 0, 1}},
             {"", std::nullopt},
             {"#", std::nullopt},
             {"#fff", std::nullopt},
             {"#fffff", std::nullopt},
             {"#fffffff", std::nullopt},
             {"ffffff", std::nullopt},
             {"#fffffg", std::nullopt},
             {"# fffff", std::nullopt},
             {"#-12345", std::nullopt},
             {"rgb(255, 255, 255)", std::nullopt},
             {"white", std::nullopt},
         }) {
        EXPECT_EQ(parse_hex_color(c.text), c.color) << c.text;
    }
}

// A report as the page script sends it (the key and action are the
// window's business and ignored here).
json good_report() {
    return json::parse(R"({
        "key": "k", "action": "frame", "color": "#808080", "width": 100, "height": 50,
        "top": [[0, "#ffffff"], [40, "#000000"]],
        "right": [[0, "#ffffff"], [10.5, "#808080"]],
        "bottom": [[0, "#000000"]],
        "left": [[0, "#ffffff"], [10, "#000000"], [49, "#808080"]]
    })");
}

TEST(Strip, ReadsAWholeReport) {
    auto frame = parse_strip_frame(good_report());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->fill, kGrey);
    EXPECT_EQ(frame->width, 100);
    EXPECT_EQ(frame->height, 50);
    EXPECT_EQ(frame->sides[kTop], (std::vector<StripRun>{{0, kWhite}, {40, kBlack}}));
    EXPECT_EQ(frame->sides[kRight], (std::vector<StripRun>{{0, kWhite}, {10.5, kGrey}}));
    EXPECT_EQ(frame->sides[kBottom], (std::vector<StripRun>{{0, kBlack}}));
    EXPECT_EQ(frame->sides[kLeft], (std::vector<StripRun>{{0, kWhite}, {10, kBlack}, {49, kGrey}}));
}

TEST(Strip, AReportOfTheBackdropAloneOrOfSomeSidesLeavesTheOthersToIt) {
    auto backdrop = parse_strip_frame(json{{"color", "#000000"}});
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->fill, kBlack);
    for (const auto& side : backdrop->sides) EXPECT_TRUE(side.empty());

    auto top_only = parse_strip_frame(json::parse(R"({"color": "#000000", "width": 10, "height": 10,
                                                      "top": [[0, "#ffffff"]]})"));
    ASSERT_TRUE(top_only);
    EXPECT_EQ(top_only->sides[kTop].size(), 1u);
    EXPECT_TRUE(top_only->sides[kLeft].empty());
}

// Whatever the page sends that is not a report as described is dropped
// whole: the window keeps the frame it has.
TEST(Strip, DropsAMalformedReportWhole) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
    };
    const std::vector<Case> cases{
        {"not an object", [](json& r) { r = json::array({r}); }},
        {"a string", [](json& r) { r = "#ffffff"; }},
        {"no backdrop", [](json& r) { r.erase("color"); }},
        {"a backdrop not a string", [](json& r) { r["color"] = 0xffffff; }},
        {"a backdrop in another form", [](json& r) { r["color"] = "rgb(1, 2, 3)"; }},
        {"sides without a width", [](json& r) { r.erase("width"); }},
        {"sides without a height", [](json& r) { r.erase("height"); }},
        {"a width as text", [](json& r) { r["width"] = "100"; }},
        {"a width of 0", [](json& r) { r["width"] = 0; }},
        {"a negative height", [](json& r) { r["height"] = -50; }},
        {"a huge width", [](json& r) { r["width"] = 1e300; }},
        {"a side not a list", [](json& r) { r["top"] = json::object(); }},
        {"a side of no runs", [](json& r) { r["left"] = json::array(); }},
        {"a side that is null", [](json& r) { r["bottom"] = nullptr; }},
        {"a run not a pair", [](json& r) { r["top"][1] = json::array({40}); }},
        {"a run of three", [](json& r) { r["top"][1].push_back(1); }},
        {"a run as an object",
         [](json& r) {
             r["top"][1] = json{{"start", 40}, {"color", "#000000"}};
         }},
        {"a start as text", [](json& r) { r["top"][1][0] = "40"; }},
        {"a negative start", [](json& r) { r["top"][0][0] = -1; }},
        {"a start at the side's end", [](json& r) { r["top"][1][0] = 100; }},
        {"a start past a short side", [](json& r) { r["left"][2][0] = 50; }},
        {"starts going back", [](json& r) { r["left"][2][0] = 5; }},
        {"the same start twice", [](json& r) { r["left"][2][0] = 10; }},
        {"a run's colour malformed", [](json& r) { r["right"][1][1] = "#80808"; }},
        {"a run's colour not a string", [](json& r) { r["right"][1][1] = nullptr; }},
        {"too many runs",
         [](json& r) {
             r["width"] = 10000;
             r["top"] = json::array();
             for (int i = 0; i < 4097; ++i) r["top"].push_back(json::array({i, "#ffffff"}));
         }},
    };
    for (const Case& c : cases) {
        json report = good_report();
        c.spoil(report);
        EXPECT_FALSE(parse_strip_frame(report)) << c.what;
    }
}

TEST(Strip, AsManyRunsAsTheLimitAreRead) {
    json report = good_report();
    report["width"] = 10000;
    report["top"] = json::array();
    for (int i = 0; i < 4096; ++i) report["top"].push_back(json::array({i, "#ffffff"}));
    auto frame = parse_strip_frame(report);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->sides[kTop].size(), 4096u);
}

TEST(Strip, PiecesRunFromCornerToCornerScaledToThePagesArea) {
    // A window of 112 × 62 with a strip of 6 around a page of 100 × 50 CSS
    // pixels at a scale of 1, then of 50 × 25 at a scale of 2.
    StripFrame frame = *parse_strip_frame(good_report());
    const std::vector<StripPiece> expected{
        // top: across the whole width, the change at 6 + 40
        {0, 0, 46, 6, kWhite},
        {46, 0, 66, 6, kBlack},
        // right: between the top and bottom sides, the change at 6 + 10.5 (rounded)
        {106, 6, 6, 11, kWhite},
        {106, 17, 6, 39, kGrey},
        // bottom: one run
        {0, 56, 112, 6, kBlack},
        // left: the last run is the page's last pixel, down to the bottom side
        {0, 6, 6, 10, kWhite},
        {0, 16, 6, 39, kBlack},
        {0, 55, 6, 1, kGrey},
    };
    EXPECT_EQ(strip_pieces(frame, 112, 62, 6), expected);

    frame.width = 50;
    frame.height = 25;
    frame.sides[kTop] = {{0, kWhite}, {20, kBlack}};
    frame.sides[kLeft] = {{0, kWhite}, {5, kBlack}, {24.5, kGrey}};
    const auto scaled = strip_pieces(frame, 112, 62, 6);
    EXPECT_EQ(scaled[0], (StripPiece{0, 0, 46, 6, kWhite}));
    EXPECT_EQ(scaled[1], (StripPiece{46, 0, 66, 6, kBlack}));
    EXPECT_EQ(scaled[5], (StripPiece{0, 6, 6, 10, kWhite}));
    EXPECT_EQ(scaled[6], (StripPiece{0, 16, 6, 39, kBlack}));
    EXPECT_EQ(scaled[7], (StripPiece{0, 55, 6, 1, kGrey}));
}

TEST(Strip, SidesWithoutRunsShowTheBackdrop) {
    StripFrame frame;
    frame.fill = kGrey;
    const std::vector<StripPiece> expected{
        {0, 0, 40, 4, kGrey},
        {36, 4, 4, 22, kGrey},
        {0, 26, 40, 4, kGrey},
        {0, 4, 4, 22, kGrey},
    };
    EXPECT_EQ(strip_pieces(frame, 40, 30, 4), expected);
}

TEST(Strip, RunsNarrowerThanAPixelOfTheWindowLeaveNoPiece) {
    StripFrame frame;
    frame.width = 1000;
    frame.height = 10;
    // 1000 CSS pixels over 100 window pixels: the runs at 500 and 502 land
    // on the same pixel, so the first of them has no width.
    frame.sides[kTop] = {{0, kWhite}, {500, kBlack}, {502, kGrey}};
    const auto pieces = strip_pieces(frame, 110, 20, 5);
    EXPECT_EQ(pieces[0], (StripPiece{0, 0, 55, 5, kWhite}));
    EXPECT_EQ(pieces[1], (StripPiece{55, 0, 55, 5, kGrey}));
}

TEST(Strip, NoPiecesWithoutAStripOrAWindow) {
    const StripFrame frame = *parse_strip_frame(good_report());
    EXPECT_TRUE(strip_pieces(frame, 112, 62, 0).empty());
    EXPECT_TRUE(strip_pieces(frame, 0, 62, 6).empty());
    EXPECT_TRUE(strip_pieces(frame, 112, 0, 6).empty());
}

// A report is painted when the view next draws, not when it arrives: the
// page's frame that shows it may not be on screen yet.
TEST(Strip, AReportIsPaintedWhenTheViewNextDraws) {
    StripFrame dimmed, dark;
    dimmed.fill = kGrey;
    dark.fill = kBlack;

    StripFrames frames;
    EXPECT_FALSE(frames.view_drawn()) << "nothing reported";
    frames.reported(dimmed);
    EXPECT_EQ(frames.painted(), StripFrame{}) << "reported, not drawn yet";
    EXPECT_TRUE(frames.view_drawn());
    EXPECT_EQ(frames.painted(), dimmed);
    EXPECT_FALSE(frames.view_drawn()) << "drawn again: nothing new";

    // Two reports before a draw: the later one is painted.
    frames.reported(StripFrame{});
    frames.reported(dark);
    EXPECT_EQ(frames.painted(), dimmed);
    EXPECT_TRUE(frames.view_drawn());
    EXPECT_EQ(frames.painted(), dark);

    // A report of what is painted changes nothing, and is not kept either.
    frames.reported(dark);
    EXPECT_FALSE(frames.view_drawn());
    frames.reported(dimmed);
    frames.reported(dark);
    EXPECT_FALSE(frames.view_drawn());
    EXPECT_EQ(frames.painted(), dark);
}

}  // namespace
}  // namespace orvane::shell
