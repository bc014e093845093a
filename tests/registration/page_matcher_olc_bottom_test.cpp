// One mark per region: candidate choice, alignment and re-pairing of two marks, the darkest-window
// search and its neighbour test, and regions that reach past the scan.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "registration/page_matcher.h"

namespace {

const cv::Size kMark(47, 24);

cv::Mat white(int cols, int rows) { return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(245)); }

void ink(cv::Mat& img, const cv::Rect& r, int grey = 0) { cv::rectangle(img, r, cv::Scalar(grey), cv::FILLED); }

// ---- slide_window_max ----

TEST(SlideWindowMax, FindsTheFirstDarkestEvenWindow) {
    cv::Mat inverted(60, 100, CV_8UC1, cv::Scalar(0));
    inverted(cv::Rect(31, 17, 20, 10)).setTo(255);
    std::vector<cv::Rect> best;
    ASSERT_EQ(slide_window_max(inverted, 20, 10, best), 0);
    ASSERT_EQ(best.size(), 1u);
    // (30, 16), (32, 16), (30, 18) and (32, 18) cover the block alike; row 16 runs left to right.
    EXPECT_EQ(best[0], cv::Rect(30, 16, 20, 10));
}

TEST(SlideWindowMax, RightToLeftRowKeepsItsFirstVisitedTie) {
    cv::Mat inverted(60, 100, CV_8UC1, cv::Scalar(0));
    inverted(cv::Rect(31, 3, 20, 10)).setTo(255);  // ties at y 2 and 4; row 2 runs right to left
    std::vector<cv::Rect> best;
    ASSERT_EQ(slide_window_max(inverted, 20, 10, best), 0);
    EXPECT_EQ(best[0], cv::Rect(32, 2, 20, 10));
}

struct NoWindowCase {
    const char* name;
    cv::Mat inverted;
    int w, h;
};

class NoWindow : public ::testing::TestWithParam<NoWindowCase> {};

TEST_P(NoWindow, AppendsNothing) {
    const NoWindowCase& c = GetParam();
    std::vector<cv::Rect> best;
    EXPECT_EQ(slide_window_max(c.inverted, c.w, c.h, best), -1);
    EXPECT_TRUE(best.empty());
}

cv::Mat uniform(int cols, int rows, int value) { return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(value)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NoWindow,
    ::testing::Values(NoWindowCase{"Blank", uniform(100, 60, 0), 20, 10},
                      // A mean inverted value of 60 is below the 62.5 a mark needs.
                      NoWindowCase{"Faint", uniform(100, 60, 60), 20, 10},
                      // Smaller than the window by an even number of pixels: no position at all.
                      NoWindowCase{"NarrowerThanTheWindow", uniform(10, 60, 255), 20, 10},
                      NoWindowCase{"LowerThanTheWindow", uniform(100, 6, 255), 20, 10},
                      NoWindowCase{"ZeroWindow", uniform(100, 60, 255), 0, 10},
                      NoWindowCase{"EmptyRegion", cv::Mat(), 20, 10}),
    [](const ::testing::TestParamInfo<NoWindowCase>& info) { return std::string(info.param.name); });

// One pixel narrower than the window: padded with white, the window is cut back to the region.
TEST(SlideWindowMax, RegionOneNarrowerGetsAClampedWindow) {
    std::vector<cv::Rect> best;
    ASSERT_EQ(slide_window_max(uniform(19, 31, 255), 20, 10, best), 0);
    EXPECT_EQ(best[0], cv::Rect(0, 0, 19, 10));
}

// ---- check_mark_neighbours ----

struct NeighbourCase {
    const char* name;
    std::vector<cv::Rect> dark;
    cv::Rect window;
    bool alone;
};

class Neighbours : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(Neighbours, JudgeWhetherTheWindowStandsAlone) {
    const NeighbourCase& c = GetParam();
    cv::Mat bin(200, 300, CV_8UC1, cv::Scalar(0));
    for (const cv::Rect& r : c.dark) bin(r).setTo(255);
    EXPECT_EQ(check_mark_neighbours(c.window, bin), c.alone);
}

const cv::Rect kWindow(100, 80, 40, 20);

INSTANTIATE_TEST_SUITE_P(
    Cases, Neighbours,
    ::testing::Values(NeighbourCase{"Lone", {kWindow}, kWindow, true},
                      NeighbourCase{"InsideADarkArea", {cv::Rect(20, 20, 260, 160)}, kWindow, false},
                      // A band as high as the window, reaching 25 pixels out on both sides: two
                      // neighbours more than 40 % dark.
                      NeighbourCase{"InADarkBand", {cv::Rect(75, 80, 90, 20)}, kWindow, false},
                      NeighbourCase{"OneDarkNeighbour", {cv::Rect(75, 80, 65, 20)}, kWindow, true},
                      // At the region's corner the neighbours outside it are skipped.
                      NeighbourCase{"AtTheCorner", {cv::Rect(0, 0, 40, 20)}, cv::Rect(0, 0, 40, 20), true},
                      NeighbourCase{"AtTheFarCorner", {cv::Rect(260, 180, 40, 20)}, cv::Rect(260, 180, 40, 20),
                                    true}),
    [](const ::testing::TestParamInfo<NeighbourCase>& info) { return std::string(info.param.name); });

// ---- find_lcpt_in_rois ----

TEST(FindMarksInRegions, ChoosesTheCandidateOfTheMarksAspect) {
    cv::Mat scan = white(600, 400);
    ink(scan, cv::Rect(60, 100, 38, 28));   // squarer, found first
    ink(scan, cv::Rect(150, 102, 47, 24));  // the mark
    std::vector<cv::Rect> found;
    ASSERT_EQ(find_lcpt_in_rois(scan, found, {cv::Rect(0, 0, 300, 400)}, kMark, false, 200), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], cv::Rect(150, 102, 47, 24));
}

TEST(FindMarksInRegions, TwoMarksSortedAlongTheStrip) {
    cv::Mat scan = white(600, 400);
    ink(scan, cv::Rect(450, 300, 47, 24));
    ink(scan, cv::Rect(60, 305, 47, 24));
    std::vector<cv::Rect> found;
    find_lcpt_in_rois(scan, found, {cv::Rect(300, 0, 300, 400), cv::Rect(0, 0, 300, 400)}, kMark, false, 200);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].x, 60);
    EXPECT_EQ(found[1].x, 450);
}

// The first region's first candidate lies 100 pixels off the row (more than three mark heights):
// the pair is made again from the first remembered candidates less than two heights apart.
TEST(FindMarksInRegions, MisalignedPairIsMadeAgain) {
    cv::Mat scan = white(600, 400);
    ink(scan, cv::Rect(60, 100, 47, 24));
    ink(scan, cv::Rect(60, 200, 47, 24));
    ink(scan, cv::Rect(450, 205, 47, 24));
    std::vector<cv::Rect> found;
    find_lcpt_in_rois(scan, found, {cv::Rect(0, 0, 300, 400), cv::Rect(300, 0, 300, 400)}, kMark, false, 200);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], cv::Rect(60, 200, 47, 24));
    EXPECT_EQ(found[1], cv::Rect(450, 205, 47, 24));

    // Without an aligned pair among the candidates nothing is reported.
    cv::Mat apart = white(600, 400);
    ink(apart, cv::Rect(60, 100, 47, 24));
    ink(apart, cv::Rect(450, 205, 47, 24));
    find_lcpt_in_rois(apart, found, {cv::Rect(0, 0, 300, 400), cv::Rect(300, 0, 300, 400)}, kMark, false, 200);
    EXPECT_TRUE(found.empty());
}

// Turned, the row runs down the strip: alignment is measured across it, along x.
TEST(FindMarksInRegions, TurnedAlignmentIsAcrossTheSideStrip) {
    cv::Mat scan = white(400, 600);
    const cv::Size turnedMark(24, 47);
    ink(scan, cv::Rect(100, 60, 24, 47));
    ink(scan, cv::Rect(260, 450, 24, 47));  // 160 pixels across: more than three times 47
    std::vector<cv::Rect> found;
    find_lcpt_in_rois(scan, found, {cv::Rect(0, 0, 400, 300), cv::Rect(0, 300, 400, 300)}, turnedMark, true, 200);
    EXPECT_TRUE(found.empty());
    ink(scan, cv::Rect(260, 450, 24, 47), 245);
    ink(scan, cv::Rect(110, 450, 24, 47));
    find_lcpt_in_rois(scan, found, {cv::Rect(0, 0, 400, 300), cv::Rect(0, 300, 400, 300)}, turnedMark, true, 200);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].y, 60);
}

// A mark too wide to pass as a component is still found by the darkest window.
TEST(FindMarksInRegions, DarkestWindowStandsInForAnOversizedMark) {
    cv::Mat scan = white(300, 200);
    ink(scan, cv::Rect(100, 80, 60, 24));
    std::vector<cv::Rect> found;
    ASSERT_EQ(find_lcpt_in_rois(scan, found, {cv::Rect(0, 0, 300, 200)}, kMark, false, 200), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size(), kMark);
    EXPECT_GE(found[0].x, 99);
    EXPECT_LE(found[0].x + found[0].width, 161);
    EXPECT_NEAR(found[0].y, 80, 1);
}

// The darkest window of a region lies in a large dark area: the whole search reports nothing,
// also the mark an earlier region found.
TEST(FindMarksInRegions, WindowInsideADarkAreaEndsTheSearch) {
    cv::Mat scan = white(600, 400);
    ink(scan, cv::Rect(60, 100, 47, 24));
    ink(scan, cv::Rect(350, 50, 200, 200));
    std::vector<cv::Rect> found;
    EXPECT_EQ(find_lcpt_in_rois(scan, found, {cv::Rect(0, 0, 300, 400), cv::Rect(300, 0, 300, 400)}, kMark,
                                false, 200),
              -1);
    EXPECT_TRUE(found.empty());
}

// Regions reaching past the scan are searched where they overlap it; wholly outside, they yield
// nothing. Never an exception.
TEST(FindMarksInRegions, RegionsPastTheScan) {
    cv::Mat scan = white(300, 200);
    ink(scan, cv::Rect(240, 150, 47, 24));
    std::vector<cv::Rect> found;
    ASSERT_NO_THROW(find_lcpt_in_rois(scan, found, {cv::Rect(150, 100, 400, 400)}, kMark, false, 200));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], cv::Rect(240, 150, 47, 24));

    for (const cv::Rect& outside : {cv::Rect(-500, -500, 100, 100), cv::Rect(400, 0, 100, 200), cv::Rect(0, 0, 0, 0),
                                    cv::Rect(10, 10, -50, 40)}) {
        ASSERT_NO_THROW(find_lcpt_in_rois(scan, found, {outside}, kMark, false, 200));
        EXPECT_TRUE(found.empty());
    }
}

// A region smaller than the mark has no window to slide; it yields nothing.
TEST(FindMarksInRegions, RegionSmallerThanTheMark) {
    cv::Mat scan(200, 300, CV_8UC1, cv::Scalar(0));
    std::vector<cv::Rect> found;
    EXPECT_EQ(find_lcpt_in_rois(scan, found, {cv::Rect(10, 10, 20, 10)}, kMark, false, 200), 0);
    EXPECT_TRUE(found.empty());
}

TEST(FindMarksInRegions, NothingInABlankRegionOrAnUnreadableScan) {
    std::vector<cv::Rect> found;
    EXPECT_EQ(find_lcpt_in_rois(white(300, 200), found, {cv::Rect(0, 0, 300, 200)}, kMark, false, 200), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(find_lcpt_in_rois(cv::Mat(), found, {cv::Rect(0, 0, 300, 200)}, kMark, false, 200), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(find_lcpt_in_rois(white(300, 200), found, {cv::Rect(0, 0, 300, 200)}, cv::Size(0, 0), false, 200), 0);
    EXPECT_TRUE(found.empty());
}

}  // namespace
