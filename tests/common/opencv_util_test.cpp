/*
 * Checks the gray-image helpers on small synthetic images whose thresholds, rectangles, counts and
 * projections can be worked out by hand. Small builders supply the pictures, and roi_of_larger
 * sets one inside a contrasting frame, so that a helper that assumes contiguous rows or reads past
 * the region gives another number. Tables of cases run through a loop that streams the case into
 * the failure message, so a mismatch names its case and the remaining cases still run. Empty
 * images, unsupported channel counts and rectangles off the image are checked next to the ordinary
 * input, since the helpers answer those with a neutral result. The tests share no state and can
 * run in any order.
 */
#include "common/opencv_util.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

cv::Mat filled(int rows, int cols, int value) { return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(value)); }

// Left half `left`, right half `right`.
cv::Mat two_halves(int rows, int cols, int left, int right) {
    // With an odd column count the right half gets the extra column: 5 columns split into 2 left
    // and 3 right.
    cv::Mat img = filled(rows, cols, left);
    img(cv::Rect(cols / 2, 0, cols - cols / 2, rows)).setTo(right);
    return img;
}

// A region in the middle of a larger image whose surroundings would change every result.
cv::Mat roi_of_larger(const cv::Mat& inner, int border, int surround) {
    cv::Mat big = filled(inner.rows + 2 * border, inner.cols + 2 * border, surround);
    // roi is a view into big, so its rows lie big.cols bytes apart rather than inner.cols. A
    // single-channel inner matches it in size and type, so copyTo writes into big's pixels instead
    // of allocating a new image.
    cv::Mat roi = big(cv::Rect(border, border, inner.cols, inner.rows));
    inner.copyTo(roi);
    // The returned header holds a reference to big's pixel buffer, which therefore outlives the
    // local variable.
    return roi;
}

// ---- thresholds

struct ThresholdCase {
    const char* name;
    cv::Mat img;
    int expected;
};

// For two levels the expected threshold lies midway between them: (40 + 200) / 2 = 120, and (0 +
// 255) / 2 = 127 with the half dropped. A single level counts against 0 in the same way: 90 gives
// 45, 11 gives 5 and 29 gives 14. Levels 0 and 1 are the exceptions, both expected at 125. A
// result of 0 is the answer for an empty image or an unsupported pixel type.
TEST(GrayThreshold, SyntheticImages) {
    const ThresholdCase cases[] = {
        {"empty", cv::Mat(), 0},
        {"all black", filled(8, 8, 0), 125},
        {"all ones", filled(8, 8, 1), 125},
        {"all white", filled(8, 8, 255), 127},
        {"uniform 90", filled(8, 8, 90), 45},
        {"halves 40 and 200", two_halves(8, 8, 40, 200), 120},
        {"halves black and white", two_halves(8, 8, 0, 255), 127},
        {"halves in a region of a larger image", roi_of_larger(two_halves(6, 10, 40, 200), 5, 255), 120},
        // Three channels are read B, G, R: pure blue 100 bins at 11, pure red 100 at 29.
        {"blue 100", cv::Mat(4, 4, CV_8UC3, cv::Scalar(100, 0, 0)), 5},
        {"red 100", cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 100)), 14},
        {"colour region of a larger image", roi_of_larger(cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 100)), 3,
                                                          255),
         14},
        // Channel counts the histogram does not read would run past the pixel data.
        {"two channels", cv::Mat(4, 4, CV_8UC2, cv::Scalar(90, 90)), 0},
        {"four channels", cv::Mat(4, 4, CV_8UC4, cv::Scalar(90, 90, 90, 90)), 0},
        {"16-bit", cv::Mat(4, 4, CV_16UC1, cv::Scalar(90)), 0},
    };
    for (const ThresholdCase& c : cases) EXPECT_EQ(get_gray_threshold(c.img), c.expected) << c.name;
}

TEST(IterativeThreshold, DegenerateRanges) {
    int hist[256] = {};
    EXPECT_EQ(iterative_threshold(hist, 0, 256), 0);  // no counts
    // The histogram is filled step by step and keeps its counts: bin 10 is still set when bin 250
    // is added, so the last call sees two equal peaks and returns (10 + 250) / 2 = 130.
    hist[10] = 5;
    EXPECT_EQ(iterative_threshold(hist, 20, 10), 0);  // empty range
    EXPECT_EQ(iterative_threshold(nullptr, 0, 256), 0);
    hist[250] = 5;
    EXPECT_EQ(iterative_threshold(hist, 0, 256), 130);
}

// ---- stretch

TEST(PiecewiseLinearStretch, MapsThroughBothBreakpoints) {
    cv::Mat src(1, 8, CV_8UC1);
    // The breakpoints (160, 120) and (220, 240) give three straight pieces. Below 160, 80 * 120 /
    // 160 = 60; between them, 120 + (190 - 160) * 120 / 60 = 180; above 220, 240 + (240 - 220) *
    // 15 / 35 = 248.57, expected as 248, so the fraction is dropped. Both breakpoints and both
    // ends of the range are among the inputs.
    const uchar in[] = {0, 80, 100, 160, 190, 220, 240, 255};
    const uchar want[] = {0, 60, 75, 120, 180, 240, 248, 255};
    for (int i = 0; i < 8; ++i) src.at<uchar>(0, i) = in[i];
    cv::Mat dst;  // not pre-sized: allocated
    piecewise_linear_stretch(src, dst, 160, 120, 220, 240);
    ASSERT_EQ(dst.size(), src.size());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst.at<uchar>(0, i), want[i]) << "value " << int(in[i]);
}

TEST(PiecewiseLinearStretch, RegionOfLargerImageAndBadBreakpoints) {
    cv::Mat roi = roi_of_larger(filled(3, 3, 80), 2, 200);
    cv::Mat dst;
    piecewise_linear_stretch(roi, dst, 160, 120, 220, 240);
    EXPECT_EQ(cv::countNonZero(dst != 60), 0);

    // The level 7 differs from 60, the value a successful stretch of this region gives, so a write
    // by one of the refused calls shows. Breakpoints that are refused must leave the destination
    // as it was.
    cv::Mat untouched = filled(3, 3, 7);
    piecewise_linear_stretch(roi, untouched, 0, 120, 220, 240);    // x1 = 0 divides by zero
    piecewise_linear_stretch(roi, untouched, 160, 120, 160, 240);  // x1 = x2
    piecewise_linear_stretch(roi, untouched, 160, 120, 255, 240);  // x2 = 255
    EXPECT_EQ(cv::countNonZero(untouched != 7), 0);
}

// ---- rectangles

struct ClampCase {
    cv::Rect in;
    int width, height;
    cv::Rect out;
};

// A start left of or above the frame moves to 0 without shortening the size: height 10 from y = -5
// stays 10. A start past the right edge moves to the last column, 99, where a width of 1 remains.
// A negative width becomes 1, whereas a zero width stays 0.
TEST(ClampRect, Table) {
    const ClampCase cases[] = {
        {{-5, -5, -3, 10}, 100, 50, {0, 0, 1, 10}},
        {{120, 10, 30, 60}, 100, 50, {99, 10, 1, 40}},
        {{10, 10, 0, 5}, 100, 50, {10, 10, 0, 5}},      // zero width stays
        {{10, 10, 20, 20}, 100, 50, {10, 10, 20, 20}},  // inside: unchanged
        {{90, 45, 30, 30}, 100, 50, {90, 45, 10, 5}},   // partly outside
        {{10, 10, 20, 20}, 0, 50, {0, 0, 0, 0}},        // zero-width frame
        {{10, 10, 20, 20}, 100, 0, {0, 0, 0, 0}},
        {{10, 10, 20, 20}, -4, -4, {0, 0, 0, 0}},
        {{50, 20, INT_MAX, INT_MAX}, 100, 50, {50, 20, 50, 30}},  // x + width past an int
    };
    for (const ClampCase& c : cases) {
        // clamp_rect changes its argument in place; working on a copy keeps c.in intact for the
        // failure message.
        cv::Rect r = c.in;
        clamp_rect(r, c.width, c.height);
        EXPECT_EQ(r, c.out) << c.in << " in " << c.width << " x " << c.height;
    }
}

TEST(ClampRect, ToMatUsesColumnsAndRows) {
    // Width and height differ so that swapping columns and rows would show: against a frame 50
    // wide and 100 high the same rectangle would start at x = 49. The helper both returns the
    // clamped rectangle and writes it back to its argument, hence the two checks.
    cv::Mat img = filled(50, 100, 0);
    cv::Rect r(120, 10, 30, 60);
    EXPECT_EQ(clamp_rect_to_mat(img, r), cv::Rect(99, 10, 1, 40));
    EXPECT_EQ(r, cv::Rect(99, 10, 1, 40));
    cv::Rect e(3, 3, 5, 5);
    EXPECT_EQ(clamp_rect_to_mat(cv::Mat(), e), cv::Rect(0, 0, 0, 0));
}

// ---- pixel counts

TEST(CountNonzeroInRect, ClipsToTheImage) {
    cv::Mat img = two_halves(10, 10, 0, 255);  // columns 5..9 white
    struct {
        cv::Rect rect;
        int expected;
    } cases[] = {
        {{0, 0, 10, 10}, 50},
        {{4, 0, 3, 2}, 4},        // columns 5, 6 of rows 0, 1
        {{8, 8, 10, 10}, 4},      // partly outside
        {{-5, -5, 8, 8}, 0},      // partly outside, over the black half
        {{20, 20, 5, 5}, 0},      // wholly outside
        {{-30, 0, 10, 10}, 0},    // wholly left
        {{5, 5, 0, 3}, 0},        // empty
        {{5, 5, -3, -3}, 0},      // negative size
        {{1, 0, INT_MAX, 1}, 5},  // right edge past an int
    };
    // Only the overlap of rectangle and image counts. From x = 1 with width INT_MAX the overlap in
    // row 0 is columns 1 to 9, of which 5 are white; computing x + width in an int would overflow.
    for (const auto& c : cases) EXPECT_EQ(count_nonzero_in_rect(img, c.rect), c.expected) << c.rect;
    EXPECT_EQ(count_nonzero_in_rect(cv::Mat(), cv::Rect(0, 0, 3, 3)), 0);
    EXPECT_EQ(count_nonzero_in_rect(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 1, 1)), cv::Rect(0, 0, 4, 4)), 0);
}

TEST(CountNonzeroInRect, RegionOfLargerImage) {
    // The region is black in a white frame, so each count above 0 comes from outside it. The
    // second rectangle covers the whole 10 x 10 frame image, where a reader that did not clip
    // would find 100 - 16 = 84 white pixels.
    cv::Mat roi = roi_of_larger(filled(4, 4, 0), 3, 255);
    EXPECT_EQ(count_nonzero_in_rect(roi, cv::Rect(0, 0, 4, 4)), 0);
    EXPECT_EQ(count_nonzero_in_rect(roi, cv::Rect(-3, -3, 10, 10)), 0);  // clipped to the region
}

TEST(PixelCounts, WhiteSumAndMean) {
    cv::Mat halves = two_halves(4, 6, 100, 255);
    EXPECT_EQ(count_white(halves), 12);
    EXPECT_EQ(sum_gray(halves), 12 * 100 + 12 * 255);
    // The total is 1200 + 3060 = 4260, and 4260 / 24 = 177.5 is expected as 177 because the
    // division is between integers.
    EXPECT_EQ(mean_gray(halves), (12 * 100 + 12 * 255) / 24);

    cv::Mat roi = roi_of_larger(halves, 2, 255);
    EXPECT_EQ(count_white(roi), 12);
    EXPECT_EQ(sum_gray(roi), 12 * 100 + 12 * 255);

    // Only exactly 255 counts as white; 254 does not.
    EXPECT_EQ(count_white(filled(3, 3, 254)), 0);
    EXPECT_EQ(count_white(cv::Mat(3, 3, CV_8UC3, cv::Scalar(255, 255, 255))), 0);
    EXPECT_EQ(sum_gray(cv::Mat()), 0);
    EXPECT_EQ(mean_gray(cv::Mat()), 0);
    EXPECT_EQ(mean_gray(filled(3, 3, 0)), 0);
}

TEST(PixelCounts, SumOfWhiteA4PageDoesNotOverflow) {
    cv::Mat page = filled(3508, 2480, 255);  // A4 at 300 dpi
    // The sum is 2,218,459,200, just above the largest 32-bit int, 2,147,483,647. The int64_t
    // operand comes first so that the expected product is computed in 64 bits as well.
    EXPECT_EQ(sum_gray(page), int64_t{3508} * 2480 * 255);
    EXPECT_EQ(mean_gray(page), 255);
}

// ---- components

cv::Mat mask_with(int rows, int cols, std::initializer_list<cv::Rect> white) {
    cv::Mat m = filled(rows, cols, 0);
    // Each rectangle must lie wholly inside the mask, because taking a cv::Mat region outside the
    // image raises an error.
    for (const cv::Rect& r : white) m(r).setTo(255);
    return m;
}

TEST(ConnectedRects, EightConnectivityAndLabelOrder) {
    // Two squares meeting only at a corner are one component.
    EXPECT_EQ(connected_rects(mask_with(10, 10, {{1, 1, 2, 2}, {3, 3, 2, 2}})),
              std::vector<cv::Rect>({{1, 1, 4, 4}}));
    // Apart: one box each, in the order the scan meets them.
    EXPECT_EQ(connected_rects(mask_with(10, 10, {{6, 1, 3, 2}, {0, 6, 2, 3}})),
              std::vector<cv::Rect>({{6, 1, 3, 2}, {0, 6, 2, 3}}));
    EXPECT_TRUE(connected_rects(filled(5, 5, 0)).empty());
    // The image has 5 rows and 7 columns, while the box lists width before height, so a swap of
    // the two would show.
    EXPECT_EQ(connected_rects(filled(5, 7, 255)), std::vector<cv::Rect>({{0, 0, 7, 5}}));
    EXPECT_EQ(connected_rects(two_halves(4, 10, 0, 255)), std::vector<cv::Rect>({{5, 0, 5, 4}}));
    EXPECT_TRUE(connected_rects(cv::Mat()).empty());
    EXPECT_TRUE(connected_rects(cv::Mat(5, 5, CV_8UC3, cv::Scalar(255, 255, 255))).empty());
}

TEST(ConnectedRects, RegionOfLargerImageGivesRegionCoordinates) {
    // The white block is at (2, 2) in the region but at (6, 6) in the larger image; the box must
    // use the former, and the white frame must not join in.
    cv::Mat roi = roi_of_larger(mask_with(6, 6, {{2, 2, 2, 2}}), 4, 255);
    EXPECT_EQ(connected_rects(roi), std::vector<cv::Rect>({{2, 2, 2, 2}}));
}

// ---- IoU and rotation

TEST(RectIou, Table) {
    struct {
        cv::Rect a, b;
        double expected;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 0.0},  // touching along an edge
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0},
        {{0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150.0},
        {{0, 0, 10, 10}, {2, 2, 5, 5}, 25.0 / 100.0},
        {{0, 0, 10, 10}, {30, 30, 5, 5}, 0.0},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0.0},
    };
    // The half-overlapping pair shares 5 * 10 = 50 pixels out of 100 + 100 - 50 = 150. Two empty
    // rectangles have a union of 0 and must give 0 instead of dividing by it.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(rect_iou(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(RotatePoint, QuarterTurns) {
    struct {
        double angle;
        cv::Point2f expected;
    } cases[] = {{90, {25, 60}}, {180, {40, 25}}, {270, {25, 40}}};
    // The point is 10 right of the centre (50, 25). A quarter turn makes the image 50 x 100 with
    // its centre at (25, 50), and the offset becomes 10 down, which gives (25, 60); at 270 degrees
    // it becomes 10 up, which gives (25, 40).
    for (const auto& c : cases) {
        cv::Point2f p = rotate_point(cv::Point2f(60, 25), 100, 50, c.angle);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.angle;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.angle;
    }
    // Angle 0: offsets from the centre (50, 25) rounded to whole pixels, halves away from zero.
    cv::Point2f p = rotate_point(cv::Point2f(60.4f, 12.6f), 100, 50, 0);
    EXPECT_FLOAT_EQ(p.x, 60);
    EXPECT_FLOAT_EQ(p.y, 13);
}

// ---- closing

TEST(MorphClose, KernelSides) {
    struct {
        cv::Size requested, used;
    } cases[] = {
        {{1, 1}, {3, 3}}, {{6, 7}, {9, 9}}, {{12, 4}, {15, 3}}, {{0, 5}, {3, 3}}, {{-4, 18}, {3, 21}},
    };
    // Width and height are adjusted separately and come out odd, so the kernel has a centre pixel:
    // 6 and 7 give 9, 12 gives 15, while 4, 5, zero and negative sides give 3.
    for (const auto& c : cases) EXPECT_EQ(quarn::close_kernel_size(c.requested), c.used) << c.requested;
}

TEST(MorphClose, FillsGapsNarrowerThanTheKernel) {
    // White bars with a black gap of 1 column and one of 4 columns.
    cv::Mat src = mask_with(9, 30, {{0, 0, 10, 9}, {11, 0, 8, 9}, {23, 0, 7, 9}});
    cv::Mat dst;
    // A kernel 3 wide bridges the gap at column 10 but not the one over columns 19 to 22, which
    // takes the 9-wide kernel below.
    morph_close(src, dst, cv::Size(1, 1));  // 3 x 3
    EXPECT_EQ(dst.at<uchar>(4, 10), 255);
    EXPECT_EQ(dst.at<uchar>(4, 20), 0);
    morph_close(src, dst, cv::Size(6, 1));  // 9 x 3
    EXPECT_EQ(dst.at<uchar>(4, 20), 255);
    // dst still holds the previous result here, so the check proves that an empty source clears
    // it.
    morph_close(cv::Mat(), dst, cv::Size(3, 3));
    EXPECT_TRUE(dst.empty());
}

// ---- pixel access and projections

TEST(GrayPixelAt, InsideOnlyAndSingleChannelOnly) {
    cv::Mat img = two_halves(4, 4, 10, 200);
    EXPECT_EQ(gray_pixel_at(img, 0, 0), 10);
    EXPECT_EQ(gray_pixel_at(img, 3, 3), 200);
    // -1 lies outside the pixel range 0 to 255, so callers can tell a refused position from a
    // black pixel.
    EXPECT_EQ(gray_pixel_at(img, 4, 0), -1);
    EXPECT_EQ(gray_pixel_at(img, 0, -1), -1);
    EXPECT_EQ(gray_pixel_at(cv::Mat(), 0, 0), -1);
    EXPECT_EQ(gray_pixel_at(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), 1, 1), -1);
}

TEST(Projections, MinimumCount) {
    // Row 0 has two white pixels, row 1 three.
    cv::Mat m = mask_with(2, 6, {{0, 0, 2, 1}, {0, 1, 3, 1}});
    // The old content 99 must be replaced, not appended to. Counts below the minimum become 0:
    // with a minimum of 3 the row with two white pixels drops out, and with 2 the third column,
    // white in one row only, does.
    std::vector<int> out = {99};
    row_projection(m, 0, 0, 6, 2, 3, out);
    EXPECT_EQ(out, std::vector<int>({0, 3}));
    column_projection(m, 0, 0, 6, 2, 2, out);
    EXPECT_EQ(out, std::vector<int>({2, 2, 0, 0, 0, 0}));
}

TEST(Projections, RectangleOutsideCountsNoWhite) {
    cv::Mat m = filled(4, 4, 255);
    std::vector<int> out;
    // The output has one entry per row or column of the requested rectangle, not of its overlap
    // with the image, so index i still means y + i or x + i.
    row_projection(m, 2, 2, 4, 4, 0, out);  // partly outside: rows 2, 3 inside, 2 columns each
    EXPECT_EQ(out, std::vector<int>({2, 2, 0, 0}));
    column_projection(m, -2, 0, 4, 4, 0, out);
    EXPECT_EQ(out, std::vector<int>({0, 0, 4, 4}));
    row_projection(m, 10, 10, 3, 2, 0, out);  // wholly outside
    EXPECT_EQ(out, std::vector<int>({0, 0}));
    row_projection(m, 0, 0, 4, 0, 0, out);  // empty rectangle
    EXPECT_TRUE(out.empty());

    out = {7};
    row_projection(cv::Mat(), 0, 0, 4, 4, 0, out);  // empty image: left as it was
    EXPECT_EQ(out, std::vector<int>({7}));
}

TEST(Projections, RegionOfLargerImage) {
    cv::Mat roi = roi_of_larger(mask_with(3, 3, {{0, 0, 3, 1}}), 2, 255);
    std::vector<int> out;
    // The rectangle reaches one column past the region on both sides. Counting the white frame as
    // well would give 5 for row 0 instead of 3.
    row_projection(roi, -1, 0, 5, 3, 0, out);
    EXPECT_EQ(out, std::vector<int>({3, 0, 0}));
}

TEST(ProjectionSegments, Runs) {
    std::vector<cv::Point> seg;
    // Each run of non-zero values becomes a point holding its first and last index, both
    // inclusive. The 5 at the end checks that a run still open when the data ends is closed at
    // index 5.
    projection_segments({0, 3, 4, 0, 0, 5}, seg);
    EXPECT_EQ(seg, std::vector<cv::Point>({{1, 2}, {5, 5}}));
    projection_segments({7, 7}, seg);  // appended, not cleared
    EXPECT_EQ(seg, std::vector<cv::Point>({{1, 2}, {5, 5}, {0, 1}}));
    projection_segments({}, seg);
    projection_segments({0, 0}, seg);
    EXPECT_EQ(seg.size(), 3u);
}

}  // namespace
