#include "registration/cross_detector.h"

#include <algorithm>
#include <vector>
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
// Outcome of the arm and corner test kept per pixel: passed, with the arm bits in the low bits.
constexpr int kPassed = 0x100;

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
        vecAngleCos.push_back(c);
    }
    // The pixel offsets of steps 1 to nArmLength along every arm at every angle, rounded as a walk
    // rounds them, so that a walk from each of the many candidate pixels only looks them up; an
    // angle whose offsets equal an earlier angle's shares that run.
    const size_t steps = nArmLength > 0 ? static_cast<size_t>(nArmLength) : 0;
    for (int arm = 0; arm < kArms; ++arm) {
        for (const cv::Point2d& step : vecArmSteps[arm]) {
            std::vector<cv::Point> run;
            for (int r = 1; r <= nArmLength; ++r)
                run.emplace_back(static_cast<int>(r * step.x + 0.5), static_cast<int>(r * step.y + 0.5));
            size_t k = 0;
            const size_t runs = steps > 0 ? vecRunOffsets[arm].size() / steps : 0;
            while (k < runs && !std::equal(run.begin(), run.end(), vecRunOffsets[arm].begin() + k * steps)) ++k;
            if (k == runs) {
                k = runs;
                vecRunOffsets[arm].insert(vecRunOffsets[arm].end(), run.begin(), run.end());
            }
            vecAngleRun[arm].push_back(static_cast<int>(k));
        }
        vecWalked[arm].assign(steps > 0 ? vecRunOffsets[arm].size() / steps : 1, -1);
    }
    // Corner grids: two cosines give the same grid when every cell of it (offsets up to twice the
    // corner size on either axis, from any column or row: from 2h + 1 on, the rounding no longer
    // depends on it) rounds to the same pixel.
    const int reach = 2 * (nArmLength / 2);
    auto same_grid = [reach](double c1, double c2) {
        for (int x = 0; x <= reach + 1; ++x) {
            for (int u = -reach; u <= reach; ++u) {
                if (static_cast<int>(x + u * c1 + 0.5) != static_cast<int>(x + u * c2 + 0.5)) return false;
            }
        }
        return true;
    };
    for (const double c : vecAngleCos) {
        size_t k = 0;
        while (k < vecGridCos.size() && !same_grid(vecGridCos[k], c)) ++k;
        if (k == vecGridCos.size()) vecGridCos.push_back(c);
        vecAngleGrid.push_back(static_cast<int>(k));
    }
    vecCornersTested.assign(std::max<size_t>(vecGridCos.size(), 1), -1);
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
    if (!bPlain) {
        prepare_quick_test(imageBin);
        matTested.create(imageBin.size(), CV_16SC1);
        matTested.setTo(-1);
    }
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

SelfCross CrossDetector::merge_neighbours(const cv::Mat& bin, cv::Mat& handledMask, const Candidate& start)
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

void CrossDetector::prepare_quick_test(const cv::Mat& bin)
{
    // A pixel of rowBand is set when its row holds a stroke pixel within the band around its column;
    // colBand likewise for its column. Sums of them over ranges of rows or columns are then the
    // counts of the quick test, read from the integral images in constant time.
    const int band = 2 * kQuickBand + 1;
    cv::Mat rowBand, colBand;
    cv::erode(bin, rowBand, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(band, 1)));
    cv::erode(bin, colBand, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, band)));
    cv::integral(rowBand == 0, matRowBandSums, CV_32S);
    cv::integral(colBand == 0, matColBandSums, CV_32S);
}

int CrossDetector::band_count(const cv::Mat& sums, int x0, int x1, int y0, int y1)
{
    // Sums of a 0/255 mask: each set pixel counts 255.
    const int total = sums.at<int>(y1 + 1, x1 + 1) - sums.at<int>(y0, x1 + 1) - sums.at<int>(y1 + 1, x0) +
                      sums.at<int>(y0, x0);
    return total / 255;
}

bool CrossDetector::quick_test(const cv::Mat& bin, int x, int y) const
{
    if (bPlain) return quick_test_plain(bin, x, y);
    if (bin.at<unsigned char>(y, x) != 0) return false;
    const int W = bin.cols, H = bin.rows, L = nArmLength;
    // Rows above and below that hold a stroke pixel within two columns of x; columns to the left
    // and right likewise within two rows of y. The ranges are those of a walk clamped to the window
    // (at the top row the row above is the row itself).
    const int up = band_count(matRowBandSums, x, x, std::max(0, y - L), std::max(0, y - 1));
    const int down = band_count(matRowBandSums, x, x, std::min(H - 1, y + 1), std::min(H - 1, y + L));
    const int left = band_count(matColBandSums, std::max(0, x - L), std::max(0, x - 1), y, y);
    const int right = band_count(matColBandSums, std::min(W - 1, x + 1), std::min(W - 1, x + L), y, y);
    const int q = std::max(5, L - 4);
    return (left > q || right > q) && (up > q || down > q);
}

bool CrossDetector::quick_test_plain(const cv::Mat& bin, int x, int y) const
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

int CrossDetector::arm_length(const cv::Mat& bin, int x, int y, int arm, size_t angle)
{
    const int run = vecAngleRun[arm][angle];
    int& walked = vecWalked[arm][run];
    if (walked < 0) walked = walk_arm(bin, x, y, vecRunOffsets[arm].data() + static_cast<size_t>(run) * nArmLength);
    return walked;
}

bool CrossDetector::corners_pass(const cv::Mat& bin, int x, int y, size_t angle)
{
    // Corner order: up-right, up-left, down-right, down-left.
    static const int kCornerSigns[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    const int grid = vecAngleGrid[angle];
    signed char& tested = vecCornersTested[grid];
    if (tested < 0) {
        bool corners = true;
        for (const auto& sign : kCornerSigns)
            if (!(corners = corner_passes(bin, x, y, sign[0], sign[1], vecGridCos[grid]))) break;
        tested = corners ? 1 : 0;
    }
    return tested == 1;
}

bool CrossDetector::full_test(const cv::Mat& bin, int x, int y, unsigned char pixel, Candidate& out)
{
    if (pixel != 0) return false;
    if (bPlain) {
        const int outcome = arm_and_corner_test_plain(bin, x, y);
        if (outcome == 0) return false;
        out.x = x;
        out.y = y;
        out.nSign = outcome & 15;
        return true;
    }
    // A pixel that failed as a neighbour of one start pixel is tested again as a neighbour of the
    // next and in the scan; its outcome does not change.
    short& known = matTested.at<short>(y, x);
    if (known < 0) known = static_cast<short>(arm_and_corner_test(bin, x, y));
    if (known == 0) return false;
    out.x = x;
    out.y = y;
    out.nSign = known & 15;
    return true;
}

int CrossDetector::arm_and_corner_test(const cv::Mat& bin, int x, int y)
{
    for (std::vector<int>& w : vecWalked) std::fill(w.begin(), w.end(), -1);
    std::fill(vecCornersTested.begin(), vecCornersTested.end(), -1);
    int outcome = 0;
    for (size_t a = 0; a < vecAngles.size(); ++a) {
        // An angle counts only with a vertical and a horizontal arm at full length; the lengths of
        // the others matter only once it counts, so the horizontal arms wait for a vertical one.
        int r[kArms];
        r[0] = arm_length(bin, x, y, 0, a);
        r[1] = arm_length(bin, x, y, 1, a);
        if (r[0] <= nArmLength && r[1] <= nArmLength) continue;
        r[2] = arm_length(bin, x, y, 2, a);
        r[3] = arm_length(bin, x, y, 3, a);
        if (r[2] <= nArmLength && r[3] <= nArmLength) continue;
        int bits = 0;
        bool nearlyFull = false;
        for (int arm = 0; arm < kArms; ++arm) {
            if (r[arm] > nArmLength)
                bits |= 1 << arm;
            else if (r[arm] > nNearlyFull)
                nearlyFull = true;
        }
        if (nCornerPercent > 0 && !corners_pass(bin, x, y, a)) continue;
        // An arm that nearly reaches full length makes this angle ambiguous: keep what an
        // earlier angle established and stop.
        if (nearlyFull) break;
        outcome = kPassed | bits;
    }
    return outcome;
}

int CrossDetector::walk_arm_plain(const cv::Mat& bin, int x, int y, const cv::Point2d& step) const
{
    int gap = 0;
    for (int r = 1; r <= nArmLength; ++r) {
        const int px = x + static_cast<int>(r * step.x + 0.5);
        const int py = y + static_cast<int>(r * step.y + 0.5);
        if (!inside(bin, px, py)) return r;
        if (bin.at<unsigned char>(py, px) != 0) {
            if (++gap > nGap) return r - gap;  // the last dark pixel
        } else {
            gap = 0;
        }
    }
    return nArmLength + 1;
}

int CrossDetector::arm_and_corner_test_plain(const cv::Mat& bin, int x, int y) const
{
    static const int kCornerSigns[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    int outcome = 0;
    for (size_t a = 0; a < vecAngles.size(); ++a) {
        int bits = 0;
        bool nearlyFull = false;
        for (int arm = 0; arm < kArms; ++arm) {
            const int r = walk_arm_plain(bin, x, y, vecArmSteps[arm][a]);
            if (r > nArmLength)
                bits |= 1 << arm;
            else if (r > nNearlyFull)
                nearlyFull = true;
        }
        if (!(bits & (kCrossArmUp | kCrossArmDown)) || !(bits & (kCrossArmLeft | kCrossArmRight))) continue;
        if (nCornerPercent > 0) {
            bool corners = true;
            for (const auto& sign : kCornerSigns)
                if (!(corners = corner_passes(bin, x, y, sign[0], sign[1], vecAngleCos[a]))) break;
            if (!corners) continue;
        }
        if (nearlyFull) break;
        outcome = kPassed | bits;
    }
    return outcome;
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
