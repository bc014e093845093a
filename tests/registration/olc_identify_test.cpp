// Identification of printed-mark sheets from their marks: template page, orientation and the
// scan-to-template transform on drawn scans, and the failure codes of scans and templates that
// cannot be identified.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/logger.h"

#include "registration/page_matcher.h"
#include "tests/registration/olc_scan_fixture.h"

namespace {

using olc_fixture::ScanSetup;

constexpr int kCardType = 9;  // printed marks, gray
constexpr double kMaxCornerError = 2.0;

CPageMatcher matcher_for(const std::vector<preinfo::PaperTemplateInfo>& pages) {
    CPageMatcher m;
    m.init(pages, kCardType);
    return m;
}

// The result's scan-to-template map applied to a scan point.
cv::Point2d to_template(const analysis::MatchResult& r, const cv::Point2d& p) {
    if (r.isPerspective) {
        const double* h = r.perspective;
        const double w = h[6] * p.x + h[7] * p.y + h[8];
        return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
    }
    const double* a = r.affineInv;
    return {a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]};
}

// Largest distance, in template pixels, between a page corner and where the result maps the
// scan position of that corner.
double corner_error(const analysis::MatchResult& r, const cv::Matx33d& templateToScan) {
    const double W = olc_fixture::kPageW - 1, H = olc_fixture::kPageH - 1;
    double worst = 0;
    for (const cv::Point2d c : {cv::Point2d(0, 0), cv::Point2d(W, 0), cv::Point2d(W, H), cv::Point2d(0, H)}) {
        const cv::Vec3d s = templateToScan * cv::Vec3d(c.x, c.y, 1);
        const cv::Point2d back = to_template(r, {s[0] / s[2], s[1] / s[2]});
        worst = std::max(worst, std::hypot(back.x - c.x, back.y - c.y));
    }
    return worst;
}

struct ScanCase {
    const char* name;
    int page;
    ScanSetup setup;
    std::vector<int> hidden;  // marks left unprinted
    bool perspective;         // two bottom marks found
};

ScanSetup turned(int orientation) {
    ScanSetup s;
    s.orientation = orientation;
    return s;
}

ScanSetup distorted(int orientation, double rotationDeg, double scale, double keystone) {
    ScanSetup s;
    s.orientation = orientation;
    s.rotationDeg = rotationDeg;
    s.scale = scale;
    s.keystone = keystone;
    return s;
}

ScanSetup degraded(int orientation, double contrast, double blur, double noise, int seed) {
    ScanSetup s;
    s.orientation = orientation;
    s.contrast = contrast;
    s.blurSigma = blur;
    s.noiseSigma = noise;
    s.seed = seed;
    return s;
}

class OlcScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(OlcScan, FindsPageOrientationAndTransform) {
    const ScanCase& c = GetParam();
    CPageMatcher matcher = matcher_for(olc_fixture::template_pages());
    const olc_fixture::Scan scan = olc_fixture::make_scan(olc_fixture::draw_page(c.page, c.hidden), c.setup);

    analysis::MatchResult r;
    ASSERT_EQ(matcher.olc_identify(scan.image, r, {}), 0);
    EXPECT_EQ(r.status, analysis::kStatusRegistered);
    EXPECT_EQ(r.templateIndex, c.page);
    EXPECT_EQ(r.orientation, c.setup.orientation);
    EXPECT_TRUE(r.mathed);
    EXPECT_EQ(r.isPerspective, c.perspective);
    EXPECT_EQ(r.location.vecLocationPoint.size(), c.perspective ? 5u : 4u);
    EXPECT_LE(corner_error(r, scan.templateToScan), kMaxCornerError);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, OlcScan,
    ::testing::Values(ScanCase{"Page0Upright", 0, turned(1), {}, true},
                      ScanCase{"Page1Upright", 1, turned(1), {}, true},
                      ScanCase{"Page0TopLeft", 0, turned(2), {}, true},
                      ScanCase{"Page1TopLeft", 1, turned(2), {}, true},
                      ScanCase{"Page0UpsideDown", 0, turned(4), {}, true},
                      ScanCase{"Page1UpsideDown", 1, turned(4), {}, true},
                      ScanCase{"Page0TopRight", 0, turned(8), {}, true},
                      ScanCase{"Page1TopRight", 1, turned(8), {}, true},
                      ScanCase{"RotatedLeft", 0, distorted(1, -1.5, 1.0, 0), {}, true},
                      ScanCase{"RotatedRightTurned", 1, distorted(8, 1.5, 1.0, 0), {}, true},
                      ScanCase{"SmallScan", 1, distorted(4, 0.7, 0.8, 0), {}, true},
                      ScanCase{"LargeScan", 0, distorted(2, -0.8, 1.2, 0), {}, true},
                      ScanCase{"Keystoned", 0, distorted(1, 0, 1.0, 0.004), {}, true},
                      ScanCase{"KeystonedUpsideDown", 1, distorted(4, 0.5, 0.9, 0.004), {}, true},
                      ScanCase{"Faint", 1, degraded(1, 0.45, 0.8, 0, 1), {}, true},
                      ScanCase{"FaintTurned", 0, degraded(8, 0.5, 0, 3, 2), {}, true},
                      ScanCase{"Noisy", 0, degraded(2, 1.0, 1.0, 12, 3), {}, true},
                      ScanCase{"NoisyUpsideDown", 1, degraded(4, 0.8, 1.2, 10, 4), {}, true},
                      // The search cannot find two bottom marks; its fall-back keeps the row of
                      // three with the one bottom mark and the transform is affine.
                      ScanCase{"HiddenBottomLeft", 0, turned(1), {3}, false},
                      ScanCase{"HiddenBottomRightTurned", 1, distorted(2, 0.5, 1.0, 0), {4}, false}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

struct DistractorCase {
    const char* name;
    cv::Rect box;  // dark box printed near the bottom-left mark (79, 2252, 47 x 24)
    int orientation;
    double rotationDeg;
};

class OlcDistractor : public ::testing::TestWithParam<DistractorCase> {};

// A dark box near a bottom mark, off the line of the bottom row: the bottom search keeps the mark.
TEST_P(OlcDistractor, KeepsTheBottomMark) {
    const DistractorCase& c = GetParam();
    CPageMatcher matcher = matcher_for(olc_fixture::template_pages());
    cv::Mat page = olc_fixture::draw_page(0);
    cv::rectangle(page, c.box, cv::Scalar(0), cv::FILLED);
    const olc_fixture::Scan scan = olc_fixture::make_scan(page, distorted(c.orientation, c.rotationDeg, 1.0, 0));

    analysis::MatchResult r;
    ASSERT_EQ(matcher.olc_identify(scan.image, r, {}), 0);
    EXPECT_EQ(r.templateIndex, 0);
    EXPECT_EQ(r.orientation, c.orientation);
    EXPECT_TRUE(r.isPerspective);
    EXPECT_LE(corner_error(r, scan.templateToScan), kMaxCornerError);
}

INSTANTIATE_TEST_SUITE_P(
    Distractors, OlcDistractor,
    ::testing::Values(
        // Squarer than a mark and 40 pixels above it: the candidate nearest the mark's aspect wins.
        DistractorCase{"OtherShape", cv::Rect(180, 2212, 38, 26), 4, 0.4},
        // Mark-shaped and 92 pixels above it, found first: the pair is too far apart across the
        // row and is made again from the region's other candidate.
        DistractorCase{"MarkShapedAbove", cv::Rect(180, 2160, 47, 24), 1, 0}),
    [](const ::testing::TestParamInfo<DistractorCase>& info) { return std::string(info.param.name); });

// A one-page template: the page-1 spacing chooses an index that has no template page.
TEST(OlcIdentify, ChosenPageBeyondTheTemplateFails) {
    CPageMatcher matcher = matcher_for(olc_fixture::template_pages(1));
    const olc_fixture::Scan scan = olc_fixture::make_scan(olc_fixture::draw_page(1), turned(1));
    analysis::MatchResult r;
    EXPECT_EQ(matcher.olc_identify(scan.image, r, {}), -2);
    EXPECT_EQ(r.status, analysis::kStatusMarksNotFound);
    EXPECT_FALSE(r.mathed);
}

struct FailureCase {
    const char* name;
    cv::Mat image;
    std::vector<preinfo::PaperTemplateInfo> pages;
    int code;
    int status;
};

std::vector<preinfo::PaperTemplateInfo> pages_with_marks(const std::vector<cv::Rect>& marks) {
    return {olc_fixture::template_page(0, marks), olc_fixture::template_page(1, marks)};
}

std::vector<FailureCase> failure_cases() {
    const cv::Mat page0 = olc_fixture::make_scan(olc_fixture::draw_page(0), turned(1)).image;
    std::vector<cv::Rect> upperOnly = olc_fixture::mark_boxes(0);
    upperOnly.resize(3);
    std::vector<cv::Rect> four = olc_fixture::mark_boxes(0);
    four.pop_back();
    std::vector<cv::Rect> six = olc_fixture::mark_boxes(0);
    six.push_back(cv::Rect(800, 2252, 47, 24));
    cv::Mat colour;
    cv::cvtColor(page0, colour, cv::COLOR_GRAY2BGR);
    cv::Mat tiny;
    cv::resize(page0, tiny, cv::Size(60, 85), 0, 0, cv::INTER_AREA);
    return {
        {"EmptyScan", cv::Mat(), olc_fixture::template_pages(), -1, analysis::kStatusEmptyImage},
        {"BlankScan", cv::Mat(2418, 1734, CV_8UC1, cv::Scalar(255)), olc_fixture::template_pages(), -4, 1},
        {"ColourScan", colour, olc_fixture::template_pages(), -4, 1},
        // Scans far smaller than a strip's margin: every strip and region is cut to the scan.
        {"OnePixelScan", cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), olc_fixture::template_pages(), -4, 1},
        {"TinyBlackScan", cv::Mat(30, 40, CV_8UC1, cv::Scalar(0)), olc_fixture::template_pages(), -4, 1},
        {"TinyPageScan", tiny, olc_fixture::template_pages(), -4, 1},
        {"NoTemplatePages", page0, {}, -4, 1},
        {"MarksOnlyInTheUpperHalf", page0, pages_with_marks(upperOnly), -4, 1},
        {"TemplatePageWithSixMarks", page0, pages_with_marks(six), -2, 1},
        {"TemplatePageWithFourMarks", page0, pages_with_marks(four), -2, 1},
    };
}

class OlcFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OlcFailure, GivesTheCodeAndNoTransform) {
    const FailureCase& c = GetParam();
    CPageMatcher matcher = matcher_for(c.pages);
    analysis::MatchResult r;
    EXPECT_EQ(matcher.olc_identify(c.image, r, {}), c.code);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.mathed);
    EXPECT_FALSE(r.isPerspective);
}

INSTANTIATE_TEST_SUITE_P(Failures, OlcFailure, ::testing::ValuesIn(failure_cases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

std::vector<preinfo::LocationPoint> given_marks(const std::vector<cv::Rect>& boxes) {
    std::vector<preinfo::LocationPoint> out;
    for (const cv::Rect& r : boxes) out.push_back(olc_fixture::location_point(r));
    return out;
}

// Five marks given for a scan whose own marks cannot be found stand in for them.
TEST(OlcIdentify, UsesFiveGivenMarksWhenTheSearchFails) {
    CPageMatcher matcher = matcher_for(olc_fixture::template_pages());
    const cv::Mat blank(olc_fixture::kPageH, olc_fixture::kPageW, CV_8UC1, cv::Scalar(255));
    analysis::MatchResult r;
    ASSERT_EQ(matcher.olc_identify(blank, r, given_marks(olc_fixture::mark_boxes(1))), 0);
    EXPECT_EQ(r.templateIndex, 1);
    EXPECT_EQ(r.orientation, 1);
    EXPECT_TRUE(r.isPerspective);
    EXPECT_LE(corner_error(r, cv::Matx33d::eye()), kMaxCornerError);
}

// Given marks that all lie in one half of the scan leave no bottom mark: they are not used.
TEST(OlcIdentify, IgnoresGivenMarksInOneHalf) {
    CPageMatcher matcher = matcher_for(olc_fixture::template_pages());
    const cv::Mat blank(olc_fixture::kPageH, olc_fixture::kPageW, CV_8UC1, cv::Scalar(255));
    std::vector<cv::Rect> boxes = olc_fixture::mark_boxes(0);
    for (cv::Rect& b : boxes) b.y = 60 + b.x / 10;
    analysis::MatchResult r;
    EXPECT_EQ(matcher.olc_identify(blank, r, given_marks(boxes)), -4);
    EXPECT_FALSE(r.mathed);
    // A list of other than five entries is never used.
    EXPECT_EQ(matcher.olc_identify(blank, r, given_marks({olc_fixture::mark_boxes(0)[0]})), -4);
}

// The entry, the cause and the exit with its code, in the log line format, from olc_identify.
TEST(OlcIdentify, LogsEntryCauseAndReturn) {
    const std::string path = "olc_identify_test.log";
    std::remove(path.c_str());
    quarn::install_log_sinks({quarn::make_file_sink(path)});
    CPageMatcher matcher = matcher_for(olc_fixture::template_pages());
    analysis::MatchResult r;
    matcher.olc_identify(cv::Mat(400, 300, CV_8UC1, cv::Scalar(255)), r, {});
    quarn::install_log_sinks({quarn::make_console_sink()});

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("[Debug] [olc_identify:"), std::string::npos);
    EXPECT_NE(log.find("] CPageMatcher::olc_identify get in!"), std::string::npos);
    EXPECT_NE(log.find("[Info] [olc_identify:"), std::string::npos);
    EXPECT_NE(log.find("]  olc_location_anchor_points return -1 "), std::string::npos);
    EXPECT_NE(log.find("] CPageMatcher::olc_identify return -4"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
