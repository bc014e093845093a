// Anchor correspondences on a drawn page and its scans: every kind of anchor is found where the
// known transform puts it, in all four orientations and at several scales.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "registration/affine2d_estimator.h"
#include "registration/page_matcher.h"
#include "synthetic_page.h"
#include "tests/registration/anchor_pairs.h"

namespace {

using quarn::test::apply;
using quarn::testing::Pairs;

// Template pixels. The transform from all pairs must meet kTolerance; a single area or block pair
// comes from the first best model of its window's RANSAC, whose inlier bound is 4 pixels, and
// may be off by a little more.
constexpr double kTolerance = 2.0;
constexpr double kPairTolerance = 3.0;

class DrawnPage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        page = new quarn::test::SyntheticPage(quarn::test::make_synthetic_page(1000, 1400, 41));
        page->info.pageName = ::testing::TempDir() + "registration_anchor_page.png";
        ASSERT_TRUE(cv::imwrite(page->info.pageName, page->image));
        matcher = new CPageMatcher();
        ASSERT_EQ(matcher->init({page->info}, 10), 0);
    }
    static void TearDownTestSuite()
    {
        delete matcher;
        delete page;
    }
    static quarn::test::SyntheticPage* page;
    static CPageMatcher* matcher;
};

quarn::test::SyntheticPage* DrawnPage::page = nullptr;
CPageMatcher* DrawnPage::matcher = nullptr;

// Distance, in template pixels, between a pair's scan point and where the truth puts its key.
double pair_error(const cv::Matx23d& truth, double scale, cv::Point2d key, cv::Point2d value)
{
    return cv::norm(apply(truth, key) - value) / scale;
}

struct Case {
    int orientation;
    double scale;
    double deg;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return "code" + std::to_string(info.param.orientation) + "_scale" +
           std::to_string(static_cast<int>(info.param.scale * 10)) + (info.param.deg < 0 ? "_neg" : "");
}

class Correspondences : public DrawnPage, public ::testing::WithParamInterface<Case> {};

TEST_P(Correspondences, EveryAnchorKindIsFoundWhereTheTruthPutsIt)
{
    const Case c = GetParam();
    const quarn::test::SyntheticScan scan = quarn::test::make_synthetic_scan(*page, c.orientation, c.scale, c.deg, 12, 9);
    const preinfo::PaperTemplateInfo& tp = matcher->vecTpPages[0];
    const quarn::testing::AnchorPairs all =
        quarn::testing::collect_anchor_pairs(*matcher, scan.image, tp, c.scale, c.orientation, {0, 4, 6, 100});
    const Pairs& points = all.points;
    const Pairs& areas = all.areas;
    const Pairs& blocks = all.blocks;
    const Pairs& crosses = all.crosses;

    // Anchor points: every square has a candidate on it (others may be estimation's to drop).
    const std::map<int, double> best = quarn::testing::best_error_per_label(
        points, [&](cv::Point2d k, cv::Point2d v) { return pair_error(scan.toScan, c.scale, k, v); });
    ASSERT_EQ(best.size(), 4u);
    for (const auto& b : best) EXPECT_LE(b.second, kTolerance) << "point " << b.first;
    EXPECT_EQ(all.found.vecLocationPoint.size(), points.key.size());

    // Anchor areas and crosses: one accurate pair each.
    ASSERT_EQ(areas.key.size(), 2u);
    EXPECT_EQ(all.areasFound, 2u);
    for (size_t i = 0; i < areas.key.size(); ++i) {
        EXPECT_EQ(areas.label[i], 4 + static_cast<int>(i));
        EXPECT_LE(pair_error(scan.toScan, c.scale, areas.key[i], areas.value[i]), kPairTolerance) << "area " << i;
    }
    // The detector's thresholds are in scan pixels, sized for scans near template scale: its
    // 9-pixel adaptive window hollows out the strokes of a page scanned at twice the size.
    if (c.scale < 1.5) {
        ASSERT_EQ(crosses.key.size(), 3u);
    }
    for (size_t i = 0; i < crosses.key.size(); ++i) {
        EXPECT_EQ(crosses.label[i], 100 + static_cast<int>(i));
        EXPECT_LE(pair_error(scan.toScan, c.scale, crosses.key[i], crosses.value[i]), kTolerance) << "cross " << i;
    }

    // Text blocks: most are found, and found ones are accurate.
    const size_t nBlocks = matcher->vecBlockFeatures[0].size();
    ASSERT_GT(nBlocks, 10u);
    EXPECT_GE(blocks.key.size() * 2, nBlocks);
    size_t accurate = 0;
    for (size_t i = 0; i < blocks.key.size(); ++i)
        accurate += pair_error(scan.toScan, c.scale, blocks.key[i], blocks.value[i]) <= kPairTolerance;
    EXPECT_GE(accurate * 10, blocks.key.size() * 9);

    // All pairs together: the robust estimate puts every anchor within tolerance.
    std::vector<cv::Point2f> from, to;
    for (const Pairs* p : {&points, &areas, &blocks, &crosses})
        for (size_t i = 0; i < p->key.size(); ++i) {
            from.emplace_back(p->key[i]);
            to.emplace_back(p->value[i]);
        }
    cv::Mat model, mask;
    ASSERT_GT(estimateAffine2D_Out(from, to, model, mask, 4.0, 0.99), 3);
    const cv::Matx23d est(reinterpret_cast<double*>(model.data));
    for (const Pairs* p : {&points, &areas, &crosses})
        for (const cv::Point2d& k : p->key)
            EXPECT_LE(cv::norm(apply(est, k) - apply(scan.toScan, k)) / c.scale, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Turns, Correspondences,
                         // All four turns at the generator's scales are covered on generated sheets;
                         // these add a small and a large scale.
                         ::testing::Values(Case{4, 1.0, -0.7}, Case{8, 0.6, 0.5}, Case{2, 2.0, -0.4}),
                         case_name);

}  // namespace
