// make_red_mask <out.tif>: writes the red-ink disc of the score reader. Every pixel of a 256 x 256
// grey image is a hue (angle around column 127, row 127) and saturation (distance, 100 pixels =
// 255); it is 255 where that colour satisfies the red-ink rule, else 0. The reader rounds disc
// places outward by up to about a pixel, so the rim up to kRimRadius counts as full saturation.
#include <algorithm>
#include <cmath>
#include <iostream>

#include <opencv2/imgcodecs.hpp>

#include "tools/score_model/red_ink_rule.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_red_mask <out.tif>\n";
        return 2;
    }
    constexpr int kSide = 256, kCentre = 127;
    constexpr double kRadius = 100.0;
    constexpr double kRimRadius = 102.0;
    cv::Mat disc(kSide, kSide, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = x - kCentre, dy = kCentre - y;
            const double dist = std::hypot(dx, dy);
            if (dist > kRimRadius) continue;
            const double sat = std::min(dist, kRadius) * 255.0 / kRadius;
            double hue = std::atan2(dy, dx) * 180.0 / CV_PI;
            if (hue < 0) hue += 360.0;
            if (quarn::score_model::is_red_ink(hue, sat)) disc.at<uchar>(y, x) = 255;
        }
    if (!cv::imwrite(argv[1], disc)) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "red ink: hue within " << quarn::score_model::kRedHueHalfWidth << " degrees of red, saturation >= "
              << quarn::score_model::kRedMinSaturation << "; " << cv::countNonZero(disc) << " disc pixels\n";
    return 0;
}
