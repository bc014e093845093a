// Where the marks are sought: strips from the template marks, the three-in-a-row test and the
// regions of the bottom marks.
#include <gtest/gtest.h>

#include "registration/olc_mark_search.h"

namespace {

// All marks share one size, so distances between corners equal distances between centres and the
// cases below can be worked out from x and y alone.
cv::Rect mark(int x, int y) { return cv::Rect(x, y, 40, 20); }

struct RowCase {
    const char* name;
    // Must already be ordered along the strip, by x or, when turned, by y: the test takes the
    // front and back as the row's two ends.
    std::vector<cv::Rect> sorted;
    bool turned;
    // Distance between the end marks as a share of the strip's extent. With the extent of 1000,
    // ends at 50 and 850 give 0.8, while ends at 50 and 450 give 0.4 and are refused.
    float templateSpread;
    bool passes;
    int middle;  // index of the middle mark when it passes
};

class ThreeInARow : public ::testing::TestWithParam<RowCase> {};

// Extent 1000 pixels along the strip.
TEST_P(ThreeInARow, PassesOnlyWithOneMiddleMarkOnTheLine) {
    const RowCase& c = GetParam();
    std::vector<cv::Rect> row;
    ASSERT_EQ(quarn::three_in_a_row(c.sorted, c.turned, 1000, c.templateSpread, row), c.passes);
    // A refused row is judged by the return value alone; what is left in row is not checked.
    if (!c.passes) return;
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], c.sorted.front());
    EXPECT_EQ(row[1], c.sorted[static_cast<size_t>(c.middle)]);
    EXPECT_EQ(row[2], c.sorted.back());
}

// The middle mark is measured against the line through the two ends. In Sloped that line has y =
// 100 + 25 * 250 / 800, about 107.8, at x 300, so a mark at 108 fits; in MiddleOffTheLine the mark
// is 30 pixels away and does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreeInARow,
    ::testing::Values(
        RowCase{"Level", {mark(50, 100), mark(300, 100), mark(850, 100)}, false, 0.8f, true, 1},
        RowCase{"Sloped", {mark(50, 100), mark(300, 108), mark(850, 125)}, false, 0.8f, true, 1},
        RowCase{"OneOfTwoMiddlesOnTheLine",
                {mark(50, 100), mark(200, 160), mark(300, 100), mark(850, 100)}, false, 0.8f, true, 2},
        RowCase{"TwoMiddlesOnTheLine",
                {mark(50, 100), mark(200, 100), mark(300, 100), mark(850, 100)}, false, 0.8f, false, 0},
        RowCase{"MiddleOffTheLine", {mark(50, 100), mark(300, 130), mark(850, 100)}, false, 0.8f, false, 0},
        RowCase{"SpreadTooSmall", {mark(50, 100), mark(300, 100), mark(450, 100)}, false, 0.8f, false, 0},
        RowCase{"TooFew", {mark(50, 100), mark(850, 100)}, false, 0.8f, false, 0},
        // Turned: the row runs down a left or right strip.
        RowCase{"TurnedVertical", {mark(100, 50), mark(100, 300), mark(100, 850)}, true, 0.8f, true, 1},
        RowCase{"TurnedSloped", {mark(100, 50), mark(110, 300), mark(130, 850)}, true, 0.8f, true, 1},
        // Ends side by side across the strip: no slope to follow, the test fails instead of
        // dividing by zero.
        RowCase{"TurnedZeroSlope", {mark(100, 50), mark(300, 50), mark(500, 50)}, true, 0.0f, false, 0}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// Page 0 marks at 200 dpi on A4 and the middle top mark of page 1.
const std::vector<cv::Rect> kSought = {cv::Rect(79, 63, 47, 24),   cv::Rect(551, 63, 47, 24),
                                       cv::Rect(1528, 63, 47, 24), cv::Rect(79, 2252, 47, 24),
                                       cv::Rect(1528, 2252, 47, 24), cv::Rect(1055, 63, 47, 24)};
const cv::Size kPage(1654, 2338);

TEST(StripGeometry, UprightScanSearchesTopAndBottomStrips) {
    const quarn::StripGeometry g = quarn::strip_geometry(kSought, kPage, 1654, 2338);
    ASSERT_TRUE(g.valid);
    EXPECT_FALSE(g.turned);
    EXPECT_FLOAT_EQ(g.scale, 1.0f);
    EXPECT_EQ(g.depth, 87 + 300);  // deepest mark edge plus the margin
    EXPECT_EQ(g.strips[0], cv::Rect(0, 0, 1654, 387));
    EXPECT_EQ(g.strips[1], cv::Rect(0, 2338 - 387, 1654, 387));
    EXPECT_EQ(g.markSize, cv::Size(47, 24));
    ASSERT_EQ(g.upper.size(), 4u);  // page 0's three and page 1's middle mark, by x
    // The marks are reordered by x: 1055 comes last in kSought but third here, after 79 and 551
    // and before 1528.
    EXPECT_EQ(g.upper[2].x, 1055);
    EXPECT_NEAR(g.templateSpread, (1528 - 79) / 1654.0f, 1e-6);
}

TEST(StripGeometry, LandscapeScanIsTurnedAndSearchesTheSideStrips) {
    const quarn::StripGeometry g = quarn::strip_geometry(kSought, kPage, 2338 / 2, 1654 / 2);
    ASSERT_TRUE(g.valid);
    EXPECT_TRUE(g.turned);
    EXPECT_FLOAT_EQ(g.scale, 0.5f);
    EXPECT_EQ(g.strips[0], cv::Rect(0, 0, g.depth, 827));
    EXPECT_EQ(g.strips[1], cv::Rect(1169 - g.depth, 0, g.depth, 827));
    // 23.5 becomes 23, so the halved size is cut down, not rounded up.
    EXPECT_EQ(g.markSize, cv::Size(12, 23));  // 47 x 24 halved and exchanged
}

TEST(StripGeometry, SquareScanCountsAsTurnedAndDeepStripsStopAtHalf) {
    const quarn::StripGeometry g = quarn::strip_geometry(kSought, kPage, 300, 300);
    ASSERT_TRUE(g.valid);
    EXPECT_TRUE(g.turned);
    // Half of 300, where the two strips meet without overlapping. The upright depth of 387 shrunk
    // by 300 / 1654 would be only about 70, so the margin does not shrink with the scan.
    EXPECT_EQ(g.depth, 150);
}

TEST(StripGeometry, InvalidWithoutUpperOrLowerMarksOrSize) {
    // These slices rely on the order of kSought: three top marks, then two bottom ones.
    const std::vector<cv::Rect> upperOnly(kSought.begin(), kSought.begin() + 3);
    EXPECT_FALSE(quarn::strip_geometry(upperOnly, kPage, 1654, 2338).valid);
    const std::vector<cv::Rect> lowerOnly(kSought.begin() + 3, kSought.begin() + 5);
    EXPECT_FALSE(quarn::strip_geometry(lowerOnly, kPage, 1654, 2338).valid);
    EXPECT_FALSE(quarn::strip_geometry({}, kPage, 1654, 2338).valid);
    EXPECT_FALSE(quarn::strip_geometry(kSought, cv::Size(0, 2338), 1654, 2338).valid);
}

TEST(BottomRegions, LieOppositeTheRowAndReachPastItsEnds) {
    const cv::Rect first(79, 63, 47, 24), last(1528, 63, 47, 24);
    const std::vector<cv::Rect> upright = quarn::bottom_regions(0, first, last, 387, 1654, 2338);
    ASSERT_EQ(upright.size(), 2u);
    // Each region runs from the scan's edge to 300 pixels past the inner side of its end mark,
    // here 426 wide on both sides.
    EXPECT_EQ(upright[0], cv::Rect(0, 2338 - 387, 79 + 47 + 300, 387));
    EXPECT_EQ(upright[1], cv::Rect(1528 - 300, 2338 - 387, 1654 - 1228, 387));
    // Strip 3 is the right side of a turned scan, so the regions move to the left edge and follow
    // the end marks in y.
    const std::vector<cv::Rect> right = quarn::bottom_regions(3, cv::Rect(2200, 79, 24, 47),
                                                              cv::Rect(2200, 1528, 24, 47), 387, 2338, 1654);
    EXPECT_EQ(right[0], cv::Rect(0, 0, 387, 79 + 47 + 300));
    EXPECT_EQ(right[1], cv::Rect(0, 1228, 387, 1654 - 1228));
    EXPECT_TRUE(quarn::bottom_regions(-1, first, last, 387, 1654, 2338).empty());
}

}  // namespace
