// Whole-page feature matching of scans of a generated template page, without anchors.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "registration/page_matcher.h"
#include "tests/registration/generated_sheet.h"

namespace {

using quarn::testing::GeneratedSheet;

// Working size of the tests: smaller than the 1536 in use, to keep the test quick; one working
// pixel is about 1.7 template pixels here.
constexpr int kLongSide = 1024;
// The estimation admits pairs up to 16 working pixels apart (its threshold 4 squared) and does
// not refine the chosen model, so it is exact to that band and no better: each inlier lies within
// it, and the model stays within twice it between and beyond them. Measured inside the page,
// where the matches are; a wrong model is off by hundreds of pixels.
constexpr double kInlierBand = 16.0;  // working pixels
constexpr double kBandsAllowed = 2.0;

class FullFeature : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sheet_ = new GeneratedSheet(quarn::sheetgen::standard_layout(), "fullfeature");
    }
    static void TearDownTestSuite() { delete sheet_; }

    static GeneratedSheet* sheet_;
};

GeneratedSheet* FullFeature::sheet_ = nullptr;

struct ScanCaseParams {
    const char* name;
    int orientation;
    double rotationDeg;
    double scale;
    double shiftX, shiftY;
};

class FullFeatureScan : public FullFeature, public ::testing::WithParamInterface<ScanCaseParams> {};

// The page is found in any turn and at any size; the result carries no orientation code and
// converts the working-size estimate back to full pixels of both images.
TEST_P(FullFeatureScan, RegistersTheScan) {
    const ScanCaseParams& c = GetParam();
    quarn::sheetgen::ScanParams params;
    params.orientation = c.orientation;
    params.rotationDeg = c.rotationDeg;
    params.scale = c.scale;
    params.shiftX = c.shiftX;
    params.shiftY = c.shiftY;
    params.colour = false;
    const quarn::sheetgen::ScanImage scan =
        quarn::sheetgen::make_scan(sheet_->gen.template_image(0), params);

    CPageMatcher matcher;
    matcher.vecTpPages = sheet_->pages;
    analysis::MatchResult res;
    res.status = 5;
    res.total = 9;
    ASSERT_EQ(matcher.template_full_feature_mathch(scan.image, 0, res, kLongSide), 0);
    EXPECT_TRUE(res.mathed);
    EXPECT_EQ(res.templateIndex, 0);
    EXPECT_EQ(res.orientation, 0);
    EXPECT_GT(res.matched, 50);
    EXPECT_EQ(res.status, 5);
    EXPECT_EQ(res.total, 9);
    EXPECT_NEAR(res.scale, c.scale, 0.03 * c.scale);

    const int W = sheet_->pages[0].width;
    const int H = sheet_->pages[0].height;
    double t[9];
    for (int i = 0; i < 9; ++i) t[i] = scan.templateToScan.val[i];
    EXPECT_LE(quarn::testing::registration_error(res, t, quarn::testing::inner_grid(W, H)),
              kBandsAllowed * kInlierBand * std::max(W, H) / kLongSide);
    // The two affines are each other's inverse.
    const cv::Point2d p(300, 700);
    const double* a = res.affine;
    const double* b = res.affineInv;
    const cv::Point2d q(a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]);
    EXPECT_NEAR(b[0] * q.x + b[1] * q.y + b[2], p.x, 0.01);
    EXPECT_NEAR(b[3] * q.x + b[4] * q.y + b[5], p.y, 0.01);
}

// Quarter turns keep the scan's own proportions at the working size; squeezed into the
// template's proportions they would be rejected as stretched.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullFeatureScan,
    ::testing::Values(ScanCaseParams{"upright", 1, 0, 1.0, 0, 0},
                      ScanCaseParams{"half_turned", 4, 0, 1.0, 0, 0},
                      ScanCaseParams{"scaled_down_tilted_shifted", 1, 1.5, 0.8, 40, -25},
                      ScanCaseParams{"quarter_turned_ccw", 2, 0, 1.0, 0, 0},
                      ScanCaseParams{"quarter_turned_cw_scaled_up", 8, -1, 1.15, 20, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// At the template's own size and a scan of that size, the working size is both images' size:
// the result is the estimate itself, in the pixels of both images. (A half-size print of the page
// keeps this quick.) Compared with the scan's true transform in both directions.
TEST_F(FullFeature, WorkingSizeOfTheImagesKeepsTheEstimate) {
    cv::Mat tp;
    cv::resize(sheet_->gen.template_image(0), tp, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    const std::string path = sheet_->path("half_page.png");
    ASSERT_TRUE(cv::imwrite(path, tp));
    quarn::sheetgen::ScanParams params;
    // Far enough from the identity that an estimate turned the wrong way round (scan to template)
    // misses by more than the bound.
    params.shiftX = 30;
    params.shiftY = -20;
    params.rotationDeg = 0.8;
    params.colour = false;
    const quarn::sheetgen::ScanImage scan = quarn::sheetgen::make_scan(tp, params);
    ASSERT_EQ(scan.image.size(), tp.size());

    CPageMatcher matcher;
    matcher.vecTpPages = sheet_->pages;
    matcher.vecTpPages[0].pageName = path;
    analysis::MatchResult res;
    ASSERT_EQ(matcher.template_full_feature_mathch(scan.image, 0, res, std::max(tp.cols, tp.rows)), 0);
    double t[9];
    for (int i = 0; i < 9; ++i) t[i] = scan.templateToScan.val[i];
    // Working pixels are the images' own pixels here.
    const double bound = kBandsAllowed * kInlierBand;
    const std::vector<cv::Point2d> grid = quarn::testing::inner_grid(tp.cols, tp.rows);
    EXPECT_LE(quarn::testing::registration_error(res, t, grid), bound);
    double worst = 0;
    for (const cv::Point2d& p : grid) {
        const cv::Point2d truth(t[0] * p.x + t[1] * p.y + t[2], t[3] * p.x + t[4] * p.y + t[5]);
        const double* a = res.affine;
        worst = std::max(worst, cv::norm(cv::Point2d(a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]) - truth));
    }
    EXPECT_LE(worst, bound);
}

TEST_F(FullFeature, PagesWithoutTextureHaveTooFewMatches) {
    const cv::Mat white(877, 620, CV_8UC1, cv::Scalar(255));
    const std::string path = sheet_->path("white.png");
    ASSERT_TRUE(cv::imwrite(path, white));
    CPageMatcher matcher;
    matcher.vecTpPages = sheet_->pages;
    matcher.vecTpPages[0].pageName = path;
    analysis::MatchResult res;
    EXPECT_EQ(matcher.template_full_feature_mathch(white, 0, res, kLongSide), 1);
    EXPECT_FALSE(res.mathed);
}

// No template image means no working size: a failure code, never a division by zero.
TEST_F(FullFeature, MissingTemplateImageFails) {
    const quarn::sheetgen::ScanImage scan =
        quarn::sheetgen::make_scan(sheet_->gen.template_image(0), quarn::sheetgen::ScanParams());
    CPageMatcher matcher;
    matcher.vecTpPages = sheet_->pages;
    matcher.vecTpPages[0].pageName = sheet_->path("no_such_page.png");
    analysis::MatchResult res;
    res.templateIndex = 4;
    EXPECT_NE(matcher.template_full_feature_mathch(scan.image, 0, res, kLongSide), 0);
    EXPECT_NE(matcher.template_full_feature_mathch(scan.image, 7, res, kLongSide), 0);
    EXPECT_EQ(res.templateIndex, 4);
    EXPECT_FALSE(res.mathed);
}

}  // namespace
