// One printed mark in each of a few small regions of a scan: the bottom marks below a found row of
// three, and the top marks of the fall-back search. A region without a qualifying component falls
// back to the darkest mark-sized window, which must stand alone.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

#include <Eigen/Core>

#include "common/opencv_util.h"
#include "registration/olc_mark_search.h"
#include "registration/page_matcher.h"

namespace {

// Marks are printed black; a threshold below this cuts into grey scans of them.
constexpr int kMinBottomThresh = 160;
// Aspect-ratio differences at or above this never choose a candidate.
constexpr double kNoRatio = 10000.0;
// A dark window is a mark when its mean inverted grey value exceeds 62.5 (125 / 2).
constexpr double kWindowDarkSum = 125.0;
constexpr double kWindowDarkShare = 0.5;
// The window moves by two pixels: a mark is many times larger, so no mark is missed.
constexpr int kWindowStep = 2;
// Two bottom marks lie on one line along the strip: across it they may differ by at most
// kMaxAcross mark heights; the re-pairing takes the first pair within kRepairAcross heights.
constexpr int kMaxAcross = 3;
constexpr int kRepairAcross = 2;
// Neighbour test: a neighbour this dark means the window lies inside a dark area; two neighbours
// half as dark mean the same.
constexpr double kSolidNeighbour = 0.95;
constexpr double kDarkNeighbour = 0.4;

// Extra zero lines that make (size - window) even.
int even_padding(int size, int window) {
    const int r = (size - window) % 2;
    return r == 0 ? 0 : 2 - r;
}

// The part of rect inside the scan; empty when none.
cv::Rect inside(const cv::Mat& img, const cv::Rect& rect) { return rect & cv::Rect(0, 0, img.cols, img.rows); }

int across(const cv::Rect& a, const cv::Rect& b, bool turned) {
    return turned ? std::abs(a.x - b.x) : std::abs(a.y - b.y);
}

// The region's candidate nearest the expected aspect ratio; -1 for none.
int nearest_aspect(const std::vector<cv::Rect>& candidates, const cv::Size& expected) {
    const double want = static_cast<double>(expected.width) / expected.height;
    double best = kNoRatio;
    int chosen = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const double ratio = static_cast<double>(candidates[i].width) / candidates[i].height;
        const double diff = std::fabs(ratio - want);
        if (diff < best) {
            best = diff;
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

}  // namespace

int find_lcpt_in_rois(const cv::Mat& img, std::vector<cv::Rect>& found, const std::vector<cv::Rect>& rois,
                      const cv::Size& markSize, bool turned, int grayThresh) {
    found.clear();
    if (img.empty() || img.type() != CV_8UC1 || markSize.width <= 0 || markSize.height <= 0) return 0;
    const int thresh = std::max(kMinBottomThresh, grayThresh);
    const int minDark = quarn::mark_limits(markSize).minDark;

    // Every region's candidates in scan coordinates, for the re-pairing.
    std::vector<std::vector<cv::Rect>> remembered;
    for (const cv::Rect& wanted : rois) {
        // A region reaching past the scan is searched where it overlaps the scan.
        const cv::Rect roi = inside(img, wanted);
        remembered.emplace_back();
        if (roi.empty()) continue;
        const cv::Mat region = img(roi);
        cv::Mat bin;
        const std::vector<cv::Rect> candidates = quarn::extract_mark_candidates(region, thresh, true, markSize, bin);
        std::vector<cv::Rect>& kept = remembered.back();

        if (!candidates.empty()) {
            for (const cv::Rect& c : candidates) kept.push_back(c + roi.tl());
            const int chosen = nearest_aspect(candidates, markSize);
            if (chosen >= 0) found.push_back(candidates[static_cast<size_t>(chosen)] + roi.tl());
            continue;
        }

        cv::Mat inverted;
        cv::subtract(cv::Scalar(255), region, inverted);
        std::vector<cv::Rect> windows;
        slide_window_max(inverted, markSize.width, markSize.height, windows);
        for (const cv::Rect& w : windows) {
            kept.push_back(w + roi.tl());
            if (count_white(bin(w)) < minDark) continue;
            if (!check_mark_neighbours(w, bin)) {
                found.clear();
                return -1;
            }
            found.push_back(w + roi.tl());
        }
    }

    const int h = markSize.height;
    if (found.size() == 2 && across(found[0], found[1], turned) > kMaxAcross * h) {
        found.clear();
        if (remembered.size() == 2) {
            for (const cv::Rect& a : remembered[0]) {
                for (const cv::Rect& b : remembered[1]) {
                    if (across(a, b, turned) < kRepairAcross * h) {
                        found = {a, b};
                        break;
                    }
                }
                if (!found.empty()) break;
            }
        }
    }
    quarn::sort_along_strip(found, turned);
    return 0;
}

int slide_window_max(const cv::Mat& inverted, int w, int h, std::vector<cv::Rect>& best) {
    if (inverted.empty() || inverted.type() != CV_8UC1 || w <= 0 || h <= 0) return -1;
    const int rows = inverted.rows + even_padding(inverted.rows, h);
    const int cols = inverted.cols + even_padding(inverted.cols, w);
    // A region smaller than the window has no window position.
    if (cols < w || rows < h) return -1;

    Eigen::MatrixXi m = Eigen::MatrixXi::Zero(rows, cols);
    for (int r = 0; r < inverted.rows; ++r) {
        const uchar* p = inverted.ptr<uchar>(r);
        for (int c = 0; c < inverted.cols; ++c) m(r, c) = p[c];
    }
    const double dark = static_cast<int>((static_cast<double>(w) * h * kWindowDarkSum) * kWindowDarkShare);

    const int lastX = cols - w, lastY = rows - h, s = kWindowStep;
    int x = 0, y = 0;
    int sum = m.block(0, 0, h, w).sum();
    int bestSum = sum, bestX = 0, bestY = 0;
    int dir = 1;  // +1 left to right, -1 right to left
    for (;;) {
        const int nextX = x + dir * s;
        if (nextX >= 0 && nextX <= lastX) {
            if (dir > 0) {
                sum += m.block(y, x + w, h, s).sum() - m.block(y, x, h, s).sum();
            } else {
                sum += m.block(y, nextX, h, s).sum() - m.block(y, nextX + w, h, s).sum();
            }
            x = nextX;
        } else if (y + s <= lastY) {
            sum += m.block(y + h, x, s, w).sum() - m.block(y, x, s, w).sum();
            y += s;
            dir = -dir;
        } else {
            break;
        }
        if (sum > bestSum) {
            bestSum = sum;
            bestX = x;
            bestY = y;
        }
    }
    if (bestSum <= dark) return -1;
    cv::Rect window(bestX, bestY, w, h);
    best.push_back(clamp_rect_to_mat(inverted, window));
    return 0;
}

bool check_mark_neighbours(const cv::Rect& r, const cv::Mat& bin) {
    const int R = bin.rows, C = bin.cols;
    const int leftX = std::max(r.x - r.width, 0);
    const int aboveY = std::max(r.y - r.height, 0);
    const int belowY = r.y + r.height - 1;
    const int belowH = belowY + r.height >= R - 1 ? R - belowY : r.height;
    const int rightX = r.x + r.width - 1;
    const int rightW = rightX + r.width >= C - 1 ? C - rightX : r.width;
    const cv::Rect neighbours[] = {
        cv::Rect(leftX, r.y, r.x - leftX, r.height),
        cv::Rect(r.x, aboveY, r.width, r.y - aboveY),
        cv::Rect(r.x, belowY, r.width, belowH),
        cv::Rect(rightX, r.y, rightW, r.height),
    };
    const cv::Rect frame(0, 0, C, R);
    int darkNeighbours = 0;
    try {
        for (const cv::Rect& n : neighbours) {
            if (n.width < r.width / 3 || n.height < r.height / 3) continue;
            // A neighbour that cannot be read cannot show the window stands alone.
            if ((n & frame) != n) return false;
            const double area = static_cast<double>(n.area());
            const int d = count_white(bin(n));
            if (d > kSolidNeighbour * area) return false;
            if (d > kDarkNeighbour * area && ++darkNeighbours >= 2) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
