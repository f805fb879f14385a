#include "shell/strip.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orvane::shell {

// Samples what the page shows one pixel inside each edge and reports runs of
// one colour (see strip.h), whenever that may have changed: at load, on a
// resize, on a change of the system's colour scheme, at the end of a CSS
// transition, and after a change of the document (elements coming or going,
// a class or style changed: the theme, a dialog opening or closing).
//
// It looks in the rendering update that draws the change (a frame callback)
// and posts the report from the next update: WebKit starts that one only once
// its compositor has begun the frame of the change, and the compositor begins
// a frame only once the window has drawn the one before. That next update
// also changes a transparent pixel fixed at the page's corner (`nudge`), so
// that WebKit sends one more frame after the report and the view draws after
// it arrives, even when the frame of the change came before it. The window
// paints a report when the view next draws (StripFrames in strip.h): the
// strip changes with the page as drawn, never before it.
//
// The colour at a point is composed from the elements whose boxes hold it,
// found by walking the document rather than by hit testing (an open dialog
// makes the page behind it inert, which hit testing passes over): the canvas
// (white under the root's background, else the body's), then, in document
// order, each element's background and, where the point lies on it, its
// border, at its alpha times the opacity of the element and its ancestors;
// then the elements fixed to the window (dialogs and their backdrops) in the
// same way, by z-index. Semi-transparent backdrops so dim what lies below
// them as they do on screen (a backdrop's blur is left out: it changes a
// plain area nothing). Text, images and shadows are not looked at.
// The walk does not go into the content of a scrolled box: the edge would
// show that content only as it passes, and the box's own background stays.
// So a change inside a scrolled box (a windowed list changing rows on each
// frame of a scroll) asks for no new look unless it adds an element fixed
// to the window (a dialog) or touches one the edges showed.
//
// Along each edge the probes are STEP pixels apart, and nearer where an
// element under the last probe begins or ends (its border included), so a
// one-pixel border of an element there is not stepped over; where two
// probes differ, the change is narrowed down to its pixel.
const char* const kStripScript = R"JS(
(() => {
  const key = new URLSearchParams(location.hash.slice(1)).get('key') || '';
  const STEP = 16;
  const WHITE = [255, 255, 255];

  // [r, g, b, a] of a computed colour (channels 0..255, alpha 0..1);
  // transparent for a form not known here.
  const rgba = (text) => {
    let parts = null, scale = 1;
    let m = /^rgba?\(([^)]*)\)$/.exec(text);
    if (m) parts = m[1];
    else if ((m = /^color\(srgb ([^)]*)\)$/.exec(text))) [parts, scale] = [m[1], 255];
    if (!parts) return [0, 0, 0, 0];
    const [r, g, b, a = 1] = parts.split(/[\s,\/]+/).filter(Boolean).map(Number);
    const color = [r * scale, g * scale, b * scale, a];
    return color.every(Number.isFinite) ? color : [0, 0, 0, 0];
  };
  const over = (below, [r, g, b, a]) =>
    a <= 0 ? below : [r * a + below[0] * (1 - a), g * a + below[1] * (1 - a), b * a + below[2] * (1 - a)];
  const hex = (color) =>
    '#' + color.map((v) => Math.round(Math.min(255, Math.max(0, v))).toString(16).padStart(2, '0')).join('');

  // One look at the page: the report, the elements the edges showed and the
  // scrolled boxes met (for the next change to be judged by).
  const look = () => {
    const root = document.documentElement, body = document.body;
    const styles = new Map(), boxes = new Map(), opacities = new Map();
    const seen = new Set(), scrollers = new Set();
    const style = (el) => {
      let s = styles.get(el);
      if (!s) styles.set(el, (s = getComputedStyle(el)));
      return s;
    };
    const box = (el) => {
      let r = boxes.get(el);
      if (!r) boxes.set(el, (r = el.getBoundingClientRect()));
      return r;
    };
    const scrolls = (el) => {
      const s = style(el);
      const yes = /auto|scroll|overlay/.test(s.overflowX + ' ' + s.overflowY);
      if (yes) scrollers.add(el);
      return yes;
    };
    const fixed = (el) => style(el).position === 'fixed';
    const opacity = (el) => {
      if (!el) return 1;
      let o = opacities.get(el);
      if (o === undefined) opacities.set(el, (o = Number(style(el).opacity) * opacity(el.parentElement)));
      return o;
    };
    const canvasOf = rgba(style(root).backgroundColor)[3] > 0 ? root : body;
    const canvas = over(WHITE, rgba(style(canvasOf).backgroundColor));

    // The elements whose boxes hold (x, y) below `el`, in document order,
    // into `layers`; the elements fixed to the window met on the way into
    // `above`. Not into a scrolled box's content, nor into SVG.
    const gather = (el, x, y, layers, above) => {
      for (const child of el.children) {
        if (child instanceof SVGElement) continue;
        if (fixed(child)) {
          above.add(child);
          continue;
        }
        if (style(child).display === 'contents') {
          gather(child, x, y, layers, above);
          continue;
        }
        const r = box(child);
        if (!(x >= r.left && x < r.right && y >= r.top && y < r.bottom)) continue;
        layers.push(child);
        if (!scrolls(child)) gather(child, x, y, layers, above);
      }
    };
    // Fixed elements as painted: by z-index, then in document order.
    const zIndex = (el) => parseInt(style(el).zIndex, 10) || 0;
    const paintOrder = (a, b) =>
      zIndex(a) - zIndex(b) || (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1);

    // The colour shown at (x, y), and the nearest place past `p` (the
    // coordinate along the edge) where an element there begins or ends.
    const probe = (x, y, alongX) => {
      const p = alongX ? x : y;
      const layers = [], above = new Set();
      if (canvasOf === root) layers.push(body);
      gather(body, x, y, layers, above);
      // A dialog inside a scrolled box is fixed too: found where it is hit.
      for (let el of document.elementsFromPoint(x, y)) {
        while (el && el !== body && !fixed(el)) el = el.parentElement;
        if (el && el !== body) above.add(el);
      }
      for (const el of [...above].sort(paintOrder)) {
        const r = box(el);
        if (!(x >= r.left && x < r.right && y >= r.top && y < r.bottom)) continue;
        layers.push(el);
        if (!scrolls(el)) gather(el, x, y, layers, new Set());
      }
      let color = canvas, until = Infinity;
      for (const el of layers) {
        seen.add(el);
        const s = style(el), r = box(el), alpha = opacity(el);
        const [top, right, bottom, left] = [s.borderTopWidth, s.borderRightWidth, s.borderBottomWidth,
                                            s.borderLeftWidth].map((w) => parseFloat(w) || 0);
        const layer = (text) => {
          const [cr, cg, cb, ca] = rgba(text);
          color = over(color, [cr, cg, cb, ca * alpha]);
        };
        if (s.visibility === 'visible') {
          layer(s.backgroundColor);
          if (x < r.left + left) layer(s.borderLeftColor);
          else if (x >= r.right - right) layer(s.borderRightColor);
          else if (y < r.top + top) layer(s.borderTopColor);
          else if (y >= r.bottom - bottom) layer(s.borderBottomColor);
        }
        const edges = alongX ? [r.left, r.left + left, r.right - right, r.right]
                             : [r.top, r.top + top, r.bottom - bottom, r.bottom];
        for (const e of edges) if (e > p && e < until) until = e;
      }
      return {color: hex(color), until};
    };

    // [[start, colour], ...] along an edge `length` pixels long; `at(p)`
    // gives the probe's arguments for its pixel p.
    const side = (length, at) => {
      const probeAt = (p) => probe(...at(p));
      let p = 0, here = probeAt(0);
      const runs = [[0, here.color]];
      for (;;) {
        let q = Math.min(p + STEP, Math.max(p + 1, Math.ceil(here.until)));
        if (q >= length) return runs;
        let there = probeAt(q);
        if (there.color !== here.color) {
          let same = p;
          while (q - same > 1) {
            const mid = (same + q) >> 1, m = probeAt(mid);
            if (m.color === here.color) same = mid;
            else [q, there] = [mid, m];
          }
          runs.push([q, there.color]);
        }
        [p, here] = [q, there];
      }
    };

    const width = innerWidth, height = innerHeight;
    const report = {
      color: hex(canvas), width, height,
      top: side(width, (p) => [p, 0, true]),
      right: side(height, (p) => [width - 1, p, false]),
      bottom: side(width, (p) => [p, height - 1, true]),
      left: side(height, (p) => [0, p, false]),
    };
    return {report, seen, scrollers};
  };

  // Outside the body, so that no look meets it, and under no pointer.
  const nudge = document.createElement('div');
  nudge.setAttribute('aria-hidden', 'true');
  nudge.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; pointer-events: none';
  let nudged = false;

  let last = {seen: new Set(), scrollers: new Set()};
  let told = '', pending = false;
  const tell = () => {
    pending = false;
    if (!document.body || innerWidth < 1 || innerHeight < 1) return;
    const {report, ...met} = look();
    last = met;
    const text = JSON.stringify(report);
    if (text === told) return;
    told = text;
    // From the next rendering update (see above).
    requestAnimationFrame(() => {
      window.webkit.messageHandlers.orvaneWindow.postMessage(JSON.stringify({key, action: 'frame', ...report}));
      nudged = !nudged;
      nudge.style.backgroundColor = nudged ? 'rgba(255, 255, 255, 0)' : 'rgba(0, 0, 0, 0)';
    });
  };
  const later = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(tell);
  };

  const fixed = (node) => node instanceof Element && getComputedStyle(node).position === 'fixed';
  // Whether a change at `node` (with these nodes added and removed) may
  // change what the edges show.
  const matters = (node, added = [], removed = []) => {
    const el = node instanceof Element ? node : node.parentElement;
    if (!el || ![...last.scrollers].some((box) => box !== el && box.contains(el))) return true;
    if (last.seen.has(el)) return true;
    for (const n of added) if (fixed(n)) return true;
    for (const n of removed) for (const e of last.seen) if (n === e || n.contains(e)) return true;
    return false;
  };
  const watch = new MutationObserver((records) => {
    if (!pending && records.some((r) => r.target !== nudge && matters(r.target, r.addedNodes, r.removedNodes)))
      later();
  });
  document.addEventListener('DOMContentLoaded', () => {
    document.documentElement.append(nudge);
    watch.observe(document.documentElement, {
      subtree: true, childList: true, attributes: true, attributeFilter: ['class', 'style', 'hidden', 'open'],
    });
    later();
  });
  window.addEventListener('load', later);
  window.addEventListener('resize', later);
  window.addEventListener('transitionend', (e) => { if (!pending && matters(e.target)) later(); }, true);
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', later);
})();
)JS";

namespace {

constexpr size_t kMaxRuns = 4096;
constexpr double kMaxPageSize = 100000;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The runs of one side `length` pixels long, or nullopt when malformed.
std::optional<std::vector<StripRun>> parse_runs(const nlohmann::json& runs, double length) {
    if (!runs.is_array() || runs.empty() || runs.size() > kMaxRuns) return std::nullopt;
    std::vector<StripRun> out;
    out.reserve(runs.size());
    for (const auto& run : runs) {
        if (!run.is_array() || run.size() != 2 || !run[0].is_number() || !run[1].is_string()) return std::nullopt;
        const double start = run[0].get<double>();
        auto color = parse_hex_color(run[1].get_ref<const std::string&>());
        if (!color || !std::isfinite(start) || start < 0 || start >= length) return std::nullopt;
        if (!out.empty() && start <= out.back().start) return std::nullopt;
        out.push_back({start, *color});
    }
    return out;
}

}  // namespace

std::optional<StripColor> parse_hex_color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(text[size_t(1 + 2 * i)]), low = hex_digit(text[size_t(2 + 2 * i)]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = (high * 16 + low) / 255.0;
    }
    return StripColor{channels[0], channels[1], channels[2]};
}

std::optional<StripFrame> parse_strip_frame(const nlohmann::json& report) {
    if (!report.is_object()) return std::nullopt;
    auto color = report.find("color");
    if (color == report.end() || !color->is_string()) return std::nullopt;
    auto fill = parse_hex_color(color->get_ref<const std::string&>());
    if (!fill) return std::nullopt;
    StripFrame frame;
    frame.fill = *fill;

    static constexpr const char* kNames[] = {"top", "right", "bottom", "left"};
    bool any_side = false;
    for (const char* name : kNames) any_side = any_side || report.contains(name);
    if (!any_side) return frame;
    for (const char* name : {"width", "height"}) {
        auto size = report.find(name);
        if (size == report.end() || !size->is_number()) return std::nullopt;
        const double value = size->get<double>();
        if (!std::isfinite(value) || value <= 0 || value > kMaxPageSize) return std::nullopt;
        (name[0] == 'w' ? frame.width : frame.height) = value;
    }
    for (int side = kTop; side <= kLeft; ++side) {
        auto runs = report.find(kNames[side]);
        if (runs == report.end()) continue;
        auto parsed = parse_runs(*runs, side == kTop || side == kBottom ? frame.width : frame.height);
        if (!parsed) return std::nullopt;
        frame.sides[size_t(side)] = std::move(*parsed);
    }
    return frame;
}

bool StripFrames::view_drawn() {
    if (!held_) return false;
    const bool changed = *held_ != painted_;
    painted_ = std::move(*held_);
    held_.reset();
    return changed;
}

std::vector<StripPiece> strip_pieces(const StripFrame& frame, int window_width, int window_height, int border) {
    std::vector<StripPiece> pieces;
    if (border <= 0 || window_width <= 0 || window_height <= 0) return pieces;
    const int inner_width = window_width - 2 * border, inner_height = window_height - 2 * border;
    auto add = [&](int x, int y, int width, int height, const StripColor& color) {
        if (width > 0 && height > 0) pieces.push_back({x, y, width, height, color});
    };
    for (int side = kTop; side <= kLeft; ++side) {
        const bool across = side == kTop || side == kBottom;
        // Along the side: from `from` to `to` in the window, the page's
        // `length` CSS pixels over the `span` pixels of the page's area.
        const int from = across ? 0 : border;
        const int to = across ? window_width : window_height - border;
        const double length = across ? frame.width : frame.height;
        const int span = across ? inner_width : inner_height;
        auto place = [&](int start, int end, const StripColor& color) {
            switch (side) {
                case kTop:
                    add(start, 0, end - start, border, color);
                    break;
                case kBottom:
                    add(start, window_height - border, end - start, border, color);
                    break;
                case kLeft:
                    add(0, start, border, end - start, color);
                    break;
                default:
                    add(window_width - border, start, border, end - start, color);
                    break;
            }
        };
        const auto& runs = frame.sides[size_t(side)];
        if (runs.empty() || length <= 0) {
            place(from, to, frame.fill);
            continue;
        }
        auto at = [&](double start) { return border + int(std::lround(start * span / length)); };
        for (size_t i = 0; i < runs.size(); ++i) {
            const int start = i == 0 ? from : std::max(from, std::min(to, at(runs[i].start)));
            const int end = i + 1 == runs.size() ? to : std::max(from, std::min(to, at(runs[i + 1].start)));
            place(start, end, runs[i].color);
        }
    }
    return pieces;
}

}  // namespace orvane::shell
