#include "tools/sheetgen/pencil_marks.h"

#include <algorithm>
#include <cmath>

#include "tools/sheetgen/rng.h"

namespace quarn::sheetgen {

namespace {

constexpr double kTextureSigma = 12.0;  // grain of graphite on paper
constexpr double kFaintDensity = 0.55;  // share of pixels a faint mark touches
constexpr double kEraseSpill = 1.25;    // an eraser smears beyond the bubble

void darken(cv::Mat& image, int x, int y, double level) {
    if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) return;
    const int v = static_cast<int>(std::clamp(level, 0.0, 255.0));
    if (image.channels() == 1) {
        uchar& p = image.at<uchar>(y, x);
        p = static_cast<uchar>(std::min<int>(p, v));
        return;
    }
    // Graphite is a slightly bluish gray.
    cv::Vec3b& p = image.at<cv::Vec3b>(y, x);
    p[0] = static_cast<uchar>(std::min<int>(p[0], std::min(255, v + 4)));
    p[1] = static_cast<uchar>(std::min<int>(p[1], std::min(255, v + 2)));
    p[2] = static_cast<uchar>(std::min<int>(p[2], v));
}

}  // namespace

void draw_pencil_mark(cv::Mat& image, const PencilMark& mark) {
    if (mark.state == kEmpty) return;
    Rng rng(mark.seed);
    const double spill = mark.state == kErased ? kEraseSpill : 1.0;
    const double factor = std::sqrt(std::max(0.05, mark.coverage)) * spill;
    const double rx = mark.box.w / 2 * factor;
    const double ry = mark.box.h / 2 * factor;
    // A hand never centres the mark exactly.
    const double cx = mark.box.cx() + rng.uniform(-0.08, 0.08) * mark.box.w;
    const double cy = mark.box.cy() + rng.uniform(-0.08, 0.08) * mark.box.h;
    const double density = mark.state == kFaint ? kFaintDensity : (mark.state == kErased ? 0.7 : 0.97);
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y) {
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            const double u = (x - cx) / rx;
            const double v = (y - cy) / ry;
            const bool inside = mark.rectangular ? (std::fabs(u) <= 1 && std::fabs(v) <= 1) : (u * u + v * v <= 1);
            // Draw the random numbers for every pixel of the square so the sequence does not
            // depend on the shape.
            const double grain = rng.normal(0, kTextureSigma);
            const double hit = rng.uniform();
            if (!inside || hit > density) continue;
            double level = mark.gray + grain;
            if (mark.state == kErased && rng.chance(0.03)) level = mark.gray - 60;  // graphite left in the grain
            darken(image, x, y, level);
        }
    }
}

}  // namespace quarn::sheetgen
