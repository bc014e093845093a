/*
 * Turns a seed and a parameter struct into ink inside one cell. The line shapes share one path:
 * seed an Rng, choose a size and a centre, build points in image coordinates, then pass them to
 * render_strokes with a pen whose width resolve has settled. The smudge paints its own coverage
 * mask and goes straight to blend_ink. draw_mark sits on top, deriving one seed for the shape and
 * further draws for the pen and the choices within a kind. Random draws come from a running
 * sequence, so adding, removing or moving one changes what an existing seed produces.
 */
#include "tools/ink_marks/ink_marks.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "tools/ink_marks/ink_render.h"

namespace quarn::ink {

namespace {

// Colour spread of vary_pen at amount 1: per channel, in 8-bit units.
constexpr double kColourSpread = 14.0;
// At amount 1 a width is scaled by 0.75 to 1.25.
constexpr double kWidthSpread = 0.25;    // relative
constexpr double kOpacitySpread = 0.08;

// sx and sy are the size of the unit box in pixels; shear is the sideways shift per pixel of
// height.
struct Frame {  // maps unit-box points onto the cell
    cv::Point2d centre;
    double sx, sy, shear;
};

double shorter(const cv::Rect& cell) { return std::min(cell.width, cell.height); }

Frame place(const cv::Rect& cell, double w, double h, double offset, double shear, Rng& rng) {
    // Offsets scale with the shorter side on both axes: 0.1 in a 60 x 40 cell moves the centre by
    // up to 4 pixels each way.
    double s = shorter(cell);
    cv::Point2d c(cell.x + cell.width / 2.0 + rng.uniform(-offset, offset) * s,
                  cell.y + cell.height / 2.0 + rng.uniform(-offset, offset) * s);
    return Frame{c, w, h, shear};
}

cv::Point2d map(const Frame& f, const cv::Point2d& u) {
    double dx = (u.x - 0.5) * f.sx, dy = (u.y - 0.5) * f.sy;
    // y grows downward, so subtracting shear * dy leans the top to the right. With sy 40 and shear
    // 0.15, the top (dy = -20) moves 3 pixels right and the bottom 3 pixels left.
    return {f.centre.x + dx - f.shear * dy, f.centre.y + dy};
}

Stroke jittered(const Stroke& unit, const Frame& f, double jitter, Rng& rng) {
    Stroke out;
    out.reserve(unit.size());
    // Noise is added before mapping, so it grows with the mark: jitter 0.05 in a 40 pixel box is a
    // deviation of 2 pixels. It has no hard limit, so points may leave the unit box.
    for (const cv::Point2d& u : unit) out.push_back(map(f, {u.x + rng.normal(jitter), u.y + rng.normal(jitter)}));
    return out;
}

}  // namespace

Pen red_pen() { return Pen{cv::Scalar(45, 35, 215), 0.0, 0.95}; }
Pen blue_pen() { return Pen{cv::Scalar(170, 70, 30), 0.0, 0.95}; }
Pen black_pen() { return Pen{cv::Scalar(40, 40, 45), 0.0, 0.95}; }

Pen vary_pen(const Pen& pen, std::uint64_t seed, double amount) {
    // Scrambling the seed gives the pen a different sequence from an Rng built on the same bare
    // seed.
    Rng rng(seed * 0x2545f4914f6cdd1dULL + 17);
    Pen out = pen;
    for (int c = 0; c < 3; ++c) out.bgr[c] = std::clamp(pen.bgr[c] + rng.uniform(-1, 1) * kColourSpread * amount, 0.0, 255.0);
    double w = rng.uniform(-1, 1) * kWidthSpread * amount;
    if (out.width > 0) out.width = std::max(1.0, pen.width * (1.0 + w));
    else out.width = pen.width < 0 ? pen.width * (1.0 + w) : -(1.0 + w);
    // The range leans downward, so a pen fades more often than it strengthens: 0.95 at amount 1
    // ends between 0.87 and 0.99.
    out.opacity = std::clamp(pen.opacity + rng.uniform(-1, 0.5) * kOpacitySpread * amount, 0.3, 1.0);
    return out;
}

namespace {
// A pen with a relative (negative) width gets its width from the cell.
Pen resolve(const Pen& pen, const cv::Rect& cell) {
    // Zero passes through too; stroke_width derives the default for it at drawing time.
    if (pen.width >= 0) return pen;
    Pen p = pen;
    // An empty Pen has width 0, so stroke_width returns the cell's default. In a 56 x 56 cell that
    // is 4 pixels, and a width of -2.5 gives 10.
    p.width = std::max(1.5, stroke_width(Pen{}, cell) * -pen.width);
    return p;
}
}  // namespace

void draw_tick(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const TickParams& p) {
    Rng rng(seed);
    double s = shorter(cell) * p.size * rng.uniform(0.85, 1.1);
    Frame f = place(cell, s, s, p.offset, rng.uniform(-0.1, 0.2), rng);
    // Short arm down to the foot, then the long arm up to the right with a slight bow.
    double foot_x = rng.uniform(0.3, 0.42), foot_y = rng.uniform(0.85, 1.0);
    Stroke ctrl{{rng.uniform(0.0, 0.1), rng.uniform(0.45, 0.6)},
                {foot_x, foot_y},
                {foot_x + 0.3, rng.uniform(0.4, 0.55)},
                {rng.uniform(0.9, 1.0), rng.uniform(0.0, 0.1)}};
    Stroke pts = jittered(ctrl, f, p.jitter, rng);
    // The points are jittered once, before the split, so both arms share the same foot, pts[1],
    // and stay joined. Only the long arm is smoothed, which keeps the foot a sharp corner.
    Stroke arm{pts[1], pts[2], pts[3]};
    render_strokes(img, cell, {{pts[0], pts[1]}, smooth_curve(arm)}, resolve(p.pen, cell), rng);
}

void draw_slash(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const SlashParams& p) {
    Rng rng(seed);
    double len = shorter(cell) * p.length * rng.uniform(0.85, 1.1);
    double ang = (p.angle_deg + rng.uniform(-p.angle_spread, p.angle_spread)) * CV_PI / 180.0;
    // Only the centre of this frame is used; the unit sizes have no effect.
    Frame f = place(cell, 1.0, 1.0, p.offset, 0.0, rng);
    // Half the stroke, from the centre to its upper end. The minus sign makes a positive angle
    // rise to the right, since y grows downward.
    cv::Point2d d(std::cos(ang) * len / 2, -std::sin(ang) * len / 2);
    cv::Point2d n(-d.y, d.x);
    // n is only half the stroke long, so doubling makes bend a fraction of the full length: with
    // len 40 and bend 0.06, the bow is at most 20 * 0.12 = 2.4 pixels.
    double bow = rng.uniform(-p.bend, p.bend) * 2.0;
    Stroke ctrl{f.centre - d, f.centre + n * bow, f.centre + d};
    render_strokes(img, cell, {smooth_curve(ctrl)}, resolve(p.pen, cell), rng);
}

int draw_digit(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const DigitParams& p) {
    Rng rng(seed);
    // A given digit uses no random draw here, so asking for 3 does not reproduce the mark of a
    // seed that picked 3 itself.
    int digit = p.digit >= 0 && p.digit <= 9 ? p.digit : rng.below(10);
    double h = cell.height * p.height * rng.uniform(0.85, 1.1);
    // The width follows the digit's height, not the cell's width; in a narrow cell the sides can
    // be cut off.
    double w = h * rng.uniform(0.5, 0.7);
    Frame f = place(cell, w, h, p.offset, p.slant + rng.uniform(-0.1, 0.1), rng);
    const Glyph& g = digit_glyph(digit);
    std::vector<Stroke> strokes;
    for (size_t i = 0; i < g.strokes.size(); ++i) {
        Stroke pts = jittered(g.strokes[i], f, p.jitter, rng);
        strokes.push_back(g.smooth[i] ? smooth_curve(pts) : pts);
    }
    render_strokes(img, cell, strokes, resolve(p.pen, cell), rng);
    return digit;
}

void draw_circle(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const CircleParams& p) {
    Rng rng(seed);
    double r = shorter(cell) * p.size / 2 * rng.uniform(0.85, 1.05);
    Frame f = place(cell, 1.0, 1.0, p.offset, 0.0, rng);
    double ry = r * rng.uniform(0.8, 1.1), rx = r * rng.uniform(0.9, 1.2);
    double start = rng.uniform(0, 2 * CV_PI);
    // With gap 0.08 the pen covers 88 to 96 percent of the turn. A negative gap sweeps past a full
    // turn, so the ends overlap.
    double sweep = 2 * CV_PI * (1.0 - p.gap * rng.uniform(0.5, 1.5));
    double ph1 = rng.uniform(0, 2 * CV_PI), ph2 = rng.uniform(0, 2 * CV_PI);
    Stroke pts;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        double t = start + sweep * i / steps;
        // Whole multiples of t make the wobble repeat after one turn, so a closed circle meets
        // itself without a step. The radius changes by at most 1.5 * wobble, or 9 percent at 0.06.
        double k = 1.0 + p.wobble * (std::sin(2 * t + ph1) + 0.5 * std::sin(3 * t + ph2));
        pts.emplace_back(f.centre.x + rx * k * std::cos(t), f.centre.y - ry * k * std::sin(t));
    }
    render_strokes(img, cell, {pts}, resolve(p.pen, cell), rng);
}

void draw_strokes(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const StrokeParams& p) {
    Rng rng(seed);
    double half_w = cell.width * p.extent / 2, half_h = cell.height * p.extent / 2;
    cv::Point2d c(cell.x + cell.width / 2.0, cell.y + cell.height / 2.0);
    std::vector<Stroke> strokes;
    for (int s = 0; s < std::max(1, p.strokes); ++s) {
        Stroke ctrl;
        // At least two points make a line; with exactly two, smooth_curve returns them as they are
        // and the stroke is straight.
        for (int i = 0; i < std::max(2, p.points); ++i)
            ctrl.emplace_back(c.x + rng.uniform(-half_w, half_w), c.y + rng.uniform(-half_h, half_h));
        strokes.push_back(smooth_curve(ctrl));
    }
    render_strokes(img, cell, strokes, resolve(p.pen, cell), rng);
}

void draw_smudge(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const SmudgeParams& p) {
    CV_Assert(img.type() == CV_8UC3);
    Rng rng(seed);
    // The mask covers only the part of the cell inside the image, while the centre and sizes below
    // come from the whole cell. Subtracting area.x and area.y turns image positions into mask
    // positions.
    cv::Rect area = cell & cv::Rect(0, 0, img.cols, img.rows);
    if (area.empty()) return;
    double s = shorter(cell);
    cv::Mat mask = cv::Mat::zeros(area.size(), CV_8UC1);
    cv::Point2d c(cell.x + cell.width / 2.0 + rng.uniform(-p.offset, p.offset) * s - area.x,
                  cell.y + cell.height / 2.0 + rng.uniform(-p.offset, p.offset) * s - area.y);
    cv::Size2d axes(s * p.size / 2 * rng.uniform(0.6, 1.2), s * p.size / 2 * rng.uniform(0.3, 0.8));
    // axes holds half-lengths and RotatedRect expects full ones, hence the doubling.
    cv::ellipse(mask, cv::RotatedRect(cv::Point2f(c), cv::Size2f(axes * 2.0), static_cast<float>(rng.uniform(0, 180))),
                cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < p.specks; ++i) {
        cv::Point q(static_cast<int>(c.x + rng.normal(s * 0.25)), static_cast<int>(c.y + rng.normal(s * 0.25)));
        cv::circle(mask, q, std::max(1, static_cast<int>(rng.uniform(0.5, 2.0) * s / 40)), cv::Scalar(255), cv::FILLED);
    }
    // The blur grows with the blob: a shorter side of 48 and size 0.5 give a sigma of 4 pixels.
    double sigma = std::max(1.0, s * p.size / 6);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), sigma);
    blend_ink(img, area, mask, p.bgr, p.opacity, rng);
}

bool is_red_mark(MarkKind kind) {
    return kind == MarkKind::RedTick || kind == MarkKind::RedSlash || kind == MarkKind::RedDigit ||
           kind == MarkKind::RedCircle;
}

namespace {
// One red shape with its default parameters and a red pen varied from pen_seed.
template <class Params, class Draw>
void draw_in_red(Draw draw, cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, std::uint64_t pen_seed) {
    Params p;
    // Each Params type used here must have a pen member; this replaces its default pen.
    p.pen = vary_pen(red_pen(), pen_seed);
    draw(img, cell, seed, p);
}
}  // namespace

void draw_mark(cv::Mat& img, const cv::Rect& cell, MarkKind kind, std::uint64_t seed) {
    Rng rng(seed ^ 0x9b05688c2b3e6c1fULL);
    // Drawn before the switch, so the shape seed depends on the seed alone and not on the kind.
    std::uint64_t shape_seed = rng.next();
    switch (kind) {
    case MarkKind::RedTick: draw_in_red<TickParams>(draw_tick, img, cell, shape_seed, rng.next()); break;
    case MarkKind::RedSlash: draw_in_red<SlashParams>(draw_slash, img, cell, shape_seed, rng.next()); break;
    case MarkKind::RedDigit: draw_in_red<DigitParams>(draw_digit, img, cell, shape_seed, rng.next()); break;
    case MarkKind::RedCircle: draw_in_red<CircleParams>(draw_circle, img, cell, shape_seed, rng.next()); break;
    case MarkKind::BlueInk:
    case MarkKind::BlackInk: {
        Pen pen = vary_pen(kind == MarkKind::BlueInk ? blue_pen() : black_pen(), rng.next());
        if (rng.below(2) == 0) {
            DigitParams p;
            p.pen = pen;
            draw_digit(img, cell, shape_seed, p);
        } else {
            StrokeParams p;
            p.pen = pen;
            p.strokes = 1 + rng.below(3);
            draw_strokes(img, cell, shape_seed, p);
        }
        break;
    }
    case MarkKind::Smudge: {
        SmudgeParams p;
        // A smudge has no pen; it keeps its default grey and varies only in strength.
        p.opacity = rng.uniform(0.15, 0.4);
        draw_smudge(img, cell, shape_seed, p);
        break;
    }
    }
}

}  // namespace quarn::ink
