/*
 * Measures 8-bit images and does the geometry around them, mostly with plain row loops and a few
 * OpenCV calls. The grey threshold is found in two stages: a histogram is built from the pixels,
 * then an iteration over its bins settles on the value. Row and column projections share one
 * counting routine, and their output has the form that projection_segments splits into runs.
 * Rectangles are fitted to an image in two different ways: counting intersects them with it, while
 * clamp_rect moves their corner inside and can keep pixels the original never covered.
 */
#include "common/opencv_util.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// One bin per 8-bit value, so a pixel can index a histogram or lookup table of this size without a
// range check.
constexpr int kHistogramBins = 256;
// A threshold of 0 would make every pixel foreground; such images get a middle grey instead.
constexpr int kFallbackThreshold = 125;
// Luma weights of the three-channel histogram, applied to B, G, R in that order.
constexpr double kWeightB = 0.114;
constexpr double kWeightG = 0.587;
constexpr double kWeightR = 0.299;
// Over bins from 0 the iteration is monotone after its first step and ends within 256 rounds;
// a caller's range that starts higher loses that guarantee, so the loop is bounded as well.
constexpr int kMaxIsodataRounds = 4 * kHistogramBins;

// type() covers depth and channel count together, so an 8-bit colour image fails here too.
bool is_gray8(const cv::Mat& img) { return img.type() == CV_8UC1; }

// The part of rect inside the image (empty when it lies wholly outside). Edges in 64 bits: a
// rectangle far off the image may have x + width past an int.
cv::Rect clip_to_image(const cv::Mat& img, const cv::Rect& rect) {
    // For x = -10 and width 30 on a 100-pixel-wide image, left is 0 and right is 20, so 20 columns
    // remain.
    const int64_t left = std::max<int64_t>(rect.x, 0);
    const int64_t top = std::max<int64_t>(rect.y, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(rect.x) + rect.width, img.cols);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(rect.y) + rect.height, img.rows);
    // A negative width or height also ends here, because its right or bottom edge comes before its
    // left or top.
    if (right <= left || bottom <= top) return cv::Rect();
    return cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                    static_cast<int>(bottom - top));
}

// Only the exact value 255 counts; 254 does not. Callers check the type first, since the rows are
// read as single bytes.
int64_t count_equal_255(const cv::Mat& region) {
    int64_t count = 0;
    for (int r = 0; r < region.rows; ++r) {
        const uchar* row = region.ptr<uchar>(r);
        for (int c = 0; c < region.cols; ++c) count += row[c] == 255;
    }
    return count;
}

// Rows (or columns) of the rectangle outside the image count as empty, so out always has one
// entry per row (column) of the rectangle.
void projection(const cv::Mat& mask, const cv::Rect& rect, bool byRow, int minCount, std::vector<int>& out) {
    // This test must stay ahead of the clear: an unusable mask leaves the caller's earlier values
    // in place.
    if (mask.empty() || !is_gray8(mask)) return;
    out.clear();
    const int n = byRow ? rect.height : rect.width;
    if (n <= 0) return;
    out.assign(static_cast<size_t>(n), 0);
    const cv::Rect inside = clip_to_image(mask, rect);
    if (inside.empty()) return;
    for (int r = inside.y; r < inside.y + inside.height; ++r) {
        const uchar* row = mask.ptr<uchar>(r);
        for (int c = inside.x; c < inside.x + inside.width; ++c) {
            // Entries are numbered from the rectangle's own edge, not the clipped one: with rect.x
            // = -2, image column 0 adds to entry 2, and entries 0 and 1 stay 0.
            if (row[c] == 255) ++out[static_cast<size_t>(byRow ? r - rect.y : c - rect.x)];
        }
    }
    for (int& count : out) {
        if (count < minCount) count = 0;
    }
}

}  // namespace

int iterative_threshold(const int* histogram, int start, int end) {
    // A negative start would read before the array. The end is not checked against the array, so
    // the caller must supply at least end bins.
    start = std::max(start, 0);
    if (histogram == nullptr || end <= start) return 0;
    int64_t total = 0;
    double weighted = 0;
    for (int i = start; i < end; ++i) {
        total += histogram[i];
        weighted += static_cast<double>(i) * histogram[i];
    }
    if (total <= 0) return 0;
    // Example: 3 counts in bin 10 and 1 in bin 200 give 230 / 4, so t starts at 57. The side means
    // are 10 and 200, the next t is 105, and the following round gives 105 again and stops.
    int t = static_cast<int>(weighted / static_cast<double>(total));
    for (int round = 0; round < kMaxIsodataRounds; ++round) {
        int64_t lower = 0;
        double lowerWeighted = 0;
        for (int i = start; i <= t && i < end; ++i) {
            lower += histogram[i];
            lowerWeighted += static_cast<double>(i) * histogram[i];
        }
        // A side without counts takes part with mean 0 instead of being skipped. An image of
        // uniform grey 200 therefore goes from t = 200 to (200 + 0) / 2 = 100 and stays there.
        const double lowerMean = lower == 0 ? 0.0 : lowerWeighted / static_cast<double>(lower);
        const double upperMean =
            total - lower == 0 ? 0.0 : (weighted - lowerWeighted) / static_cast<double>(total - lower);
        const int next = static_cast<int>((lowerMean + upperMean) / 2.0);
        if (next == t) break;
        t = next;
    }
    return t;
}

int get_gray_threshold(const cv::Mat& img) {
    if (img.empty() || img.depth() != CV_8U) return 0;
    const int channels = img.channels();
    if (channels != 1 && channels != 3) return 0;
    int histogram[kHistogramBins] = {};
    for (int r = 0; r < img.rows; ++r) {
        const uchar* row = img.ptr<uchar>(r);
        if (channels == 1) {
            for (int c = 0; c < img.cols; ++c) ++histogram[row[c]];
        } else {
            for (int c = 0; c < img.cols; ++c) {
                const uchar* px = row + 3 * c;
                const int bin = static_cast<int>(px[0] * kWeightB + px[1] * kWeightG + px[2] * kWeightR);
                // The weights add up to 1, so white lands at the top of the range; the cap keeps
                // floating-point rounding from ever indexing past the last bin.
                ++histogram[std::min(bin, kHistogramBins - 1)];
            }
        }
    }
    const int t = iterative_threshold(histogram, 0, kHistogramBins);
    // Besides an all-black image, one of uniform value 1 ends at 0, since (1 + 0) / 2 truncates to
    // 0.
    return t <= 0 ? kFallbackThreshold : t;
}

void piecewise_linear_stretch(const cv::Mat& src, cv::Mat& dst, double x1, double y1, double x2, double y2) {
    if (src.depth() != CV_8U) return;
    // The strict inequalities keep the three divisors below (x1, x2 - x1 and 255 - x2) above zero.
    // Written as a negation, the test also rejects NaN.
    if (!(x1 > 0 && x1 < x2 && x2 < 255)) return;
    // 256 entries instead of three divisions per pixel; same values.
    uchar table[kHistogramBins];
    for (int v = 0; v < kHistogramBins; ++v) {
        double out;
        if (v < x1) {
            out = y1 / x1 * v;
        } else if (v < x2) {
            out = (y2 - y1) / (x2 - x1) * (v - x1) + y1;
        } else {
            out = (255 - y2) / (255 - x2) * (v - x2) + y2;
        }
        // saturate_cast rounds to nearest, so the fraction is cut off first. With (50, 20) and
        // (200, 230), v = 230 gives about 243.6 and is stored as 243, not 244.
        table[v] = cv::saturate_cast<uchar>(std::trunc(out));
    }
    // create keeps a buffer that already fits, so src and dst may be the same image: each value is
    // read before its place is overwritten.
    dst.create(src.size(), src.type());
    const int rowValues = src.cols * src.channels();
    for (int r = 0; r < src.rows; ++r) {
        const uchar* in = src.ptr<uchar>(r);
        uchar* out = dst.ptr<uchar>(r);
        for (int c = 0; c < rowValues; ++c) out[c] = table[in[c]];
    }
}

void clamp_rect(cv::Rect& rect, int width, int height) {
    if (width <= 0 || height <= 0) {
        // No pixel to keep: the clamped rectangle would start at -1.
        rect = cv::Rect(0, 0, 0, 0);
        return;
    }
    // std::clamp needs its lower bound not above its upper one, which the early return ensures.
    // Moving x does not shorten the width: x = -10 with width 30 becomes x = 0, still 30 wide,
    // where clip_to_image would leave 20.
    rect.x = std::clamp(rect.x, 0, width - 1);
    rect.y = std::clamp(rect.y, 0, height - 1);
    if (rect.width < 0) rect.width = 1;
    if (rect.height < 0) rect.height = 1;
    // 64-bit sums: x + width may exceed an int for a far-off rectangle.
    if (static_cast<int64_t>(rect.x) + rect.width > width) rect.width = width - rect.x;
    if (static_cast<int64_t>(rect.y) + rect.height > height) rect.height = height - rect.y;
}

// The caller's rectangle is changed as well; the return value is a copy of it.
cv::Rect clamp_rect_to_mat(const cv::Mat& img, cv::Rect& rect) {
    clamp_rect(rect, img.cols, img.rows);
    return rect;
}

int count_nonzero_in_rect(const cv::Mat& img, const cv::Rect& rect) {
    if (img.empty() || !is_gray8(img)) return 0;
    const cv::Rect inside = clip_to_image(img, rect);
    if (inside.empty()) return 0;
    // img(inside) is a view onto the same pixels, not a copy. OpenCV raises an error for a view
    // reaching outside the image, so the clipping has to come first.
    return cv::countNonZero(img(inside));
}

int count_white(const cv::Mat& img) {
    if (img.empty() || !is_gray8(img)) return 0;
    return static_cast<int>(count_equal_255(img));
}

int64_t sum_gray(const cv::Mat& img) {
    if (img.empty() || !is_gray8(img)) return 0;
    int64_t sum = 0;
    // Each row is addressed through ptr because the rows of a region are not contiguous in memory.
    for (int r = 0; r < img.rows; ++r) {
        const uchar* row = img.ptr<uchar>(r);
        for (int c = 0; c < img.cols; ++c) sum += row[c];
    }
    return sum;
}

int mean_gray(const cv::Mat& img) {
    if (img.empty()) return 0;
    // The empty check above keeps the divisor from being 0; an unsupported type sums to 0 and so
    // gives mean 0.
    return static_cast<int>(sum_gray(img) / (static_cast<int64_t>(img.rows) * img.cols));
}

std::vector<cv::Rect> connected_rects(const cv::Mat& mask) {
    std::vector<cv::Rect> rects;
    if (mask.empty() || !is_gray8(mask)) return rects;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    // Label 0 is the background and is included in count, so a mask without foreground yields no
    // rectangles.
    for (int label = 1; label < count; ++label) {
        rects.emplace_back(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
    }
    return rects;
}

double rect_iou(const cv::Rect& a, const cv::Rect& b) {
    const int64_t ax = a.x, ay = a.y, aw = a.width, ah = a.height;
    const int64_t bx = b.x, by = b.y, bw = b.width, bh = b.height;
    // Overlap is the two lengths together minus the span they cover. Two 10 x 10 squares 6 columns
    // apart overlap by 20 - 16 = 4 columns; that is 40 shared pixels out of 160, a result of 0.25.
    const int64_t overlapW = (aw + bw) - (std::max(ax + aw, bx + bw) - std::min(ax, bx));
    const int64_t overlapH = (ah + bh) - (std::max(ay + ah, by + bh) - std::min(ay, by));
    if (overlapW <= 0 || overlapH <= 0) return 0.0;
    const double inter = static_cast<double>(overlapW * overlapH);
    const double unionArea = static_cast<double>(aw * ah + bw * bh) - inter;
    return unionArea <= 0 ? 0.0 : inter / unionArea;
}

cv::Point2f rotate_point(const cv::Point2f& p, int width, int height, double angle) {
    constexpr double kDegToRad = CV_PI / 180.0;
    float cx = static_cast<float>(width / 2.0);
    float cy = static_cast<float>(height / 2.0);
    const double dx = p.x - cx;
    const double dy = -(p.y - cy);  // y pointing up
    const double r = std::sqrt(dx * dx + dy * dy);
    const double t = std::atan2(dy, dx) / kDegToRad;
    // Subtracting the angle turns clockwise because y points up here. For (10, 20) in a 100 x 200
    // image turned by 90, the offset (-40, 80) becomes (80, 40), and from the new centre (100, 50)
    // the point lands at (180, 10).
    const double nx = std::round(r * std::cos((t - angle) * kDegToRad));
    const double ny = std::round(r * std::sin((t - angle) * kDegToRad));
    const double turn = std::fabs(angle);
    // A quarter turn swaps the image's sides and hence its centre. Any other angle keeps the
    // original centre, as if the frame did not grow.
    if (turn == 90 || turn == 270) {
        cx = static_cast<float>(height / 2.0);
        cy = static_cast<float>(width / 2.0);
    }
    return cv::Point2f(static_cast<float>(cx + nx), static_cast<float>(cy - ny));
}

namespace quarn {

cv::Size close_kernel_size(cv::Size requested) {
    auto side = [](int s) {
        s = std::max(s, 0);
        s -= s % 3;
        // The result is odd and at least 3, so the kernel has a middle pixel: 13 is cut to 12,
        // which is even, and becomes 15.
        return s % 2 == 0 ? s + 3 : s;
    };
    return cv::Size(side(requested.width), side(requested.height));
}

}  // namespace quarn

void morph_close(const cv::Mat& src, cv::Mat& dst, cv::Size kernel) {
    if (src.empty()) {
        dst.release();
        return;
    }
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, quarn::close_kernel_size(kernel));
    cv::morphologyEx(src, dst, cv::MORPH_CLOSE, element);
}

int gray_pixel_at(const cv::Mat& img, int x, int y) {
    // The bounds test also covers an empty image, which has no valid column or row. No pixel can
    // be -1, so the result is unambiguous.
    if (!is_gray8(img) || x < 0 || y < 0 || x >= img.cols || y >= img.rows) return -1;
    return img.at<uchar>(y, x);
}

void row_projection(const cv::Mat& mask, int x, int y, int w, int h, int minCount, std::vector<int>& out) {
    projection(mask, cv::Rect(x, y, w, h), true, minCount, out);
}

void column_projection(const cv::Mat& mask, int x, int y, int w, int h, int minCount, std::vector<int>& out) {
    projection(mask, cv::Rect(x, y, w, h), false, minCount, out);
}

void projection_segments(std::vector<int> projection, std::vector<cv::Point>& segments) {
    const int n = static_cast<int>(projection.size());
    // Start of the run being read, or -1 between runs. The values 0, 3, 5, 0, 2 give the segments
    // (1, 2) and (4, 4).
    int first = -1;
    for (int i = 0; i < n; ++i) {
        if (projection[static_cast<size_t>(i)] != 0) {
            if (first < 0) first = i;
        } else if (first >= 0) {
            segments.emplace_back(first, i - 1);
            first = -1;
        }
    }
    // A run that reaches the last entry meets no zero to end it, so it is closed here.
    if (first >= 0) segments.emplace_back(first, n - 1);
}
