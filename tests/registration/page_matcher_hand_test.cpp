// Registration from anchors marked by hand: the pairing of template and scan anchors, the image
// quadrants the pairs cover, and the transforms estimated from three, four and more pairs.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "generated_sheet.h"
#include "registration/feature_detector.h"
#include "registration/page_matcher.h"

namespace {

namespace sg = quarn::sheetgen;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

preinfo::LocationPoint point_at(double x, double y) {
    preinfo::LocationPoint p;
    p.box = {x, y, 20, 20};
    return p;
}

preinfo::LocationCrossPoint cross_at(double x, double y, int sign) {
    preinfo::LocationCrossPoint c;
    c.box.centerx = x;
    c.box.centery = y;
    c.sign = sign;
    return c;
}

// A template of 1000 x 1000 and a scan of the same size: the scale between them is 1.
const cv::Mat kSquare(1000, 1000, CV_8UC1, cv::Scalar(255));

struct PointCase {
    const char* name;
    std::vector<cv::Point2d> scan;  // in list order; the template point sits at (500, 500)
    size_t all;
    size_t accepted;
    cv::Point2d partner;  // of the accepted pair
};

class PointPairs : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointPairs, NearerCandidatesAreRecordedAndTheNearestIsAccepted) {
    const PointCase& c = GetParam();
    analysis::LocationResult tp;
    analysis::LocationResult scan;
    tp.vecLocationPoint.push_back(point_at(500, 500));
    for (const cv::Point2d& p : c.scan) scan.vecLocationPoint.push_back(point_at(p.x, p.y));
    CPageMatcher m;
    ErLcpt2Info info;
    EXPECT_EQ(m.make_point_cups(1.0, 1.0, tp, scan, info), 0);
    EXPECT_EQ(info.vecMbPoints.size(), 1u);
    EXPECT_EQ(info.vecPtPoints.size(), c.scan.size());
    EXPECT_EQ(info.vecCupsAll.size(), c.all);
    ASSERT_EQ(info.vecCups.size(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(info.vecCups[0].mbPoint, cv::Point2d(500, 500));
        EXPECT_EQ(info.vecCups[0].ptPoint, c.partner);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointPairs,
    ::testing::Values(PointCase{"far_then_near", {{750, 500}, {600, 500}}, 2, 1, {600, 500}},
                      PointCase{"near_then_far", {{600, 500}, {750, 500}}, 1, 1, {600, 500}},
                      // 299.9 truncates to 299 and pairs; 300 itself does not.
                      PointCase{"just_inside", {{799.9, 500}}, 1, 1, {799.9, 500}},
                      PointCase{"at_the_limit", {{800, 500}}, 0, 0, {}},
                      // Equal whole-pixel distances: the later one is not nearer.
                      PointCase{"tie_keeps_first", {{600.2, 500}, {500, 600.7}}, 1, 1, {600.2, 500}},
                      PointCase{"not_a_number", {{kNaN, 500}, {kInf, kInf}, {1e300, -1e300}}, 0, 0, {}}),
    [](const ::testing::TestParamInfo<PointCase>& info) { return info.param.name; });

TEST(HandPairs, ScanPositionsAreScaledIntoTheTemplateFrame) {
    analysis::LocationResult tp;
    analysis::LocationResult scan;
    tp.vecLocationPoint.push_back(point_at(800, 400));
    scan.vecLocationPoint.push_back(point_at(400, 200));  // a scan at half the template's size
    CPageMatcher m;
    ErLcpt2Info info;
    EXPECT_EQ(m.make_point_cups(2.0, 2.0, tp, scan, info), 0);
    ASSERT_EQ(info.vecCups.size(), 1u);
    // The pair keeps the scan side in scan pixels.
    EXPECT_EQ(info.vecCups[0].ptPoint, cv::Point2d(400, 200));
}

TEST(HandPairs, CrossesPairOnlyWithTheSameArms) {
    analysis::LocationResult tp;
    analysis::LocationResult scan;
    tp.vecLocationCrossPoint = {cross_at(100, 100, 15), cross_at(900, 100, 3), cross_at(500, 900, 5)};
    scan.vecLocationCrossPoint = {
        cross_at(100, 100, 3),  // same place, other arms: no pair for the first template cross
        cross_at(890, 110, 3),  // pairs with the second
        cross_at(560, 960, 5),  // same arms as the third, met first ...
        cross_at(510, 905, 6),  // ... but this nearer one has other arms: the third gets no pair
    };
    CPageMatcher m;
    ErLcpt2Info info;
    EXPECT_EQ(m.make_cross_cups(1.0, 1.0, tp, scan, info), 0);
    EXPECT_EQ(info.vecMbPoints.size(), 3u);
    EXPECT_EQ(info.vecPtPoints.size(), 4u);
    ASSERT_EQ(info.vecCups.size(), 1u);
    EXPECT_EQ(info.vecCups[0].mbPoint, cv::Point2d(900, 100));
    EXPECT_EQ(info.vecCups[0].ptPoint, cv::Point2d(890, 110));
    // The farther same-arm cross was met before the nearer other-arm one and is recorded.
    EXPECT_EQ(info.vecCupsAll.size(), 2u);
}

struct QuadrantCase {
    const char* name;
    std::vector<cv::Point2d> points;  // template and scan alike
    int quadrants;
};

class Quadrants : public ::testing::TestWithParam<QuadrantCase> {};

TEST_P(Quadrants, CountTheQuadrantsOfThePairsTemplateSides) {
    const QuadrantCase& c = GetParam();
    analysis::LocationResult anchors;
    for (const cv::Point2d& p : c.points) anchors.vecLocationPoint.push_back(point_at(p.x, p.y));
    CPageMatcher m;
    ErLcpt2Info info;
    EXPECT_EQ(m.get_usable_points(kSquare, kSquare, anchors, anchors, info), 0);
    EXPECT_EQ(info.vecCups.size(), c.points.size());
    EXPECT_EQ(info.nQuadrants, c.quadrants);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Quadrants,
    ::testing::Values(QuadrantCase{"top_half_only", {{100, 100}, {900, 100}, {500, 300}}, 2},
                      QuadrantCase{"three_corners", {{100, 100}, {900, 100}, {100, 900}}, 3},
                      QuadrantCase{"four_corners", {{100, 100}, {900, 100}, {100, 900}, {900, 900}}, 4},
                      // On the centre lines a point counts as left and as top.
                      QuadrantCase{"on_the_centre_lines", {{500, 100}, {500, 900}, {100, 500}}, 2}),
    [](const ::testing::TestParamInfo<QuadrantCase>& info) { return info.param.name; });

// On the horizontal centre line a point counts as top, on either side: two of these three are in
// the top-left quadrant, one in the top-right.
INSTANTIATE_TEST_SUITE_P(
    CentreLines, Quadrants,
    ::testing::Values(QuadrantCase{"on_the_horizontal_centre_line", {{100, 500}, {900, 500}, {100, 100}}, 2}),
    [](const ::testing::TestParamInfo<QuadrantCase>& info) { return info.param.name; });

TEST(HandPairs, EmptyImagesGiveNoScaleAndNoPairs) {
    analysis::LocationResult anchors;
    for (double x : {100.0, 500.0, 900.0}) anchors.vecLocationPoint.push_back(point_at(x, x));
    const cv::Mat none;
    CPageMatcher m;
    for (const auto& images : {std::make_pair(none, kSquare), std::make_pair(kSquare, none)}) {
        ErLcpt2Info info;
        EXPECT_EQ(m.get_usable_points(images.first, images.second, anchors, anchors, info), -1);
        EXPECT_TRUE(info.vecCupsAll.empty());
        EXPECT_EQ(m.make_area_cups(1, 1, images.first, images.second, anchors, anchors, info), -1);
    }
}

// Template-to-scan: a rotation by 4 degrees, a scale of 0.9 and a shift.
cv::Point2d known_affine(const cv::Point2d& p) {
    const double a = 4 * CV_PI / 180;
    return {0.9 * (std::cos(a) * p.x - std::sin(a) * p.y) + 60,
            0.9 * (std::sin(a) * p.x + std::cos(a) * p.y) - 25};
}

// Scan-to-template: a perspective that no affine reproduces.
const double kKnownPerspective[9] = {1.1, 0.05, -30, -0.04, 1.05, 12, 1.2e-4, -0.8e-4, 1};

cv::Point2d apply_perspective(const double (&h)[9], const cv::Point2d& p) {
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

cv::Point2d apply_affine(const double (&a)[6], const cv::Point2d& p) {
    return {a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]};
}

const std::vector<cv::Point2d> kTemplatePoints = {{120, 130}, {1100, 140}, {150, 1600}, {1080, 1580}, {600, 800},
                                                  {300, 1200}};

ErLcpt2Info affine_pairs(size_t n) {
    ErLcpt2Info info;
    for (size_t i = 0; i < n; ++i) {
        info.vecMbPoints.push_back(kTemplatePoints[i]);
        info.vecCups.push_back({kTemplatePoints[i], known_affine(kTemplatePoints[i])});
    }
    info.vecCupsAll = info.vecCups;
    return info;
}

double worst_affine_error(const analysis::MatchResult& r) {
    double worst = 0;
    for (const cv::Point2d& p : kTemplatePoints) {
        const cv::Point2d back = apply_affine(r.affineInv, known_affine(p));
        worst = std::max(worst, std::hypot(back.x - p.x, back.y - p.y));
    }
    return worst;
}

TEST(HandTransform, ThreePairsGiveTheExactAffine) {
    CPageMatcher m;
    analysis::MatchResult r;
    ASSERT_EQ(m.get_transform_by_cups(affine_pairs(3), r, 1), 0);
    EXPECT_TRUE(r.mathed);
    EXPECT_FALSE(r.isPerspective);
    EXPECT_EQ(r.templateIndex, 1);
    EXPECT_EQ(r.orientation, 0);
    EXPECT_LT(worst_affine_error(r), 1e-3);
}

TEST(HandTransform, FourPairsGiveTheExactPerspective) {
    ErLcpt2Info info;
    const std::vector<cv::Point2d> scan = {{100, 90}, {1150, 120}, {130, 1650}, {1120, 1620}};
    for (const cv::Point2d& s : scan) info.vecCups.push_back({apply_perspective(kKnownPerspective, s), s});
    CPageMatcher m;
    analysis::MatchResult r;
    ASSERT_EQ(m.get_transform_by_cups(info, r, 0), 0);
    EXPECT_TRUE(r.mathed);
    EXPECT_TRUE(r.isPerspective);
    EXPECT_EQ(r.orientation, 0);
    for (const cv::Point2d& s : std::vector<cv::Point2d>{{600, 800}, {50, 1700}, {1200, 40}}) {
        const cv::Point2d want = apply_perspective(kKnownPerspective, s);
        const cv::Point2d got = apply_perspective(r.perspective, s);
        EXPECT_NEAR(got.x, want.x, 1e-2);
        EXPECT_NEAR(got.y, want.y, 1e-2);
    }
}

TEST(HandTransform, FiveOrMorePairsGoThroughTheRobustEstimate) {
    ErLcpt2Info info = affine_pairs(6);
    info.vecCups[4].ptPoint += cv::Point2d(80, -60);  // one pair marked on the wrong anchor
    CPageMatcher m;
    analysis::MatchResult r;
    ASSERT_EQ(m.get_transform_by_cups(info, r, 0), 0);
    EXPECT_TRUE(r.mathed);
    EXPECT_FALSE(r.isPerspective);
    EXPECT_EQ(r.matched, 5);
    EXPECT_EQ(r.total, 6);
    EXPECT_NEAR(r.scale, 0.9, 1e-3);
    EXPECT_LT(worst_affine_error(r), 0.05);
    // The template-to-scan side is written too.
    const cv::Point2d p = apply_affine(r.affine, kTemplatePoints[0]);
    EXPECT_NEAR(p.x, known_affine(kTemplatePoints[0]).x, 0.05);
}

TEST(HandTransform, GetAffineMatixEstimatesFromEveryRecordedPair) {
    ErLcpt2Info info = affine_pairs(4);
    info.vecCupsAll.push_back({kTemplatePoints[5], known_affine(kTemplatePoints[5])});
    CPageMatcher m;
    analysis::MatchResult r;
    ASSERT_EQ(m.get_affine_matix(info, r, 1), 0);
    EXPECT_EQ(r.matched, 5);
    EXPECT_EQ(r.total, 4);  // the template-side positions collected
    EXPECT_EQ(r.templateIndex, 1);
    EXPECT_LT(worst_affine_error(r), 0.05);
}

TEST(HandTransform, TooFewOrDegeneratePairsLeaveTheRecordUntouched) {
    ErLcpt2Info collinear;
    for (double x : {100.0, 500.0, 900.0}) collinear.vecCups.push_back({{x, x}, {x / 2, x / 2}});
    ErLcpt2Info collinearFour = collinear;
    collinearFour.vecCups.push_back({{1300, 1300}, {650, 650}});
    ErLcpt2Info two = affine_pairs(2);
    CPageMatcher m;
    for (const ErLcpt2Info* info : {&two, &collinear, &collinearFour}) {
        analysis::MatchResult r;
        r.status = 5;
        EXPECT_EQ(m.get_transform_by_cups(*info, r, 0), -1);
        EXPECT_FALSE(r.mathed);
        EXPECT_FALSE(r.isPerspective);
        EXPECT_EQ(r.templateIndex, -1);
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(m.get_affine_matix(*info, r, 0), -1);
        EXPECT_FALSE(r.mathed);
    }
}

// A gray scan of known transform of a generated sheet's first page, and the anchor areas of the
// page marked on it by hand: each box a little off the printed area.
struct MarkedAreas {
    MarkedAreas() : sheet(gray_layout(), "hand_areas") {
        sg::ScanParams params;
        params.rotationDeg = 3;
        params.scale = 0.9;
        params.shiftX = 12;
        params.colour = false;
        scan = sheet.gen.scan_page_with(sheet.gen.template_image(0), 0, params);
        tpGray = sheet.gen.template_image(0);
        const preinfo::PaperTemplateInfo& tp = sheet.pages[0];
        tpAnchors.vecLocationArea = tp.vecLocationArea;
        for (const preinfo::LocationArea& a : tp.vecLocationArea) {
            const cv::Point2d c = apply_perspective(scan.truth.templateToScan, {a.box.centerx, a.box.centery});
            preinfo::LocationArea marked = a;
            marked.box = {c.x + 4, c.y - 3, a.box.width * 0.9, a.box.height * 0.9};
            scanAnchors.vecLocationArea.push_back(marked);
        }
    }
    static sg::SheetLayout gray_layout() {
        sg::SheetLayout layout = sg::standard_layout();
        layout.colour = false;
        return layout;
    }
    int pair(const analysis::LocationResult& tpSide, const analysis::LocationResult& scanSide,
             ErLcpt2Info& info) const {
        CPageMatcher m;
        return m.make_area_cups(static_cast<double>(tpGray.cols) / scan.image.cols,
                                static_cast<double>(tpGray.rows) / scan.image.rows, tpGray, scan.image, tpSide,
                                scanSide, info);
    }
    // Every pair's scan side lies where the scan truly shows its template side.
    void expect_true_pairs(const ErLcpt2Info& info, size_t count) const {
        ASSERT_EQ(info.vecCups.size(), count);
        EXPECT_EQ(info.vecCupsAll.size(), count);
        EXPECT_EQ(info.vecMbPoints.size(), count);
        EXPECT_EQ(info.vecPtPoints.size(), count);
        for (const ErLcpt2Info::Cups& c : info.vecCups) {
            const cv::Point2d truth = apply_perspective(scan.truth.templateToScan, c.mbPoint);
            EXPECT_LT(std::hypot(truth.x - c.ptPoint.x, truth.y - c.ptPoint.y), 2.0);
        }
    }

    quarn::testing::GeneratedSheet sheet;
    sg::GeneratedScan scan;
    cv::Mat tpGray;
    analysis::LocationResult tpAnchors;
    analysis::LocationResult scanAnchors;
};

// Anchor areas of a generated sheet, marked on a scan of known transform: each pairs with the
// printed area, its scan side where the scan truly shows the area's centre.
TEST(HandAreas, AreasPairByOverlapAndFeaturesAtTheirTruePlace) {
    MarkedAreas f;
    ASSERT_GE(f.tpAnchors.vecLocationArea.size(), 2u);
    const size_t printed = f.tpAnchors.vecLocationArea.size();
    // A further area marked where the sheet has none: nothing to match there.
    preinfo::LocationArea stray = f.tpAnchors.vecLocationArea[0];
    stray.box.centery += 600;
    f.tpAnchors.vecLocationArea.push_back(stray);

    ErLcpt2Info info;
    EXPECT_EQ(f.pair(f.tpAnchors, f.scanAnchors, info), 0);
    f.expect_true_pairs(info, printed);
}

// A hand-marked area box that cannot be cut from its image (reaching past it, of negative size,
// or at a place no image has), on the template side or on the scan side, loses its own area
// only: the areas after it still pair. Each bad template box is the first printed area's box
// changed, listed first, so that it overlaps that area's scan box and is paired with it.
TEST(HandAreas, AnAreaBoxThatNoImageHoldsLosesOnlyItsArea) {
    enum Change { PastRight, PastTop, NegativeSize, NoPlace, ScanPastTop, ScanNoPlace };
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"template box past the right edge", PastRight}, {"template box past the top edge", PastTop},
        {"template box of negative size", NegativeSize}, {"template box at no place", NoPlace},
        {"scan box past the top edge", ScanPastTop},     {"scan box at no place", ScanNoPlace},
    };
    const MarkedAreas f;
    const size_t printed = f.tpAnchors.vecLocationArea.size();
    ASSERT_GE(printed, 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analysis::LocationResult tpAnchors = f.tpAnchors;
        analysis::LocationResult scanAnchors = f.scanAnchors;
        preinfo::LocationArea bad = tpAnchors.vecLocationArea[0];
        preinfo::CenterBox& b = bad.box;
        switch (c.change) {
            case PastRight: b.width = 2 * (f.tpGray.cols - b.centerx) + 20; break;
            case PastTop: b.height = 2 * b.centery + 20; break;
            case NegativeSize: b.width = -b.width; b.height = -b.height; break;
            case NoPlace: b.centerx = kNaN; break;
            case ScanPastTop: {
                preinfo::CenterBox& partner = scanAnchors.vecLocationArea[0].box;
                partner.height = 2 * partner.centery + 20;
                break;
            }
            case ScanNoPlace: b.centery = kInf; break;
        }
        if (c.change == ScanNoPlace) scanAnchors.vecLocationArea.insert(scanAnchors.vecLocationArea.begin(), bad);
        if (c.change != ScanNoPlace && c.change != ScanPastTop)
            tpAnchors.vecLocationArea.insert(tpAnchors.vecLocationArea.begin(), bad);

        ErLcpt2Info info;
        EXPECT_EQ(f.pair(tpAnchors, scanAnchors, info), 0);
        // A scan box past the scan's edge loses the template area it pairs with.
        f.expect_true_pairs(info, c.change == ScanPastTop ? printed - 1 : printed);
    }
}

TEST(HandAreas, BoxesThatNoImageHoldsPairNothingAndCrashNothing) {
    analysis::LocationResult tp;
    preinfo::LocationArea a;
    a.box = {300, 300, 100, 60};
    tp.vecLocationArea.push_back(a);
    struct Bad {
        const char* name;
        preinfo::CenterBox box;
    };
    const Bad cases[] = {{"nan", {kNaN, 300, 100, 60}},
                         {"infinite", {300, kInf, 100, 60}},
                         {"huge", {1e15, 1e15, 1e15, 1e15}},
                         {"outside_the_scan", {1500, 300, 100, 60}},
                         {"negative_size", {300, 300, -100, -60}}};
    CPageMatcher m;
    for (const Bad& c : cases) {
        analysis::LocationResult scan;
        preinfo::LocationArea s;
        s.box = c.box;
        scan.vecLocationArea.push_back(s);
        ErLcpt2Info info;
        m.make_area_cups(1, 1, kSquare, kSquare, tp, scan, info);
        EXPECT_TRUE(info.vecCups.empty()) << c.name;
        ErLcpt2Info all;
        EXPECT_EQ(m.get_usable_points(kSquare, kSquare, tp, scan, all), 0) << c.name;
    }
}

// Area boxes at the image's edges: a box of whole pixels that ends exactly on the image's right or
// bottom edge, or starts exactly on its left or top edge, is cut and pairs; one pixel further it
// cannot be cut and pairs nothing, on the template side and on the scan side alike. Each case
// crops the two images of MarkedAreas so that one area's box meets the crop's edge, and keeps that
// one area on both sides.
enum class Side { Template, Scan };
enum class Edge { Right, Bottom, Left, Top };

// The box moved to whole pixels (left, top, width and height), as it is cut.
preinfo::CenterBox whole_pixels(const preinfo::CenterBox& b) {
    const double left = std::floor(b.get_left()), top = std::floor(b.get_top());
    const double width = std::floor(b.width), height = std::floor(b.height);
    return {left + width / 2, top + height / 2, width, height};
}

cv::Rect rect_of(const preinfo::CenterBox& b) {
    return cv::Rect(static_cast<int>(b.get_left()), static_cast<int>(b.get_top()), static_cast<int>(b.width),
                    static_cast<int>(b.height));
}

preinfo::CenterBox moved(preinfo::CenterBox b, const cv::Point& origin) {
    b.centerx -= origin.x;
    b.centery -= origin.y;
    return b;
}

struct EdgeCase {
    const char* name;
    Side side;
    Edge edge;
    int past;  // pixels past the edge: 0 meets it
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// One MarkedAreas for the edge cases below.
const MarkedAreas& marked_areas() {
    static const MarkedAreas fixture;
    return fixture;
}

class HandAreaEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(HandAreaEdges, ABoxMeetingTheEdgeIsCutAndOnePixelPastIsNot) {
    const EdgeCase& c = GetParam();
    const MarkedAreas& f = marked_areas();
    const preinfo::CenterBox tpBox = whole_pixels(f.tpAnchors.vecLocationArea[0].box);
    const preinfo::CenterBox scanBox = whole_pixels(f.scanAnchors.vecLocationArea[0].box);
    const double sx = static_cast<double>(f.tpGray.cols) / f.scan.image.cols;
    const double sy = static_cast<double>(f.tpGray.rows) / f.scan.image.rows;

    // The crop of each image: the tested side's ends (or starts) on its box's edge, or `past`
    // pixels inside the box; a crop from the left or top moves the other image's origin to about
    // the same place of the page, short of its own box, so that the two boxes still overlap.
    cv::Rect tpCrop(0, 0, f.tpGray.cols, f.tpGray.rows);
    cv::Rect scanCrop(0, 0, f.scan.image.cols, f.scan.image.rows);
    const bool onTemplate = c.side == Side::Template;
    cv::Rect& crop = onTemplate ? tpCrop : scanCrop;
    const cv::Rect box = rect_of(onTemplate ? tpBox : scanBox);
    const cv::Rect otherBox = rect_of(onTemplate ? scanBox : tpBox);
    cv::Rect& other = onTemplate ? scanCrop : tpCrop;
    const double toOtherX = onTemplate ? 1 / sx : sx, toOtherY = onTemplate ? 1 / sy : sy;
    switch (c.edge) {
        case Edge::Right: crop.width = box.x + box.width - c.past; break;
        case Edge::Bottom: crop.height = box.y + box.height - c.past; break;
        case Edge::Left:
            crop.x = box.x + c.past;
            other.x = std::min(static_cast<int>(crop.x * toOtherX), otherBox.x);
            break;
        case Edge::Top:
            crop.y = box.y + c.past;
            other.y = std::min(static_cast<int>(crop.y * toOtherY), otherBox.y);
            break;
    }
    crop.width -= crop.x;
    crop.height -= crop.y;
    other.width -= other.x;
    other.height -= other.y;

    analysis::LocationResult tpSide;
    analysis::LocationResult scanSide;
    tpSide.vecLocationArea.push_back(f.tpAnchors.vecLocationArea[0]);
    tpSide.vecLocationArea[0].box = moved(tpBox, tpCrop.tl());
    scanSide.vecLocationArea.push_back(f.scanAnchors.vecLocationArea[0]);
    scanSide.vecLocationArea[0].box = moved(scanBox, scanCrop.tl());
    CPageMatcher m;
    ErLcpt2Info info;
    EXPECT_EQ(m.make_area_cups(sx, sy, f.tpGray(tpCrop), f.scan.image(scanCrop), tpSide, scanSide, info), 0);
    if (c.past > 0) {
        EXPECT_TRUE(info.vecCups.empty());
        return;
    }
    ASSERT_EQ(info.vecCups.size(), 1u);
    const cv::Point2d tpPoint = info.vecCups[0].mbPoint + cv::Point2d(tpCrop.tl());
    const cv::Point2d scanPoint = info.vecCups[0].ptPoint + cv::Point2d(scanCrop.tl());
    const cv::Point2d truth = apply_perspective(f.scan.truth.templateToScan, tpPoint);
    EXPECT_LT(std::hypot(truth.x - scanPoint.x, truth.y - scanPoint.y), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandAreaEdges,
    ::testing::Values(EdgeCase{"template_right", Side::Template, Edge::Right, 0},
                      EdgeCase{"template_past_right", Side::Template, Edge::Right, 1},
                      EdgeCase{"template_bottom", Side::Template, Edge::Bottom, 0},
                      EdgeCase{"template_past_bottom", Side::Template, Edge::Bottom, 1},
                      EdgeCase{"template_left", Side::Template, Edge::Left, 0},
                      EdgeCase{"template_past_left", Side::Template, Edge::Left, 1},
                      EdgeCase{"template_top", Side::Template, Edge::Top, 0},
                      EdgeCase{"template_past_top", Side::Template, Edge::Top, 1},
                      EdgeCase{"scan_right", Side::Scan, Edge::Right, 0},
                      EdgeCase{"scan_past_right", Side::Scan, Edge::Right, 1},
                      EdgeCase{"scan_bottom", Side::Scan, Edge::Bottom, 0},
                      EdgeCase{"scan_past_bottom", Side::Scan, Edge::Bottom, 1},
                      EdgeCase{"scan_left", Side::Scan, Edge::Left, 0},
                      EdgeCase{"scan_past_left", Side::Scan, Edge::Left, 1},
                      EdgeCase{"scan_top", Side::Scan, Edge::Top, 0},
                      EdgeCase{"scan_past_top", Side::Scan, Edge::Top, 1}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// The pairing of hand-marked area boxes by overlap, at its edge: a template box of 800 x 1300
// about one printed area on a white page of 2480 x 3508 (A4 at 300 dpi), and a scan box about the
// same area on the same page; both are grown by
// 100 pixels (200 upwards) and pair when the overlap of the grown boxes is more than a tenth of
// their union. A scan box of 200 x 100 grows to exactly a tenth of the template's grown box; one
// pixel wider, or 211 x 90, just more.
struct OverlapCase {
    const char* name;
    int width;
    int height;
    bool pairs;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class HandAreaOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(HandAreaOverlap, BoxesPairFromJustOverATenthOfTheirGrownBoxes) {
    const OverlapCase& c = GetParam();
    const MarkedAreas& f = marked_areas();
    const cv::Rect printed = rect_of(whole_pixels(f.tpAnchors.vecLocationArea[0].box));
    const cv::Point centre(1240, 1754);
    cv::Mat page(3508, 2480, CV_8UC1, cv::Scalar(255));
    f.tpGray(printed).copyTo(page(cv::Rect(centre.x - printed.width / 2, centre.y - printed.height / 2, printed.width,
                                           printed.height)));
    analysis::LocationResult tpSide;
    analysis::LocationResult scanSide;
    preinfo::LocationArea area;
    area.box = {static_cast<double>(centre.x), static_cast<double>(centre.y), 800, 1300};
    tpSide.vecLocationArea.push_back(area);
    area.box = {static_cast<double>(centre.x), static_cast<double>(centre.y), static_cast<double>(c.width),
                static_cast<double>(c.height)};
    scanSide.vecLocationArea.push_back(area);
    CPageMatcher m;
    ErLcpt2Info info;
    EXPECT_EQ(m.make_area_cups(1, 1, page, page, tpSide, scanSide, info), 0);
    ASSERT_EQ(info.vecCups.size(), c.pairs ? 1u : 0u);
    if (c.pairs) {
        EXPECT_LT(cv::norm(info.vecCups[0].ptPoint - cv::Point2d(centre)), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandAreaOverlap,
                         ::testing::Values(OverlapCase{"exactly_a_tenth", 200, 100, false},
                                           OverlapCase{"a_column_more", 201, 100, true},
                                           OverlapCase{"wider_and_lower", 211, 90, true}),
                         [](const ::testing::TestParamInfo<OverlapCase>& info) { return info.param.name; });

// A letter drawn as the tests below draw them.
void draw_letter(cv::Mat& img, char letter, const cv::Point& at, double size) {
    cv::putText(img, std::string(1, letter), at, cv::FONT_HERSHEY_SIMPLEX, size, cv::Scalar(0), 2);
}

// An area's cut and an identical copy of it pair from six matching features on: a letter that
// gives five keypoints is no anchor, one that gives six is.
TEST(HandAreaFeatures, ACutPairsFromSixMatchingFeaturesOn) {
    const struct {
        char letter;
        double size;
        size_t keyPoints;
        bool pairs;
    } cases[] = {{'F', 0.5, 5, false}, {'F', 0.6, 6, true}, {'L', 0.8, 5, false}, {'L', 0.7, 6, true}};
    const cv::Ptr<cv::Feature2D> detector = quarn::create_feature_detector();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " at " + std::to_string(c.size));
        cv::Mat cut(80, 80, CV_8UC1, cv::Scalar(255));
        draw_letter(cut, c.letter, {25, 55}, c.size);
        std::vector<cv::KeyPoint> keyPoints;
        cv::Mat descriptors;
        quarn::describe_blurred(detector, cut, keyPoints, descriptors);
        ASSERT_EQ(keyPoints.size(), c.keyPoints);
        cv::Point2d tpPoint(-1, -1);
        cv::Point2d scanPoint(-1, -1);
        match_area_center(cut, cut, tpPoint, scanPoint);
        EXPECT_EQ(tpPoint.x > 0, c.pairs);
        if (c.pairs) {
            EXPECT_LT(cv::norm(scanPoint - tpPoint), 0.5);
        }
    }
}

// Six matching features pair a cut only while they are more than a tenth of the template cut's
// keypoints: the template cut is a white page with an F in its middle (6 keypoints) and other
// letters around it, the scan cut the F alone; 59 keypoints in all pair, 60 do not.
TEST(HandAreaFeatures, MatchingFeaturesPairFromMoreThanATenthOfTheTemplateCutsKeyPoints) {
    const struct {
        const char* extra;  // letters along the bottom (f: a smaller F)
        size_t keyPoints;
        bool pairs;
    } cases[] = {{"N", 59, true}, {"Tf", 60, false}};
    const cv::Ptr<cv::Feature2D> detector = quarn::create_feature_detector();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("extra letters ") + c.extra);
        cv::Mat page(480, 480, CV_8UC1, cv::Scalar(255));
        draw_letter(page, 'F', {225, 255}, 0.6);
        const std::string top = "ATUMNL";
        for (size_t k = 0; k < top.size(); ++k) draw_letter(page, top[k], {25 + static_cast<int>(k) * 75, 55}, 0.6);
        for (int k = 0; c.extra[k]; ++k)
            draw_letter(page, c.extra[k] == 'f' ? 'F' : c.extra[k], {25 + k * 75, 430}, c.extra[k] == 'f' ? 0.5 : 0.6);
        std::vector<cv::KeyPoint> keyPoints;
        cv::Mat descriptors;
        quarn::describe_blurred(detector, page, keyPoints, descriptors);
        ASSERT_EQ(keyPoints.size(), c.keyPoints);
        cv::Point2d tpPoint(-1, -1);
        cv::Point2d scanPoint(-1, -1);
        match_area_center(page, page(cv::Rect(200, 200, 80, 80)).clone(), tpPoint, scanPoint);
        EXPECT_EQ(tpPoint.x > 0, c.pairs);
    }
}

}  // namespace

// The size at which a hand-marked area is described: an area of any real size as it is, one
// larger than the budget reduced to fit it, whatever a person drew.
TEST(HandAreaWorkSize, AreasOfARealSizeAreDescribedAsTheyAreAndLargerOnesWithinTheBudget) {
    const cv::Size real[] = {{177, 71}, {2058, 108}, {1024, 1024}, {1, 1}, {0, 0}};
    for (const cv::Size& s : real) EXPECT_EQ(hand_area_work_size(s), s) << s;

    const struct {
        const char* name;
        cv::Size cut;
        bool proportions;  // kept to a pixel
    } larger[] = {
        {"one pixel over", {1025, 1024}, true},
        {"a 300-dpi page", {2480, 3508}, true},
        {"a 600-dpi A3 page", {7016, 9921}, true},
        {"a strip one pixel high", {4000000, 1}, false},
        {"a strip one pixel wide", {1, 3000000}, false},
    };
    for (const auto& c : larger) {
        SCOPED_TRACE(c.name);
        const cv::Size w = hand_area_work_size(c.cut);
        EXPECT_LE(static_cast<double>(w.width) * w.height, kMaxHandAreaPixels);
        EXPECT_GE(w.width, 1);
        EXPECT_GE(w.height, 1);
        EXPECT_LE(w.width, c.cut.width);
        EXPECT_LE(w.height, c.cut.height);
        if (c.proportions) {
            EXPECT_GT(static_cast<double>(w.width) * w.height, 0.99 * kMaxHandAreaPixels);
            EXPECT_NEAR(static_cast<double>(w.width) / w.height, static_cast<double>(c.cut.width) / c.cut.height,
                        1.0 / w.height + 1.0 / w.width);
        }
    }
}

// An area marked as large as the page on both sides (beyond the budget on the template side) is
// described reduced and still pairs where the scan truly shows the page's centre.
TEST(HandAreaWorkSize, AnAreaThePageSizePairsAtItsTruePlace) {
    const MarkedAreas f;
    ASSERT_NE(hand_area_work_size(f.tpGray.size()), f.tpGray.size());
    analysis::LocationResult tpSide;
    analysis::LocationResult scanSide;
    preinfo::LocationArea page;
    page.box = {f.tpGray.cols / 2.0, f.tpGray.rows / 2.0, static_cast<double>(f.tpGray.cols),
                static_cast<double>(f.tpGray.rows)};
    tpSide.vecLocationArea.push_back(page);
    page.box = {f.scan.image.cols / 2.0, f.scan.image.rows / 2.0, static_cast<double>(f.scan.image.cols),
                static_cast<double>(f.scan.image.rows)};
    scanSide.vecLocationArea.push_back(page);

    ErLcpt2Info info;
    EXPECT_EQ(f.pair(tpSide, scanSide, info), 0);
    f.expect_true_pairs(info, 1);
}
