// Anchor-based identification: size and shape tests of an attempt, the empty and unusable
// inputs, and the acceptance of an estimate.
#include <cmath>

#include <gtest/gtest.h>

#include "registration/page_matcher.h"

namespace {

// Leaves the page's anchor lists as default construction made them; the tests below set only its
// size.
preinfo::PaperTemplateInfo plain_page(int width, int height) {
    preinfo::PaperTemplateInfo page;
    page.width = width;
    page.height = height;
    return page;
}

// Status 3 is a marker: it must survive both early returns. The second scan has pixels, so its
// code 2 comes from the matcher having no pages.
TEST(IdentifyFrames, EmptyScanAndNoPages) {
    CPageMatcher matcher;
    analysis::MatchResult out;
    out.status = 3;
    EXPECT_EQ(matcher.thread_identify(cv::Mat(), out, false), 1);
    EXPECT_EQ(out.status, 3);
    EXPECT_EQ(matcher.thread_identify(cv::Mat(400, 300, CV_8UC1, cv::Scalar(255)), out, false), 2);
    EXPECT_EQ(out.status, 3);
}

// cv::Mat takes rows first, so this scan is 199 wide and 280 high. Its ratio, 280/199 = 1.407, is
// close to the page's 1.4, which leaves width as the cause of code 3. Codes 2 and 8 also give 3
// although a portrait scan cannot fit them, so the size test has to run before the orientation
// test.
TEST(IdentifyFrames, ScanTooNarrow) {
    CPageMatcher matcher;
    matcher.vecTpPages = {plain_page(1000, 1400)};
    const cv::Mat scan(280, 199, CV_8UC1, cv::Scalar(255));
    for (int code : {1, 2, 4, 8}) {
        analysis::MatchResult out;
        EXPECT_EQ(matcher.identifi_with_angle(scan, 0, code, out, false), 3);
    }
    analysis::MatchResult out;
    EXPECT_EQ(matcher.thread_identify(scan, out, false), 6);
    EXPECT_EQ(out.status, analysis::kStatusNotMatched);
}

// Scan sides are those of the image as passed in; codes 2 and 8 are quarter turns, so they swap
// the sides before comparison with the page.
struct AttemptCase {
    const char* name;
    int pageW, pageH;
    int scanCols, scanRows;
    int code;
    int expected;
};

class IdentifyAttempt : public ::testing::TestWithParam<AttemptCase> {};

// Size and shape tests before any anchor is searched; on a white scan an attempt that passes them
// finds no pairs (5).
TEST_P(IdentifyAttempt, SizeAndShapeTests) {
    const AttemptCase& c = GetParam();
    CPageMatcher matcher;
    matcher.vecTpPages = {plain_page(c.pageW, c.pageH)};
    const cv::Mat scan(c.scanRows, c.scanCols, CV_8UC1, cv::Scalar(255));
    analysis::MatchResult out;
    // Preset to true so that the check below proves the call clears it on failing paths too.
    out.mathed = true;
    EXPECT_EQ(matcher.identifi_with_angle(scan, 0, c.code, out, false), c.expected);
    EXPECT_FALSE(out.mathed);
}

// Worked cases: a 1000x1430 page against a 1430x1000 scan gives 1 upright, but a quarter turn
// makes the scan portrait and the attempt goes on to 5. At 1000x1100 the sides are close enough
// that upright and turned both pass. Ratios 1.4 and 1.0 differ too much and give 4, as does a page
// with a zero side. Names may hold only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifyAttempt,
    ::testing::Values(AttemptCase{"portrait_page_landscape_scan_upright", 1000, 1430, 1430, 1000, 1, 1},
                      AttemptCase{"portrait_page_landscape_scan_flipped", 1000, 1430, 1430, 1000, 4, 1},
                      AttemptCase{"portrait_page_landscape_scan_ccw", 1000, 1430, 1430, 1000, 2, 5},
                      AttemptCase{"portrait_page_landscape_scan_cw", 1000, 1430, 1430, 1000, 8, 5},
                      AttemptCase{"portrait_page_portrait_scan_ccw", 1000, 1430, 1000, 1430, 2, 1},
                      AttemptCase{"same_ratio_turned_scan_upright", 1000, 1400, 1400, 1000, 1, 1},
                      AttemptCase{"near_square_page_upright", 1000, 1100, 1100, 1000, 1, 5},
                      AttemptCase{"near_square_page_ccw", 1000, 1100, 1000, 1100, 2, 5},
                      AttemptCase{"aspect_ratios_differ", 1000, 1400, 1000, 1000, 1, 4},
                      AttemptCase{"page_without_width", 0, 1400, 1000, 1400, 1, 4},
                      AttemptCase{"page_without_size", 0, 0, 1000, 1400, 2, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Scan and page have the same shape, so code 1 here cannot come from an orientation mismatch.
// Index 1 is one past the end of the list.
TEST(IdentifyFrames, PageIndexOutsideTheListIsCaught) {
    CPageMatcher matcher;
    matcher.vecTpPages = {plain_page(1000, 1400)};
    const cv::Mat scan(1400, 1000, CV_8UC1, cv::Scalar(255));
    analysis::MatchResult out;
    EXPECT_EQ(matcher.identifi_with_angle(scan, 1, 1, out, false), 1);
    EXPECT_EQ(matcher.identifi_with_angle(scan, -1, 1, out, false), 1);
}

// ---- The estimate and its acceptance ----

std::vector<cv::Point2d> grid_points() {
    // Row by row: x is 100, 500, 900 and y is 150, 650, 1150, so index 4 is the centre (500, 650).
    std::vector<cv::Point2d> pts;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) pts.emplace_back(100 + 400 * x, 150 + 500 * y);
    return pts;
}

// Keeps the order, so point i of the result pairs with point i of the input. The third coordinate
// 1.0 brings in the translation column.
std::vector<cv::Point2d> mapped(const std::vector<cv::Point2d>& pts, const cv::Matx23d& a) {
    std::vector<cv::Point2d> out;
    for (const cv::Point2d& p : pts) out.push_back(a * cv::Vec3d(p.x, p.y, 1.0));
    return out;
}

cv::Matx23d similarity(double deg, double scale, double tx, double ty) {
    const double r = deg * CV_PI / 180;
    return {scale * std::cos(r), -scale * std::sin(r), tx, scale * std::sin(r), scale * std::cos(r), ty};
}

// An affine has six unknowns and needs three pairs. The marker -1 shows that count is not written
// on this return.
TEST(ConfirmLocation, TooFewPairs) {
    CPageMatcher matcher;
    const std::vector<cv::Point2d> two = {{0, 0}, {100, 0}};
    int count = -1;
    cv::Mat mask;
    EXPECT_EQ(matcher.confirm_location_info(two, two, count, mask), 5);
    EXPECT_EQ(count, -1);
}

TEST(ConfirmLocation, SimilarityFromThreePairs) {
    CPageMatcher matcher;
    const std::vector<cv::Point2d> from = {{100, 100}, {900, 120}, {150, 1300}};
    const cv::Matx23d truth = similarity(7, 1.3, 40, -25);
    int count = 0;
    cv::Mat mask;
    ASSERT_EQ(matcher.confirm_location_info(from, mapped(from, truth), count, mask), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cv::countNonZero(mask), 3);
    EXPECT_NEAR(matcher.dScale, 1.3, 1e-6);
    // Walks the 2x3 matrix row by row: i = 4 is row 1, column 1.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(matcher.matAffine.at<double>(i / 3, i % 3), truth.val[i], 1e-3);  // float points
    // The inverse brings the scan points back.
    const cv::Point2d back = map_point(matcher.matAffineInv, mapped(from, truth)[1]);
    EXPECT_NEAR(back.x, 900, 1e-3);
    EXPECT_NEAR(back.y, 120, 1e-3);
}

TEST(ConfirmLocation, OutlierPairsAreNotInliers) {
    CPageMatcher matcher;
    const std::vector<cv::Point2d> from = grid_points();
    std::vector<cv::Point2d> to = mapped(from, similarity(-2, 0.8, 10, 10));
    // Moves only the centre point, by about 72 pixels, leaving eight of the nine pairs consistent.
    to[4] += cv::Point2d(60, -40);
    int count = 0;
    cv::Mat mask;
    ASSERT_EQ(matcher.confirm_location_info(from, to, count, mask), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(mask.at<unsigned char>(0, 4), 0);
}

// A page stretched by 1.0 along x and 1.2 along y is no scan of it: rejected, the estimate kept
// in matAffine while the inverse and the scale keep the last accepted ones.
TEST(ConfirmLocation, AnisotropicStretchIsRejected) {
    CPageMatcher matcher;
    const std::vector<cv::Point2d> from = grid_points();
    int count = 0;
    cv::Mat mask;
    // An accepted estimate must come first, so there is an inverse and a scale of 0.9 for the
    // rejected call to preserve.
    ASSERT_EQ(matcher.confirm_location_info(from, mapped(from, similarity(0, 0.9, 5, 5)), count, mask), 0);
    // Cloned because a plain cv::Mat copy shares its pixels; an overwrite in place would then go
    // unnoticed by the comparison below.
    const cv::Mat inv = matcher.matAffineInv.clone();
    const cv::Matx23d stretch(1.0, 0, 0, 0, 1.2, 0);
    EXPECT_EQ(matcher.confirm_location_info(from, mapped(from, stretch), count, mask), 1);
    EXPECT_NEAR(matcher.matAffine.at<double>(1, 1), 1.2, 1e-6);
    EXPECT_NEAR(matcher.dScale, 0.9, 1e-6);
    EXPECT_EQ(cv::norm(inv, matcher.matAffineInv, cv::NORM_INF), 0.0);
    // 1.0 against 1.14 is still a scan.
    EXPECT_EQ(matcher.confirm_location_info(from, mapped(from, cv::Matx23d(1.0, 0, 0, 0, 1.14, 0)),
                                            count, mask),
              0);
}

}  // namespace
