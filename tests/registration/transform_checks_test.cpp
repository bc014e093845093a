// Plausibility checks of a registration: the mapped scan outline and the darkness of the anchor
// points where a registration puts them.
#include <cmath>

#include <gtest/gtest.h>

#include "registration/page_matcher.h"

namespace {

cv::Mat affine(double a00, double a01, double a02, double a10, double a11, double a12) {
    return (cv::Mat_<double>(2, 3) << a00, a01, a02, a10, a11, a12);
}

cv::Mat rotation(double deg) {
    const double r = deg * CV_PI / 180.0;
    return affine(std::cos(r), -std::sin(r), 300, std::sin(r), std::cos(r), 300);
}

struct OutlineCase {
    const char* name;
    cv::Mat scanToTemplate;
    bool angleTest;
    bool boundsTest;
    bool plausible;
};

class OutlineCheck : public ::testing::TestWithParam<OutlineCase> {};

// A 2000 x 3000 scan; the corners tested are 200 pixels inside it.
TEST_P(OutlineCheck, JudgesTheMappedScanOutline) {
    const OutlineCase& c = GetParam();
    CPageMatcher matcher;
    EXPECT_EQ(matcher.check_affine_matix(c.scanToTemplate, 2000, 3000, 2000, 3000, c.angleTest,
                                         c.boundsTest),
              c.plausible);
}

const double kTan2 = std::tan(2.0 * CV_PI / 180.0);
const double kTanHalf = std::tan(0.5 * CV_PI / 180.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineCheck,
    ::testing::Values(
        OutlineCase{"identity", affine(1, 0, 0, 0, 1, 0), true, true, true},
        // Corner (200, 200) lands at x = -200: the bound itself is still inside.
        OutlineCase{"corner_on_bound", affine(1, 0, -400, 0, 1, 0), true, true, true},
        OutlineCase{"corner_past_bound", affine(1, 0, -400.5, 0, 1, 0), true, true, false},
        OutlineCase{"corner_past_top_bound", affine(1, 0, 0, 0, 1, -401), true, true, false},
        OutlineCase{"past_bound_test_off", affine(1, 0, -1000, 0, 1, -1000), true, false, true},
        // No upper bound: a page mapped far right and down is not rejected by position.
        OutlineCase{"far_right_and_down", affine(1, 0, 50000, 0, 1, 50000), true, true, true},
        OutlineCase{"rotated_3deg", rotation(3), true, true, true},
        OutlineCase{"rotated_quarter", rotation(90) + affine(0, 0, 3000, 0, 0, 0), true, true, true},
        OutlineCase{"scaled", affine(0.5, 0, 0, 0, 0.5, 0), true, true, true},
        // Vertical sides tilted by 2 degrees, horizontal ones level: every angle sum is 88.
        OutlineCase{"shear_2deg", affine(1, kTan2, 0, 0, 1, 0), true, true, false},
        OutlineCase{"shear_2deg_angle_test_off", affine(1, kTan2, 0, 0, 1, 0), false, true, true},
        OutlineCase{"shear_half_deg", affine(1, kTanHalf, 0, 0, 1, 0), true, true, true},
        OutlineCase{"not_2x3", cv::Mat::eye(3, 3, CV_64F), true, true, false},
        OutlineCase{"float_matrix", cv::Mat::eye(2, 3, CV_32F), true, true, false},
        OutlineCase{"empty", cv::Mat(), true, true, false},
        // Every comparison with NaN is false: a matrix holding one must not slip past the limits.
        OutlineCase{"nan_translation", affine(1, 0, std::nan(""), 0, 1, 0), true, true, false},
        OutlineCase{"nan_everywhere", affine(std::nan(""), std::nan(""), std::nan(""), std::nan(""),
                                             std::nan(""), std::nan("")),
                    true, true, false},
        OutlineCase{"nan_both_tests_off", affine(1, 0, 0, 0, std::nan(""), 0), false, false, false},
        OutlineCase{"infinite_scale", affine(HUGE_VAL, 0, 0, 0, 1, 0), true, true, false},
        OutlineCase{"infinite_shift_up", affine(1, 0, 0, 0, 1, -HUGE_VAL), false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A page with one anchor point 40 x 25 at (100, 100); the scan is that page, white but for
// `dark` dark pixels inside the anchor's box.
struct LcptFixture {
    CPageMatcher matcher;
    cv::Mat scan;
    analysis::MatchResult res;

    explicit LcptFixture(int dark) {
        preinfo::PaperTemplateInfo page;
        page.width = 1000;
        page.height = 1400;
        preinfo::LocationPoint lp;
        lp.box.centerx = 120;
        lp.box.centery = 112.5;
        lp.box.width = 40;
        lp.box.height = 25;
        page.vecLocationPoint.push_back(lp);
        matcher.vecTpPages.push_back(page);
        scan = cv::Mat(1400, 1000, CV_8UC1, cv::Scalar(255));
        for (int i = 0; i < dark; ++i) scan.at<unsigned char>(100 + i / 40, 100 + i % 40) = 60;
        res.templateIndex = 0;
        set_affine(1, 0, 0, 0, 1, 0);
    }
    void set_affine(double a00, double a01, double a02, double a10, double a11, double a12) {
        const double a[6] = {a00, a01, a02, a10, a11, a12};
        for (int i = 0; i < 6; ++i) res.affine[i] = a[i];
    }
    bool check(double ratio) { return matcher.check_affine_lcpt(scan, scan, res, ratio); }
};

TEST(AnchorDarkness, RatioAtTheLimitPassesAndJustBelowFails) {
    EXPECT_TRUE(LcptFixture(300).check(0.3));   // 300 of 1000 pixels
    EXPECT_FALSE(LcptFixture(299).check(0.3));  // 29.9 %
    EXPECT_TRUE(LcptFixture(1000).check(0.3));
}

TEST(AnchorDarkness, GreyAtTheInkLimitIsNotDark) {
    LcptFixture f(0);
    f.scan(cv::Rect(100, 100, 40, 25)).setTo(180);
    EXPECT_FALSE(f.check(0.3));
    f.scan(cv::Rect(100, 100, 40, 25)).setTo(179);
    EXPECT_TRUE(f.check(0.3));
}

// The registration carries the anchor: shifted into the white, the same ink is not found.
TEST(AnchorDarkness, UsesTheTemplateToScanAffine) {
    LcptFixture f(1000);
    f.set_affine(1, 0, 300, 0, 1, 0);
    EXPECT_FALSE(f.check(0.3));
    f.scan(cv::Rect(400, 100, 40, 25)).setTo(0);
    EXPECT_TRUE(f.check(0.3));
}

TEST(AnchorDarkness, BoxOutsideTheScanFails) {
    LcptFixture f(1000);
    f.set_affine(1, 0, 880, 0, 1, 0);  // box reaches x = 1020 of a 1000 wide scan
    EXPECT_FALSE(f.check(0.3));
    f.set_affine(1, 0, 1e30, 0, 1, 0);
    EXPECT_FALSE(f.check(0.3));
    f.set_affine(NAN, 0, 0, 0, 1, 0);
    EXPECT_FALSE(f.check(0.3));
}

// A registration that squeezes an anchor to nothing cannot be confirmed by it.
TEST(AnchorDarkness, ZeroWidthOrHeightBoxFails) {
    LcptFixture f(1000);
    f.set_affine(0, 0, 110, 0, 1, 0);
    EXPECT_FALSE(f.check(0.3));
    f.set_affine(1, 0, 0, 0, 0, 110);
    EXPECT_FALSE(f.check(0.3));
}

TEST(AnchorDarkness, PageWithoutAnchorPointsPasses) {
    LcptFixture f(0);
    f.matcher.vecTpPages[0].vecLocationPoint.clear();
    EXPECT_TRUE(f.check(0.3));
}

TEST(AnchorDarkness, RecordOfAnUnknownPageFails) {
    LcptFixture f(1000);
    f.res.templateIndex = 3;
    EXPECT_FALSE(f.check(0.3));
    f.res.templateIndex = -1;
    EXPECT_FALSE(f.check(0.3));
}

}  // namespace
