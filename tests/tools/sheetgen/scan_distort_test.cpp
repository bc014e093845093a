// The ground-truth transform of a scan maps the template's anchor centres onto the squares that
// were printed there, found in the scan itself.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tools/sheetgen/sheet_generator.h"

using namespace quarn::sheetgen;

namespace {

constexpr double kMaxErrorPx = 1.0;

cv::Point2d map(const double* m, double x, double y) {
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// Centroid of the dark component nearest `expected`, within a window around it; false when the
// window holds none of roughly the expected area.
bool find_square(const cv::Mat& scan, cv::Point2d expected, double expectedArea, cv::Point2d& found) {
    cv::Mat gray = scan;
    if (scan.channels() == 3) cv::cvtColor(scan, gray, cv::COLOR_BGR2GRAY);
    const int half = static_cast<int>(std::sqrt(expectedArea) * 2);
    const cv::Rect window = cv::Rect(static_cast<int>(expected.x) - half, static_cast<int>(expected.y) - half, 2 * half,
                                     2 * half) & cv::Rect(0, 0, gray.cols, gray.rows);
    cv::Mat bin;
    cv::threshold(gray(window), bin, 128, 255, cv::THRESH_BINARY_INV);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(bin, labels, stats, centroids, 8);
    double best = 1e9;
    for (int i = 1; i < n; ++i) {
        const double area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (area < expectedArea * 0.6 || area > expectedArea * 1.6) continue;
        const cv::Point2d c(centroids.at<double>(i, 0) + window.x, centroids.at<double>(i, 1) + window.y);
        const double d = std::hypot(c.x - expected.x, c.y - expected.y);
        if (d < best) {
            best = d;
            found = c;
        }
    }
    return best < 1e9;
}

struct Case {
    const char* name;
    bool marks;     // printed-mark sheet at 200 dpi, else the anchor sheet at 150 dpi
    bool clean;     // no distortion at all
    uint64_t seed;
    int orientation;
};

class AnchorTransformTest : public ::testing::TestWithParam<Case> {};

TEST_P(AnchorTransformTest, TruthMapsAnchorsOntoPrintedSquares) {
    const Case c = GetParam();
    const SheetGenerator gen(c.marks ? printed_mark_layout(true) : standard_layout());
    ScanOptions options = c.clean ? ScanOptions::clean() : ScanOptions();
    options.fixedOrientation = c.orientation;
    const GeneratedPaper paper = gen.make_paper(c.seed, 1, options);
    ASSERT_EQ(paper.scans.size(), 2u);
    for (const GeneratedScan& scan : paper.scans) {
        ASSERT_FALSE(scan.image.empty());
        const ScanTruth& t = scan.truth;
        EXPECT_EQ(t.orientation, c.orientation);
        const PageDesign& page = gen.design().pages.at(static_cast<size_t>(t.templatePage));
        for (const Box& a : page.anchors) {
            const cv::Point2d expected = map(t.templateToScan, a.cx(), a.cy());
            const double area = (a.w + 1) * (a.h + 1) * t.scale * t.scale;
            cv::Point2d found;
            ASSERT_TRUE(find_square(scan.image, expected, area, found))
                << "no square near (" << expected.x << ", " << expected.y << ") orientation " << t.orientation;
            EXPECT_LT(std::hypot(found.x - expected.x, found.y - expected.y), kMaxErrorPx)
                << "page " << t.templatePage << " orientation " << t.orientation << " scale " << t.scale;
            // The inverse maps back onto the template centre.
            const cv::Point2d back = map(t.scanToTemplate, found.x, found.y);
            EXPECT_LT(std::hypot(back.x - a.cx(), back.y - a.cy()), kMaxErrorPx / t.scale + 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scans, AnchorTransformTest,
                         ::testing::Values(Case{"clean", false, true, 1, 1}, Case{"upright", false, false, 2, 1},
                                           Case{"counter_clockwise", false, false, 3, 2},
                                           Case{"upside_down", false, false, 4, 4}, Case{"clockwise", false, false, 5, 8},
                                           Case{"marks_upside_down", true, false, 6, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The orientation code says where the page's top-left corner went, as the registration records
// define it: (x, y) at (x, y), (y, W-1-x), (W-1-x, H-1-y) or (H-1-y, x) before scaling.
TEST(ScanTransformTest, QuarterTurnsFollowTheOrientationCodes) {
    const int w = 100, h = 140;
    struct Turn {
        int code;
        double x, y;  // expected scan position of template (10, 20) at scale 1
    };
    const Turn turns[] = {{1, 10, 20}, {2, 20, 89}, {4, 89, 119}, {8, 119, 10}};
    for (const Turn& turn : turns) {
        ScanParams p;
        p.orientation = turn.code;
        cv::Size size;
        const cv::Matx33d m = scan_transform(w, h, p, size);
        const cv::Vec3d q = m * cv::Vec3d(10, 20, 1);
        EXPECT_NEAR(q[0] / q[2], turn.x, 1e-9) << turn.code;
        EXPECT_NEAR(q[1] / q[2], turn.y, 1e-9) << turn.code;
        EXPECT_EQ(size, (turn.code == 2 || turn.code == 8) ? cv::Size(h, w) : cv::Size(w, h)) << turn.code;
    }
}

}  // namespace
