// Stroke templates of handwritten digits in a unit box (x right, y down). Curved digits are drawn
// as a curve through their points; 1, 4 and 7 keep their corners.
#include <array>

#include "tools/ink_marks/ink_render.h"

namespace quarn::ink {

namespace {

// Fits digits made of one smooth stroke. A Glyph holds two parallel lists, and draw_digit reads
// smooth[i] for every stroke i, so each stroke needs exactly one flag.
Glyph curve(Stroke s) { return Glyph{{std::move(s)}, {true}}; }

std::array<Glyph, 10> make_glyphs() {
    std::array<Glyph, 10> g;
    g[0] = curve({{0.5, 0.0}, {0.15, 0.2}, {0.1, 0.55}, {0.3, 0.95}, {0.65, 0.97}, {0.9, 0.6},
                  {0.85, 0.2}, {0.55, 0.0}, {0.45, 0.05}});
    g[1] = Glyph{{{{0.3, 0.2}, {0.58, 0.0}, {0.55, 1.0}}}, {false}};
    g[2] = curve({{0.12, 0.25}, {0.35, 0.02}, {0.7, 0.03}, {0.85, 0.28}, {0.6, 0.6}, {0.12, 0.98},
                  {0.5, 0.96}, {0.92, 0.97}});
    g[3] = curve({{0.15, 0.12}, {0.5, 0.0}, {0.82, 0.15}, {0.72, 0.4}, {0.42, 0.5}, {0.8, 0.6},
                  {0.88, 0.85}, {0.5, 1.0}, {0.12, 0.88}});
    g[4] = Glyph{{{{0.62, 0.0}, {0.1, 0.66}, {0.92, 0.66}}, {{0.66, 0.32}, {0.64, 1.0}}}, {false, false}};
    // Two strokes because the pen lifts between the angled arm and the stem.
    g[5] = Glyph{{{{0.82, 0.02}, {0.28, 0.02}, {0.22, 0.45}},
                  {{0.22, 0.45}, {0.55, 0.36}, {0.85, 0.58}, {0.8, 0.88}, {0.45, 1.0}, {0.14, 0.88}}},
                 {false, true}};
    g[6] = curve({{0.75, 0.04}, {0.4, 0.12}, {0.16, 0.5}, {0.2, 0.86}, {0.5, 1.0}, {0.82, 0.85},
                  {0.78, 0.58}, {0.48, 0.5}, {0.2, 0.66}});
    g[7] = Glyph{{{{0.08, 0.02}, {0.92, 0.0}, {0.38, 1.0}}}, {false}};
    g[8] = curve({{0.52, 0.48}, {0.2, 0.28}, {0.48, 0.0}, {0.8, 0.24}, {0.5, 0.5}, {0.14, 0.76},
                  {0.5, 1.0}, {0.86, 0.75}, {0.54, 0.47}});
    g[9] = curve({{0.82, 0.32}, {0.5, 0.5}, {0.18, 0.3}, {0.48, 0.0}, {0.82, 0.22}, {0.8, 0.55},
                  {0.68, 1.0}});
    return g;
}

}  // namespace

const Glyph& digit_glyph(int digit) {
    // Built once, on the first call; the returned reference stays valid after that.
    static const std::array<Glyph, 10> glyphs = make_glyphs();
    // The double modulo keeps negative numbers inside the table: 12 gives 2, and -3 gives (-3 +
    // 10) % 10 = 7.
    return glyphs[static_cast<size_t>(((digit % 10) + 10) % 10)];
}

}  // namespace quarn::ink
