// Candidate printed marks in one region of a scan: thresholding, clean-up, components and the
// trimming of a component to the solid mark inside it.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "common/opencv_util.h"
#include "registration/olc_mark_search.h"
#include "registration/page_matcher.h"

namespace {

// Side of the square structuring element: thin strokes of print and the paper grain are narrower
// than this, printed marks far wider.
constexpr int kMorphSide = 5;
// A solid run of columns (rows) starts where this many of the next kRunWindow lines are in range;
// a shorter run is a stroke that touches the mark, not the mark.
constexpr int kRunWindow = 8;
constexpr int kRunMinLines = 5;
// Rectangles overlapping more than this are one candidate found twice.
constexpr double kDuplicateIou = 0.5;

bool in_range(int count, int lo, int hi) { return lo < count && count < hi; }

// Index of the last out-of-range line before the first solid run of in-range lines (0 when the
// run starts at the first line); the profile is read from its front.
int leading_margin(const std::vector<int>& profile, int lo, int hi) {
    const int n = static_cast<int>(profile.size());
    int margin = 0;
    for (int i = 0; i < n; ++i) {
        if (!in_range(profile[i], lo, hi)) {
            margin = i;
            continue;
        }
        int run = 0;
        for (int j = i; j < std::min(n, i + kRunWindow); ++j) run += in_range(profile[j], lo, hi) ? 1 : 0;
        if (run >= kRunMinLines) break;
    }
    return margin;
}

int trailing_margin(std::vector<int> profile, int lo, int hi) {
    std::reverse(profile.begin(), profile.end());
    return leading_margin(profile, lo, hi);
}

}  // namespace

void trim_mark_rect(const cv::Mat& bin, cv::Rect& box, const std::vector<int>& limits) {
    if (limits.size() < 4 || box.width <= 0 || box.height <= 0) return;
    const int maxW = limits[0], minW = limits[1], maxH = limits[2], minH = limits[3];

    std::vector<int> columns;
    column_projection(bin, box.x, box.y, box.width, box.height, 0, columns);
    const int left = leading_margin(columns, minH, maxH);
    const int right = trailing_margin(columns, minH, maxH);
    cv::Rect r2(left, 0, std::max(box.width - right - left, 1), box.height);
    clamp_rect(r2, box.width, box.height);
    if (r2.width < minW) {
        box = cv::Rect(box.x + r2.x, box.y + r2.y, r2.width, r2.height);
        return;
    }

    std::vector<int> rows;
    row_projection(bin, box.x + r2.x, box.y + r2.y, r2.width, r2.height, 0, rows);
    const int top = leading_margin(rows, minW, maxW);
    const int bottom = trailing_margin(rows, minW, maxW);
    cv::Rect r3(r2.x, top, r2.width, std::max(r2.height - bottom - top, 1));
    clamp_rect(r3, box.width, box.height);
    box = cv::Rect(box.x + r3.x, box.y + r3.y, r3.width, r3.height);
}

bool is_duplicate_rect(const std::vector<cv::Rect>& rects, const cv::Rect& rect) {
    return std::any_of(rects.begin(), rects.end(),
                       [&](const cv::Rect& r) { return rect_iou(r, rect) > kDuplicateIou; });
}

namespace quarn {

MarkLimits mark_limits(const cv::Size& expected) {
    const double w = expected.width, h = expected.height;
    MarkLimits l;
    l.maxW = static_cast<int>(w * kMarkMaxRatio);
    l.maxH = static_cast<int>(h * kMarkMaxRatio);
    l.minW = static_cast<int>(w * kMarkMinRatio);
    l.minH = static_cast<int>(h * kMarkMinRatio);
    l.minDark = static_cast<int>(w * h * kMarkMinDarkShare);
    return l;
}

std::vector<cv::Rect> extract_mark_candidates(const cv::Mat& region, int grayThresh, bool removeFine,
                                              const cv::Size& expected, cv::Mat& bin) {
    bin.release();
    std::vector<cv::Rect> accepted;
    if (region.empty() || region.type() != CV_8UC1) return accepted;

    cv::threshold(region, bin, grayThresh, 255, cv::THRESH_BINARY_INV);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kMorphSide, kMorphSide));
    cv::Mat fine;
    if (removeFine) {
        // The opening keeps what is at least 5 pixels thick; what it takes away is fine detail.
        cv::Mat opened;
        cv::morphologyEx(bin, opened, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                         cv::Scalar(0));
        cv::subtract(bin, opened, fine);
    }
    cv::morphologyEx(bin, bin, cv::MORPH_CLOSE, kernel);
    if (removeFine) cv::subtract(bin, fine, bin);

    const MarkLimits lim = mark_limits(expected);
    const std::vector<int> limits = {lim.maxW, lim.minW, lim.maxH, lim.minH};
    for (cv::Rect box : connected_rects(bin)) {
        if (box.width < lim.minW || box.height < lim.minH) continue;
        trim_mark_rect(bin, box, limits);
        if (box.width > lim.maxW || box.height > lim.maxH) continue;
        if (box.width < lim.minW || box.height < lim.minH) continue;
        if (count_white(bin(box)) < lim.minDark) continue;
        accepted.push_back(box);
    }
    return accepted;
}

}  // namespace quarn
