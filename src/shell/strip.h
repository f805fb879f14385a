#pragma once
// The strip the window keeps around its page (a press there resizes the
// window): it shows what the page shows just inside each edge, so that the
// title bar, the sidebar and the main area, dimmed or not, reach the window's
// edge. The window's page script (kStripScript) samples the page along its
// four edges and reports runs of one colour; the window paints them.
//
// The report, a JSON object posted by the page (so it is checked here before
// anything of it is used):
//   {"color": "#rrggbb",                the page's backdrop, for a side without runs
//    "width": W, "height": H,           the page's viewport in CSS pixels
//    "top": [[START, "#rrggbb"], ...],  runs along each side, each from START
//    "right": [...], "bottom": [...], "left": [...]}   to the next one's START
// The top and bottom runs go left to right, the left and right ones top to
// bottom; START is a CSS pixel of the page (0 ≤ START < W or H), rising
// strictly. The sides are optional, the width and height needed with them.
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::shell {

// The page script that reports what the page shows along its edges, as
// {key, action: "frame", ...the report above}, to the window's message
// handler; injected at document start.
extern const char* const kStripScript;

struct StripColor {
    double r = 1, g = 1, b = 1;  // 0..1
    bool operator==(const StripColor&) const = default;
};

struct StripRun {
    double start = 0;  // CSS pixels along the side
    StripColor color;
    bool operator==(const StripRun&) const = default;
};

enum StripSide { kTop, kRight, kBottom, kLeft };

struct StripFrame {
    StripColor fill;                             // the backdrop: sides without runs
    double width = 0, height = 0;                // the page's viewport (CSS pixels)
    std::array<std::vector<StripRun>, 4> sides;  // by StripSide
    bool operator==(const StripFrame&) const = default;
};

// "#rrggbb" (hexadecimal digits of either case) as a colour; nullopt for
// anything else.
std::optional<StripColor> parse_hex_color(std::string_view text);

// The page's report as a frame, or nullopt when any part of it is malformed
// (the window then keeps the frame it has).
std::optional<StripFrame> parse_strip_frame(const nlohmann::json& report);

// One rectangle of the strip, in the window's logical pixels.
struct StripPiece {
    int x = 0, y = 0, width = 0, height = 0;
    StripColor color;
    bool operator==(const StripPiece&) const = default;
};

// The frame the strip is painted in, and a newer one the page reported,
// held until the web view next draws. The page posts a report only once
// every frame of the page before the one that shows it has been drawn, and
// WebKit sends one more frame after it (see kStripScript): so the view's
// next draw shows what the report says, and the strip changes with the page
// as drawn, never before it. Painted at once, the strip led the page by as
// long as WebKit took to draw the page's frame (a dialog's blurred backdrop:
// a tenth of a second and more, seconds on a busy machine).
class StripFrames {
public:
    const StripFrame& painted() const { return painted_; }
    // A frame the page reported (the latest one wins).
    void reported(StripFrame frame) { held_ = std::move(frame); }
    // The web view draws: the frame held, if any, is painted from now on.
    // True when that changes what the strip shows.
    bool view_drawn();

private:
    StripFrame painted_;
    std::optional<StripFrame> held_;
};

// The strip of a window of `window_width` × `window_height` with a strip
// `border` wide around the page, as the frame paints it: the top and bottom
// sides across the whole width (corners included), the left and right ones
// between them. The page's CSS pixels are scaled to the page's area of the
// window; each side's first run starts at its corner and its last ends at
// the other; a side without runs is one piece of the backdrop. Pieces of
// no size are left out.
std::vector<StripPiece> strip_pieces(const StripFrame& frame, int window_width, int window_height, int border);

}  // namespace orvane::shell
