// The red-ink colour test of the score reader.
#include <cmath>

#include "common/opencv_util.h"
#include "marks/score_infer.h"

namespace {

// Below these a pixel is too grey, too dark or has too little red to be red ink; dark blue and
// black ink fall out here whatever the disc says.
constexpr double kMinSaturation = 30;
constexpr int kMinValue = 30;
constexpr int kMinRed = 50;

// The disc: centre (127, 127), radius 100 at full saturation.
constexpr int kDiscCentre = 127;
constexpr double kDiscRadius = 100;
constexpr double kPi = 3.1415926;

#define SCORE_ASSERT(expr) \
    do { \
        if (!(expr)) cv::error(cv::Error::StsAssert, #expr, "CScoreInfer::color_img", __FILE__, __LINE__); \
    } while (0)

}  // namespace

void rgb_to_hsv(int r, int g, int b, double& h, double& s, int& v) {
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    v = mx;
    const double d = mx - mn;
    if (d == 0) {
        h = 0;
        s = 0;
        return;
    }
    s = d / mx * 255;
    double sector;
    if (v == r) sector = static_cast<double>(g - b) / d;
    else if (v == g) sector = static_cast<double>(b - r) / d + 2;
    else sector = static_cast<double>(r - g) / d + 4;
    h = sector * 60;
    if (h < 0) h += 360;
    if (h == 360) h = 0;
}

cv::Point hsv_disc_point(double h, double s) {
    const double angle = h * kPi / 180;
    const double r = s * kDiscRadius / 255;
    const int x = static_cast<int>(r * std::cos(angle) + 0.55) + kDiscCentre;
    const int y = kDiscCentre - static_cast<int>(r * std::sin(angle) + 0.55);
    return {x, y};
}

int CScoreInfer::color_img(const cv::Mat& img, cv::Mat& mask) {
    SCORE_ASSERT(!img.empty());
    SCORE_ASSERT(3 == img.channels());
    SCORE_ASSERT(!imgMb.empty());
    // The mask is written pixel by pixel at the crop's positions: it must match the crop.
    SCORE_ASSERT(img.depth() == CV_8U && mask.type() == CV_8UC1 && mask.size() == img.size());
    return quarn::count_red_ink(img, mask, imgMb, *colorTable);
}

namespace quarn {

int count_red_ink(const cv::Mat& img, cv::Mat& mask, const cv::Mat& disc, const ColorLookupTable& table) {
    int count = 0;
    for (int y = 0; y < img.rows; ++y) {
        const cv::Vec3b* px = img.ptr<cv::Vec3b>(y);
        uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x) {
            const int b = px[x][0], g = px[x][1], r = px[x][2];
            double h, s;
            int v;
            rgb_to_hsv(r, g, b, h, s, v);
            bool red = false;
            if (s > kMinSaturation && v > kMinValue && r > kMinRed) {
                const cv::Point p = hsv_disc_point(h, s);
                // gray_pixel_at gives -1 off the disc image: no colour there counts as red ink.
                red = gray_pixel_at(disc, p.x, p.y) > 0 &&
                      !table.excluded(static_cast<int>(h / 2), static_cast<int>(s), v);
            }
            m[x] = red ? 255 : 0;
            count += red;
        }
    }
    return count;
}

}  // namespace quarn
