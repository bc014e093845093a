/*
 * Paints synthetic rows of score cells whose contents are known. random_style picks the look, and
 * draw_score_box builds the picture in layers: paper, grid, numbers, ink, then blur, noise and
 * JPEG. The ink must follow the print because it blends by darkening what lies below, and the
 * scanner effects come last so that they touch both. The result pairs the image with the true
 * rectangle and ink of each cell, plus a slightly displaced box. random_score_box chooses style
 * and inks from a single seed and runs the whole chain.
 */
#include "tools/score_model/score_box_scene.h"

#include <algorithm>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/ink_marks/ink_render.h"

namespace quarn::scene {

namespace {

// The ink drawing's generator: the same box on every platform.
class Rng : public ink::Rng {
public:
    // Remixes the seed, so this generator does not repeat the sequence of an ink::Rng given the
    // same number.
    explicit Rng(std::uint64_t seed) : ink::Rng(seed * 0xd1342543de82ef95ULL + 0x2545f4914f6cdd1dULL) {}
    using ink::Rng::uniform;
    // Both ends are included: range(-2, 2) calls below(5) and yields -2 to 2.
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
};

constexpr int kMargin = 12;  // paper around the box, pixels

// draw_score_box indexes this list with range(0, 3), so the two must change together.
const ink::MarkKind kRedKinds[] = {ink::MarkKind::RedTick, ink::MarkKind::RedSlash, ink::MarkKind::RedDigit,
                                   ink::MarkKind::RedCircle};

void add_noise(cv::Mat& img, double sigma, std::uint64_t seed) {
    if (sigma <= 0) return;
    // Signed 16-bit values hold negative noise and sums outside 0..255; the conversion back to 8
    // bits clamps them.
    cv::Mat noise(img.size(), CV_16SC3);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::Mat wide;
    img.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(img, CV_8UC3);
}

void draw_blot(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed) {
    Rng rng(seed);
    if (rng.uniform() < 0.5) {
        ink::StrokeParams p;
        p.pen = ink::vary_pen(ink::red_pen(), rng.next());
        p.pen.width = -2.5;
        p.strokes = 5;
        p.points = 6;
        p.extent = 0.85;
        ink::draw_strokes(img, cell, rng.next(), p);
    } else {
        ink::SmudgeParams p;
        p.bgr = ink::vary_pen(ink::red_pen(), rng.next()).bgr;
        p.size = rng.uniform(0.7, 1.0);
        p.opacity = rng.uniform(0.8, 1.0);
        p.offset = 0.08;
        ink::draw_smudge(img, cell, rng.next(), p);
    }
}

}  // namespace

// Colours are in B, G, R order. random_style picks by position, so reordering or extending the
// list changes the styles of existing seeds.
std::vector<cv::Scalar> print_colours() {
    return {cv::Scalar(60, 60, 60), cv::Scalar(110, 110, 110), cv::Scalar(70, 60, 150), cv::Scalar(175, 165, 240),
            cv::Scalar(190, 120, 60)};
}

BoxStyle random_style(std::uint64_t seed) {
    Rng rng(seed);
    BoxStyle s;
    s.cells = rng.range(1, 12);
    s.cell_w = rng.range(30, 60);
    s.cell_h = rng.range(32, 60);
    s.line = rng.range(1, 2);
    const std::vector<cv::Scalar> prints = print_colours();
    s.print = prints[static_cast<size_t>(rng.range(0, static_cast<int>(prints.size()) - 1))];
    const double tint = rng.uniform(0, 12);
    // Blue falls most and red least, which yellows the paper: a tint of 12 gives blue 224 to 236,
    // green 236.8 and red 242.6.
    s.paper = cv::Scalar(242 - tint * rng.uniform(0.5, 1.5), 244 - tint * 0.6, 245 - tint * 0.2);
    s.numbered = rng.uniform() < 0.85;
    s.centred_numbers = rng.uniform() < 0.5;
    s.noise = rng.uniform(1.0, 5.0);
    // 0 means no JPEG step.
    s.jpeg = rng.uniform() < 0.5 ? rng.range(75, 95) : 0;
    return s;
}

ScoreBoxScene draw_score_box(const BoxStyle& style, const std::vector<CellInk>& inks, std::uint64_t seed) {
    Rng rng(seed);
    ScoreBoxScene sc;
    // The number of cells comes from inks, not from style.cells. An empty list still gives a blank
    // box one cell wide.
    const int n = static_cast<int>(inks.size());
    const int w = style.cell_w * std::max(n, 1), h = style.cell_h;
    sc.image = cv::Mat(h + 2 * kMargin, w + 2 * kMargin, CV_8UC3, style.paper);
    const cv::Rect printed(kMargin, kMargin, w, h);
    for (int i = 0; i < n; ++i) {
        CellTruth t;
        t.ink = inks[static_cast<size_t>(i)];
        t.rect = cv::Rect(printed.x + i * style.cell_w, printed.y, style.cell_w, h);
        sc.cells.push_back(t);
    }
    cv::rectangle(sc.image, printed, style.print, style.line);
    for (int i = 1; i < n; ++i) {
        const int x = printed.x + i * style.cell_w;
        cv::line(sc.image, {x, printed.y}, {x, printed.y + h - 1}, style.print, style.line);
    }
    if (style.numbered) {
        // The font scales with the cell: a shorter side of 50 gives 1.0 when centred, and 45 gives
        // 0.5 in the corner.
        const double scale = std::min(style.cell_w, style.cell_h) / (style.centred_numbers ? 50.0 : 90.0);
        for (int i = 0; i < n; ++i) {
            const std::string label = std::to_string(i);
            int base = 0;
            const cv::Size sz = cv::getTextSize(label, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &base);
            const cv::Rect& c = sc.cells[static_cast<size_t>(i)].rect;
            // putText takes the bottom left of the text, so the label height is added to y.
            const cv::Point at = style.centred_numbers
                                     ? cv::Point(c.x + (c.width - sz.width) / 2, c.y + (c.height + sz.height) / 2)
                                     : cv::Point(c.x + 4, c.y + 4 + sz.height);
            cv::putText(sc.image, label, at, cv::FONT_HERSHEY_SIMPLEX, scale, style.print, 1, cv::LINE_AA);
        }
    }
    for (CellTruth& t : sc.cells) {
        const cv::Rect inside(t.rect.x + style.line + 1, t.rect.y + style.line + 1, t.rect.width - 2 * style.line - 2,
                              t.rect.height - 2 * style.line - 2);
        // Taken even for empty cells, so swapping blue ink for none leaves the other cells' seeds
        // alone. A red mark takes one more draw for its kind, which shifts everything after it.
        const std::uint64_t s = rng.next();
        switch (t.ink) {
        case CellInk::Empty: break;
        case CellInk::RedMark:
            t.mark = kRedKinds[rng.range(0, 3)];
            ink::draw_mark(sc.image, inside, t.mark, s);
            break;
        case CellInk::BlueInk: ink::draw_mark(sc.image, inside, ink::MarkKind::BlueInk, s); break;
        case CellInk::BlackInk: ink::draw_mark(sc.image, inside, ink::MarkKind::BlackInk, s); break;
        case CellInk::Smudge: ink::draw_mark(sc.image, inside, ink::MarkKind::Smudge, s); break;
        case CellInk::RedBlot: draw_blot(sc.image, inside, s); break;
        }
    }
    // The scanner: a little softness, noise and maybe JPEG.
    cv::GaussianBlur(sc.image, sc.image, cv::Size(3, 3), rng.uniform(0.3, 0.8));
    add_noise(sc.image, style.noise, rng.next());
    if (style.jpeg > 0) {
        std::vector<uchar> buf;
        cv::imencode(".jpg", sc.image, buf, {cv::IMWRITE_JPEG_QUALITY, style.jpeg});
        sc.image = cv::imdecode(buf, cv::IMREAD_COLOR);
    }
    // Registration leaves the template's box a pixel or two off the printed one.
    sc.box = cv::Rect(printed.x + rng.range(-2, 2), printed.y + rng.range(-2, 2), printed.width + rng.range(-2, 2),
                      printed.height + rng.range(-2, 2));
    return sc;
}

ScoreBoxScene random_score_box(std::uint64_t seed, double marked_share, bool blots) {
    Rng rng(seed ^ 0x5851f42d4c957f2dULL);
    const BoxStyle style = random_style(rng.next());
    std::vector<CellInk> inks(static_cast<size_t>(style.cells), CellInk::Empty);
    for (CellInk& c : inks) {
        const double u = rng.uniform();
        // Shares are 55 percent empty and 15 percent each for blue, black and smudge.
        c = u < 0.55 ? CellInk::Empty : u < 0.7 ? CellInk::BlueInk : u < 0.85 ? CellInk::BlackInk : CellInk::Smudge;
    }
    if (blots && rng.uniform() < 0.3) inks[static_cast<size_t>(rng.range(0, style.cells - 1))] = CellInk::RedBlot;
    // Written last, so a red mark replaces a blot that fell on the same cell. At most one cell per
    // box is marked.
    if (rng.uniform() < marked_share) inks[static_cast<size_t>(rng.range(0, style.cells - 1))] = CellInk::RedMark;
    return draw_score_box(style, inks, rng.next());
}

}  // namespace quarn::scene
