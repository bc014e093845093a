#include "registration/cross_detector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/opencv_util.h"

namespace {

constexpr double kPi = 3.141592653;
constexpr int kAdaptiveBlock = 9;
constexpr double kAdaptiveOffset = 10;
constexpr double kGrowSigma = 2.0;
// After the 3 x 3 blur a pixel stays light only where its neighbourhood is mostly light, so the
// strokes grow by about a pixel and small gaps in them close.
constexpr double kGrowThresh = 212;
constexpr double kDarkGray = 200;
// A dark region whose bounding box is mostly filled is a blob or a bar, not a cross.
constexpr double kSolidRatio = 0.8;
// Start pixels and their neighbours within this radius merge into one mark.
constexpr int kMergeRadius = 5;
// Half width of the band in which the quick test looks for a stroke.
constexpr int kQuickBand = 2;
constexpr int kArms = 4;

inline bool inside(const cv::Mat& m, int x, int y)
{
    return x >= 0 && y >= 0 && x < m.cols && y < m.rows;
}

}  // namespace

CrossDetector::CrossDetector(int n, double a0, double step, int gap, int nearlyFull, int armLength,
                             int cornerPercent)
    : nArmLength(armLength), nGap(gap), nNearlyFull(nearlyFull), nCornerPercent(cornerPercent)
{
    vecAngles.push_back(a0);
    for (int k = 1; k <= n; ++k) {
        vecAngles.push_back(a0 + k * step);
        vecAngles.push_back(a0 - k * step);
    }
    for (const double angle : vecAngles) {
        const double t = angle * kPi / 180.0;
        const double s = std::sin(t), c = std::cos(t);
        // up, down, left, right in image coordinates (y grows downwards)
        const double dx[kArms] = {-s, s, -c, c};
        const double dy[kArms] = {-c, c, s, -s};
        for (int arm = 0; arm < kArms; ++arm) vecArmSteps[arm].emplace_back(dx[arm], dy[arm]);
        vecCos.push_back(c);
    }
    // The pixel offsets of steps 1 to nArmLength along every arm at every angle, rounded as a walk
    // rounds them, so that a walk from each of the many candidate pixels only looks them up.
    for (int arm = 0; arm < kArms; ++arm) {
        for (const cv::Point2d& step : vecArmSteps[arm]) {
            for (int r = 1; r <= nArmLength; ++r)
                vecArmOffsets[arm].emplace_back(static_cast<int>(r * step.x + 0.5), static_cast<int>(r * step.y + 0.5));
        }
    }
}

CrossDetector::~CrossDetector() = default;

int CrossDetector::detect(const cv::Mat& image, const cv::Rect& roi, std::vector<SelfCross>& crosses)
{
    if (image.channels() != 1)
        cv::error(cv::Error::StsAssert, "_imageGray.channels() == 1", "CrossDetector::detect",
                  __FILE__, __LINE__);
    const cv::Mat imageGray = image(roi);
    if (imageGray.empty()) return 0;
    cv::Mat imageHandle = cv::Mat::zeros(imageGray.size(), CV_8UC1);

    cv::Mat imageBin;
    cv::adaptiveThreshold(imageGray, imageBin, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                          kAdaptiveBlock, kAdaptiveOffset);
    cv::GaussianBlur(imageBin, imageBin, cv::Size(3, 3), kGrowSigma);
    cv::threshold(imageBin, imageBin, kGrowThresh, 255, cv::THRESH_BINARY);

    cv::Mat imgNorBin;
    cv::threshold(imageGray, imgNorBin, kDarkGray, 255, cv::THRESH_BINARY_INV);
    for (const cv::Rect& box : connected_rects(255 - imageBin)) {
        const double ratio = static_cast<double>(count_white(imgNorBin(box))) / box.area();
        if (ratio > kSolidRatio) imageBin(box).setTo(255);
    }

    const int iRows = imageBin.rows, iCols = imageBin.cols;
    for (int y = 0; y < iRows; ++y) {
        for (int x = 0; x < iCols; ++x) {
            const unsigned char v = imageBin.at<unsigned char>(y, x);
            if (imageHandle.at<unsigned char>(y, x) != 0 || v != 0) continue;
            Candidate start;
            if (!quick_test(imageBin, x, y) || !full_test(imageBin, x, y, v, start)) continue;
            SelfCross cross = merge_neighbours(imageBin, imageHandle, start);
            cross.x += roi.x;
            cross.y += roi.y;
            crosses.push_back(cross);
        }
    }
    return 0;
}

SelfCross CrossDetector::merge_neighbours(const cv::Mat& bin, cv::Mat& handledMask, const Candidate& start) const
{
    const int x = start.x, y = start.y;
    long sx = x, sy = y, count = 1;
    int bits = start.nSign;
    for (int yy = std::max(y - kMergeRadius, 0); yy < std::min(bin.rows, y + kMergeRadius + 1); ++yy) {
        for (int xx = std::max(x - kMergeRadius, 0); xx < std::min(bin.cols, x + kMergeRadius + 1); ++xx) {
            unsigned char& handled = handledMask.at<unsigned char>(yy, xx);
            if ((xx == x && yy == y) || handled != 0) continue;
            Candidate near;
            if (!full_test(bin, xx, yy, handled, near)) continue;
            sx += xx;
            sy += yy;
            bits |= near.nSign;
            ++count;
            handled = 1;
        }
    }
    handledMask.at<unsigned char>(y, x) = 1;
    SelfCross cross;
    cross.nSign = bits;
    cross.x = static_cast<int>(static_cast<double>(sx) / count + 0.5);
    cross.y = static_cast<int>(static_cast<double>(sy) / count + 0.5);
    return cross;
}

bool CrossDetector::quick_test(const cv::Mat& bin, int x, int y) const
{
    if (bin.at<unsigned char>(y, x) != 0) return false;
    const int W = bin.cols, H = bin.rows, L = nArmLength;
    auto row_has_dark = [&](int row, int c0, int c1) {
        const unsigned char* p = bin.ptr<unsigned char>(row);
        for (int c = c0; c <= c1; ++c)
            if (p[c] == 0) return true;
        return false;
    };
    auto col_has_dark = [&](int col, int r0, int r1) {
        for (int r = r0; r <= r1; ++r)
            if (bin.at<unsigned char>(r, col) == 0) return true;
        return false;
    };
    const int c0 = std::max(0, x - kQuickBand), c1 = std::min(W - 1, x + kQuickBand);
    const int r0 = std::max(0, y - kQuickBand), r1 = std::min(H - 1, y + kQuickBand);
    int up = 0, down = 0, left = 0, right = 0;
    for (int r = std::max(0, y - L); r <= std::max(0, y - 1); ++r) up += row_has_dark(r, c0, c1);
    for (int r = std::min(H - 1, y + 1); r <= std::min(H - 1, y + L); ++r) down += row_has_dark(r, c0, c1);
    for (int c = std::max(0, x - L); c <= std::max(0, x - 1); ++c) left += col_has_dark(c, r0, r1);
    for (int c = std::min(W - 1, x + 1); c <= std::min(W - 1, x + L); ++c) right += col_has_dark(c, r0, r1);
    const int q = std::max(5, L - 4);
    return (left > q || right > q) && (up > q || down > q);
}

int CrossDetector::walk_arm(const cv::Mat& bin, int x, int y, const cv::Point* offsets) const
{
    int gap = 0;
    for (int r = 1; r <= nArmLength; ++r) {
        const int px = x + offsets[r - 1].x;
        const int py = y + offsets[r - 1].y;
        if (!inside(bin, px, py)) return r;
        if (bin.at<unsigned char>(py, px) != 0) {
            if (++gap > nGap) return r - gap;  // the last dark pixel
        } else {
            gap = 0;
        }
    }
    return nArmLength + 1;
}

bool CrossDetector::full_test(const cv::Mat& bin, int x, int y, unsigned char pixel, Candidate& out) const
{
    if (pixel != 0) return false;
    // Corner order: up-right, up-left, down-right, down-left.
    static const int kCornerSigns[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    bool result = false;
    const size_t stride = nArmLength > 0 ? static_cast<size_t>(nArmLength) : 0;
    // The corner test depends on the angle only through its cosine, which a turn either way
    // shares: the test of the last cosine is kept for the next angle.
    double lastCos = 0;
    bool lastCorners = false, haveLast = false;
    for (size_t a = 0; a < vecAngles.size(); ++a) {
        int bits = 0;
        bool nearlyFull = false;
        for (int arm = 0; arm < kArms; ++arm) {
            const int r = walk_arm(bin, x, y, vecArmOffsets[arm].data() + a * stride);
            if (r > nArmLength)
                bits |= 1 << arm;
            else if (r > nNearlyFull)
                nearlyFull = true;
        }
        if (!(bits & (kCrossArmUp | kCrossArmDown)) || !(bits & (kCrossArmLeft | kCrossArmRight)))
            continue;
        if (nCornerPercent > 0) {
            const double c = vecCos[a];
            if (!haveLast || c != lastCos) {
                bool corners = true;
                for (const auto& sign : kCornerSigns)
                    if (!(corners = corner_passes(bin, x, y, sign[0], sign[1], c))) break;
                lastCos = c;
                lastCorners = corners;
                haveLast = true;
            }
            if (!lastCorners) continue;
        }
        // An arm that nearly reaches full length makes this angle ambiguous: keep what an
        // earlier angle established and stop.
        if (nearlyFull) return result;
        out.x = x;
        out.y = y;
        out.nSign = bits;
        result = true;
    }
    return result;
}

bool CrossDetector::corner_passes(const cv::Mat& bin, int x, int y, int su, int sv, double c) const
{
    const int h = nArmLength / 2;
    // Cell (u, v) of the corner grid, scaled by cos(angle) on both axes and not rotated.
    auto cell = [&](int u, int v, bool& light) {
        const int px = static_cast<int>(x + u * c + 0.5);
        const int py = static_cast<int>(y + v * c + 0.5);
        if (!inside(bin, px, py)) return false;
        light = bin.at<unsigned char>(py, px) != 0;
        return true;
    };
    // The first column (then row) beyond the stroke that is mostly light.
    auto first_light = [&](bool columns) {
        for (int a = 1; a <= h; ++a) {
            int lightCount = 0;
            for (int b = 1; b <= h; ++b) {
                bool light = false;
                const bool in = columns ? cell(su * a, sv * b, light) : cell(su * b, sv * a, light);
                if (!in) break;
                lightCount += light;
            }
            if (lightCount > 0.5 * h) return a;
        }
        return 0;
    };
    const int a0 = first_light(true);
    if (a0 == 0) return false;
    const int b0 = first_light(false);
    if (b0 == 0) return false;
    const int U = su * a0, V = sv * b0;
    int total = 0, lightCount = 0;
    for (int b = 0; b < h; ++b) {
        for (int a = 0; a < h - b; ++a) {
            bool light = false;
            if (!cell(U + su * a, V + sv * b, light)) break;
            ++total;
            lightCount += light;
        }
    }
    // Multiplied out: (total / 100) * P in integers is 0 for every triangle of fewer than 100
    // cells, which would let any corner pass.
    return lightCount * 100 >= total * nCornerPercent;
}
