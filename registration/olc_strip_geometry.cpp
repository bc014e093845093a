// Where on a scan the printed marks are sought: the edge strips derived from the template marks,
// the three-in-a-row test of the top row and the regions of the bottom marks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "registration/olc_mark_search.h"

namespace {

// Extra depth of an edge strip beyond the deepest template mark, in scan pixels: room for the
// page's shift and skew in the scan.
constexpr float kStripMargin = 300.f;
// Bottom regions reach this far past the first and the last top mark, in scan pixels.
constexpr int kBottomRegionMargin = 300;
// The found row may spread over the scan by this much more or less than the template row does.
constexpr float kMaxSpreadDifference = 0.2f;
// Projected positions beyond this are off any scan; truncating them to int would overflow.
constexpr double kMaxCoordinate = 1e9;

// truncation of v toward zero, or false when v is not a usable pixel coordinate.
bool truncate_coordinate(double v, int& out) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;
    out = static_cast<int>(v);
    return true;
}

// Whether middle candidate ck lies on the line through the row's ends c0 and cn.
bool on_line(const cv::Rect& c0, const cv::Rect& cn, const cv::Rect& ck, bool turned) {
    const int dx = c0.x - cn.x;
    if (dx == 0) return std::abs(ck.x - c0.x) < c0.width;
    const float m = static_cast<float>(c0.y - cn.y) / static_cast<float>(dx);
    const float b = static_cast<float>(c0.y) - static_cast<float>(c0.x) * m;
    int projected = 0;
    if (!turned) {
        if (!truncate_coordinate(static_cast<double>(ck.x * m + b), projected)) return false;
        return std::abs(projected - ck.y) < c0.height / 2;
    }
    // Ends side by side across a vertical strip: no line along the strip to test against.
    if (m == 0.f) return false;
    if (!truncate_coordinate(static_cast<double>((ck.y - b) / m), projected)) return false;
    return std::abs(projected - ck.x) < c0.width / 2;
}

}  // namespace

namespace quarn {

void sort_along_strip(std::vector<cv::Rect>& rects, bool turned) {
    std::stable_sort(rects.begin(), rects.end(), [turned](const cv::Rect& a, const cv::Rect& b) {
        return turned ? a.y < b.y : a.x < b.x;
    });
}

bool three_in_a_row(const std::vector<cv::Rect>& sorted, bool turned, int extent, float templateSpread,
                    std::vector<cv::Rect>& row) {
    if (sorted.size() < 3 || extent <= 0) return false;
    const cv::Rect& c0 = sorted.front();
    const cv::Rect& cn = sorted.back();
    const int along = turned ? std::abs(c0.y - cn.y) : std::abs(c0.x - cn.x);
    const float spread = static_cast<float>(along) / static_cast<float>(extent);
    if (std::fabs(spread - templateSpread) > kMaxSpreadDifference) return false;

    int onLine = 0;
    size_t middle = 0;
    for (size_t k = 1; k + 1 < sorted.size(); ++k) {
        if (on_line(c0, cn, sorted[k], turned)) {
            ++onLine;
            middle = k;
        }
    }
    if (onLine != 1) return false;
    row = {c0, sorted[middle], cn};
    return true;
}

StripGeometry strip_geometry(const std::vector<cv::Rect>& templateMarks, const cv::Size& templateSize,
                             int cols, int rows) {
    StripGeometry g;
    const int W = templateSize.width, H = templateSize.height;
    if (templateMarks.empty() || W <= 0 || H <= 0 || cols <= 0 || rows <= 0) return g;

    int upperDepth = 0;
    int lowestLowerY = H;
    bool anyLower = false;
    const int h0 = templateMarks.front().height;
    for (const cv::Rect& r : templateMarks) {
        if (r.y < H / 2) {
            g.upper.push_back(r);
            upperDepth = std::max(upperDepth, r.y + h0);
        } else {
            anyLower = true;
            lowestLowerY = std::min(lowestLowerY, r.y);
        }
    }
    if (g.upper.empty() || !anyLower) return g;
    const int lowerDepth = H - lowestLowerY;
    const int D = std::max(upperDepth, lowerDepth);

    std::stable_sort(g.upper.begin(), g.upper.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    g.templateSpread = static_cast<float>(std::abs(g.upper.back().x - g.upper.front().x)) / static_cast<float>(W);

    // A square scan has no longer side and counts as turned.
    g.turned = static_cast<int64_t>(cols - rows) * (W - H) <= 0;
    g.scale = static_cast<float>(g.turned ? static_cast<double>(rows) / W : static_cast<double>(cols) / W);
    g.depth = static_cast<int>(static_cast<float>(D) * g.scale + kStripMargin);
    const int across = g.turned ? cols : rows;
    if (g.depth >= across) g.depth = across / 2;

    const int E = g.depth;
    if (g.turned) {
        g.strips[0] = cv::Rect(0, 0, E, rows);
        g.strips[1] = cv::Rect(cols - E, 0, E, rows);
    } else {
        g.strips[0] = cv::Rect(0, 0, cols, E);
        g.strips[1] = cv::Rect(0, rows - E, cols, E);
    }

    const cv::Rect& first = templateMarks.front();
    g.markSize = cv::Size(static_cast<int>(static_cast<float>(first.width) * g.scale),
                          static_cast<int>(static_cast<float>(first.height) * g.scale));
    if (g.turned) std::swap(g.markSize.width, g.markSize.height);
    g.valid = true;
    return g;
}

std::vector<cv::Rect> bottom_regions(int band, const cv::Rect& first, const cv::Rect& last, int depth, int cols,
                                     int rows) {
    const int E = depth, M = kBottomRegionMargin;
    const int firstEndX = first.x + first.width + M, firstEndY = first.y + first.height + M;
    const int lastX = last.x - M, lastY = last.y - M;
    switch (band) {
    case 0: return {cv::Rect(0, rows - E, firstEndX, E), cv::Rect(lastX, rows - E, cols - lastX, E)};
    case 1: return {cv::Rect(0, 0, firstEndX, E), cv::Rect(lastX, 0, cols - lastX, E)};
    case 2: return {cv::Rect(cols - E, 0, E, firstEndY), cv::Rect(cols - E, lastY, E, rows - lastY)};
    case 3: return {cv::Rect(0, 0, E, firstEndY), cv::Rect(0, lastY, E, rows - lastY)};
    default: return {};
    }
}

cv::Size mean_mark_size(const std::vector<cv::Rect>& marks) {
    if (marks.empty()) return cv::Size(0, 0);
    int w = 0, h = 0;
    for (const cv::Rect& r : marks) {
        w += r.width;
        h += r.height;
    }
    const int n = static_cast<int>(marks.size());
    return cv::Size(w / n, h / n);
}

}  // namespace quarn
