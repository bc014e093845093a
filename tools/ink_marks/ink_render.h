// Internals of the ink drawing: the seeded generator and the stroke renderer.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/ink_marks/ink_marks.h"

namespace quarn::ink {

// SplitMix64: small, fast and the same on every platform and standard library (the standard
// distributions are not), so a seed draws the same mark everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed ^ 0x6a09e667f3bcc909ULL) {}
    std::uint64_t next();
    double uniform();                          // [0, 1)
    double uniform(double lo, double hi);      // [lo, hi)
    int below(int n);                          // 0 .. n-1
    double normal(double sigma = 1.0);

private:
    std::uint64_t state_;
};

using Stroke = std::vector<cv::Point2d>;

// Points of a Catmull-Rom curve through the control points, `per_span` samples per span.
Stroke smooth_curve(const Stroke& ctrl, int per_span = 8);

// Default stroke width for a cell when the pen gives none.
double stroke_width(const Pen& pen, const cv::Rect& cell);

// Draws the strokes (image coordinates) with the pen into the part of the image inside `cell`.
void render_strokes(cv::Mat& img, const cv::Rect& cell, const std::vector<Stroke>& strokes,
                    const Pen& pen, Rng& rng);

// Multiply-blends a colour into the image through an 8-bit coverage mask (`mask` covers `area`).
void blend_ink(cv::Mat& img, const cv::Rect& area, const cv::Mat& mask, const cv::Scalar& bgr,
               double opacity, Rng& rng);

// The unit-box strokes of a handwritten digit (x right, y down, 0..1), and whether each stroke is
// drawn as a curve through its points or as straight segments.
struct Glyph {
    std::vector<Stroke> strokes;
    std::vector<bool> smooth;
};
const Glyph& digit_glyph(int digit);

}  // namespace quarn::ink
