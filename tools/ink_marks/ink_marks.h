// Handwriting drawn into one cell of a scanned-looking BGR page: red score marks (ticks, slashes,
// digits, circles), blue and black pen strokes, and smudges. Every drawing is a pure function of
// its seed and parameters, so generated sheets and training crops are repeatable.
//
// Geometry is given relative to the cell: sizes are fractions of the cell's shorter side, offsets
// move the mark's centre by up to that fraction of the shorter side. Ink is laid on with a
// multiply blend (ink over print darkens it, as a pen does) and never leaves the cell rectangle.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace quarn::ink {

// A pen: its colour at full pressure (B, G, R), stroke width and opacity (0..1). A positive width
// is in pixels; 0 derives it from the cell (about 1/14 of its shorter side, at least 2); a
// negative width -k is k times that derived width.
struct Pen {
    cv::Scalar bgr;
    double width = 0.0;
    double opacity = 0.95;
};

// Typical pens. Red is a ballpoint/gel red (hue near 0, high saturation), blue a ballpoint blue,
// black a dark grey-black.
Pen red_pen();
Pen blue_pen();
Pen black_pen();

// The same pen with its colour, width and opacity varied a little from the seed (as two red pens
// or two markers differ). amount 0 returns the pen unchanged; 1 is the usual spread.
Pen vary_pen(const Pen& pen, std::uint64_t seed, double amount = 1.0);

struct TickParams {
    Pen pen = red_pen();
    double size = 0.7;     // of the shorter side
    double jitter = 0.05;  // control-point noise, unit-box fraction
    double offset = 0.1;
};

struct SlashParams {
    Pen pen = red_pen();
    double length = 0.8;
    double angle_deg = 60.0;     // from the horizontal, rising to the right
    double angle_spread = 20.0;  // the seed picks an angle within +- this
    double bend = 0.06;          // sideways bow of the stroke, fraction of its length
    double offset = 0.1;
};

struct DigitParams {
    Pen pen = red_pen();
    int digit = -1;        // 0..9; -1 picks one from the seed
    double height = 0.7;   // of the cell height
    double slant = 0.15;   // shear, positive leans right
    double jitter = 0.04;
    double offset = 0.1;
};

struct CircleParams {
    Pen pen = red_pen();
    double size = 0.8;     // diameter, of the shorter side
    double gap = 0.08;     // part of the turn left open (negative: overlapping ends)
    double wobble = 0.06;  // radius noise, fraction of the radius
    double offset = 0.08;
};

// Free pen strokes: a few curves through random points, as the writing of an answer that strays
// into the cell.
struct StrokeParams {
    Pen pen = blue_pen();
    int strokes = 2;
    int points = 4;        // control points per stroke
    double extent = 0.9;   // the strokes stay inside this part of the cell
};

struct SmudgeParams {
    cv::Scalar bgr{120, 125, 130};  // dirt or toner grey
    double size = 0.5;              // blob diameter, of the shorter side
    double opacity = 0.3;
    double offset = 0.25;
    int specks = 6;                 // small dots around the blob
};

void draw_tick(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const TickParams& p = {});
void draw_slash(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const SlashParams& p = {});
// Returns the digit drawn.
int draw_digit(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const DigitParams& p = {});
void draw_circle(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const CircleParams& p = {});
void draw_strokes(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const StrokeParams& p = {});
void draw_smudge(cv::Mat& img, const cv::Rect& cell, std::uint64_t seed, const SmudgeParams& p = {});

// One mark of a kind with its default parameters and a pen varied from the seed; the colour
// kinds choose the pen: Blue/Black draw free strokes or a digit in that ink.
enum class MarkKind { RedTick, RedSlash, RedDigit, RedCircle, BlueInk, BlackInk, Smudge };
void draw_mark(cv::Mat& img, const cv::Rect& cell, MarkKind kind, std::uint64_t seed);

// True for the kinds a marker writes in red (the cell counts as marked).
bool is_red_mark(MarkKind kind);

}  // namespace quarn::ink
