// Correspondences on generated sheets: filled pages of the standard two-page sheet, scanned with
// the generator's distortions in all four orientations. Every printed anchor must get a pair
// whose scan point lies within 2 template pixels of where the true transform puts it.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "registration/page_matcher.h"
#include "tests/registration/anchor_pairs.h"
#include "tests/registration/generated_sheet.h"

namespace {

using quarn::testing::Pairs;

constexpr double kTolerance = 2.0;  // template pixels

cv::Point2d project(const double* H, cv::Point2d p)
{
    const double w = H[6] * p.x + H[7] * p.y + H[8];
    return {(H[0] * p.x + H[1] * p.y + H[2]) / w, (H[3] * p.x + H[4] * p.y + H[5]) / w};
}

class StandardSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sheet = std::make_unique<quarn::testing::GeneratedSheet>(quarn::sheetgen::standard_layout(), "sheetgen");
        matcher = std::make_unique<CPageMatcher>();
        ASSERT_EQ(matcher->init(sheet->pages, sheet->gen.card_type()), 0);
    }
    static void TearDownTestSuite()
    {
        matcher.reset();
        sheet.reset();
    }
    static inline std::unique_ptr<quarn::testing::GeneratedSheet> sheet;
    static inline std::unique_ptr<CPageMatcher> matcher;
};

struct Case {
    int page;
    int orientation;
    uint64_t seed;
};

class GeneratedScans : public StandardSheet, public ::testing::WithParamInterface<Case> {};

TEST_P(GeneratedScans, AnchorPairsGiveTheTrueTransform)
{
    const Case c = GetParam();
    quarn::sheetgen::ScanOptions options;
    options.fixedOrientation = c.orientation;
    const quarn::sheetgen::SheetGenerator& gen = sheet->gen;
    const quarn::sheetgen::PaperFilling filling = gen.plan_paper(c.seed, 1);
    const quarn::sheetgen::GeneratedScan scan = gen.scan_page(gen.filled_page(filling, c.page), c.page, c.seed, options);
    ASSERT_FALSE(scan.image.empty());
    ASSERT_EQ(scan.truth.orientation, c.orientation);
    cv::Mat gray;
    if (scan.image.channels() == 3)
        cv::cvtColor(scan.image, gray, cv::COLOR_BGR2GRAY);
    else
        gray = scan.image;

    const preinfo::PaperTemplateInfo& tp = matcher->vecTpPages[c.page];
    // The scale the identification derives: the ratio of the diagonals.
    const double s = std::hypot(gray.cols, gray.rows) / std::hypot(tp.width, tp.height);
    const int P = static_cast<int>(tp.vecLocationPoint.size());
    const int A = static_cast<int>(matcher->page_features(matcher->vecAreaFeatures, tp.index).size());
    const int B = static_cast<int>(matcher->page_features(matcher->vecBlockFeatures, tp.index).size());
    ASSERT_GT(P, 0);
    ASSERT_GT(A, 0);
    ASSERT_GT(B, 0);
    ASSERT_FALSE(tp.vecLocationCrossPoint.empty());

    const quarn::testing::AnchorPairs all =
        quarn::testing::collect_anchor_pairs(*matcher, gray, tp, s, c.orientation, {0, P, P + A, P + A + B});
    const analysis::LocationResult& found = all.found;
    const Pairs& points = all.points;
    const Pairs& areas = all.areas;
    const Pairs& blocks = all.blocks;
    const Pairs& crosses = all.crosses;

    const double* toScan = scan.truth.templateToScan;
    auto error = [&](cv::Point2d k, cv::Point2d v) { return cv::norm(project(toScan, k) - v) / s; };

    // Points, areas and crosses: every anchor has a pair on it. A label may carry further pairs
    // (other marks of the same size or shape in the window); estimation drops them.
    for (const Pairs* p : {&points, &areas, &crosses}) {
        std::map<int, double> best = quarn::testing::best_error_per_label(*p, error);
        const int first = p == &points ? 0 : p == &areas ? P : P + A + B;
        const int count = p == &points ? P : p == &areas ? A : static_cast<int>(tp.vecLocationCrossPoint.size());
        for (int label = first; label < first + count; ++label) {
            ASSERT_TRUE(best.count(label)) << "no pair for anchor label " << label;
            EXPECT_LE(best[label], kTolerance) << "anchor label " << label;
        }
    }
    EXPECT_EQ(found.vecLocationPoint.size(), points.key.size());
    EXPECT_EQ(found.vecLocationCrossPoint.size(), crosses.key.size());
    EXPECT_EQ(found.vecLocationArea.size(), areas.key.size() + blocks.key.size());

    // Text blocks: most are found, and most found ones are accurate. Repeated print (question
    // headings of the same shape) can pull a block's window match a few pixels off; estimation
    // drops such pairs.
    EXPECT_GE(blocks.key.size() * 2, static_cast<size_t>(B));
    size_t accurate = 0;
    for (size_t i = 0; i < blocks.key.size(); ++i) accurate += error(blocks.key[i], blocks.value[i]) <= kTolerance;
    EXPECT_GE(accurate * 3, blocks.key.size() * 2);
}

INSTANTIATE_TEST_SUITE_P(Turns, GeneratedScans,
                         ::testing::Values(Case{0, 1, 101}, Case{1, 2, 102}, Case{0, 4, 103}, Case{1, 8, 104},
                                           Case{1, 1, 105}, Case{0, 2, 106}, Case{1, 4, 107}, Case{0, 8, 108}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return "page" + std::to_string(i.param.page) + "_code" + std::to_string(i.param.orientation);
                         });

}  // namespace
