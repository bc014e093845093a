/*
 * Supplies the seeded random numbers and turns strokes into ink pixels. Callers shape control
 * points with smooth_curve, then render_strokes paints all strokes of a mark into one mask,
 * softens it and hands it to blend_ink. Sharing a mask means that crossing strokes of one mark do
 * not darken the page twice. blend_ink draws from the caller's Rng for each inked pixel, so later
 * values depend on how much was inked.
 */
#include "tools/ink_marks/ink_render.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace quarn::ink {

namespace {
// Sub-pixel precision of the line drawing (OpenCV's shift): 3 bits = 1/8 pixel.
constexpr int kShift = 3;
constexpr double kShiftScale = 1 << kShift;
// Ink is not uniform: each pixel's coverage is scaled by 1 - up to this (pen skips, paper fibre).
constexpr double kInkTexture = 0.15;
}  // namespace

std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly; dividing by 2^53 keeps the result below 1.
double Rng::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

int Rng::below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

// Box-Muller transform using only the cosine half, so each call takes two draws. A sigma of 0
// still takes them, leaving later values unchanged.
double Rng::normal(double sigma) {
    double u1 = uniform();
    double u2 = uniform();
    // The logarithm of 0 would be infinite.
    if (u1 < 1e-300) u1 = 1e-300;
    return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * CV_PI * u2);
}

Stroke smooth_curve(const Stroke& ctrl, int per_span) {
    if (ctrl.size() < 3) return ctrl;
    Stroke out;
    const size_t n = ctrl.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        // The end points stand in for their missing neighbours.
        const cv::Point2d& p0 = ctrl[i == 0 ? 0 : i - 1];
        const cv::Point2d& p1 = ctrl[i];
        const cv::Point2d& p2 = ctrl[i + 1];
        const cv::Point2d& p3 = ctrl[i + 2 < n ? i + 2 : n - 1];
        // Each span leaves out its end, which is the start of the next; the last control point is
        // added after the loop. Four points at 8 samples give 3 * 8 + 1 = 25.
        for (int s = 0; s < per_span; ++s) {
            double t = static_cast<double>(s) / per_span;
            double t2 = t * t, t3 = t2 * t;
            out.push_back(0.5 * ((2.0 * p1) + (-p0 + p2) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                                 (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t3));
        }
    }
    out.push_back(ctrl.back());
    return out;
}

double stroke_width(const Pen& pen, const cv::Rect& cell) {
    if (pen.width > 0) return pen.width;
    return std::max(2.0, std::min(cell.width, cell.height) / 14.0);
}

void blend_ink(cv::Mat& img, const cv::Rect& area, const cv::Mat& mask, const cv::Scalar& bgr,
               double opacity, Rng& rng) {
    CV_Assert(img.type() == CV_8UC3 && mask.type() == CV_8UC1 && mask.size() == area.size());
    const double ink[3] = {bgr[0] / 255.0, bgr[1] / 255.0, bgr[2] / 255.0};
    for (int y = 0; y < area.height; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        // area must already lie within the image, since this pointer is not checked; both callers
        // clip it first.
        cv::Vec3b* row = img.ptr<cv::Vec3b>(area.y + y) + area.x;
        for (int x = 0; x < area.width; ++x) {
            if (m[x] == 0) continue;
            double a = m[x] / 255.0 * opacity * (1.0 - kInkTexture * rng.uniform());
            for (int c = 0; c < 3; ++c) {
                double v = row[x][c];
                // Ink can only darken: v = 240, ink 0.2 and a = 0.5 give 120 + 24 = 144.
                row[x][c] = cv::saturate_cast<uchar>(v * (1.0 - a) + v * ink[c] * a);
            }
        }
    }
}

void render_strokes(cv::Mat& img, const cv::Rect& cell, const std::vector<Stroke>& strokes,
                    const Pen& pen, Rng& rng) {
    CV_Assert(img.type() == CV_8UC3);
    cv::Rect area = cell & cv::Rect(0, 0, img.cols, img.rows);
    if (area.empty()) return;
    cv::Mat mask = cv::Mat::zeros(area.size(), CV_8UC1);
    // Measured on the whole cell, so clipping at the image edge does not thin the line.
    int thick = std::max(1, static_cast<int>(std::lround(stroke_width(pen, cell))));
    for (const Stroke& s : strokes) {
        std::vector<cv::Point> pts;
        pts.reserve(s.size());
        for (const cv::Point2d& p : s)
            pts.emplace_back(static_cast<int>(std::lround((p.x - area.x) * kShiftScale)),
                             static_cast<int>(std::lround((p.y - area.y) * kShiftScale)));
        // A lone point has no segment to draw; repeating it leaves a dot.
        if (pts.size() == 1) pts.push_back(pts.front());
        cv::polylines(mask, pts, false, cv::Scalar(255), thick, cv::LINE_AA, kShift);
    }
    // A scanner sees a pen line with soft edges.
    cv::GaussianBlur(mask, mask, cv::Size(3, 3), 0.7);
    blend_ink(img, area, mask, pen.bgr, pen.opacity, rng);
}

}  // namespace quarn::ink
