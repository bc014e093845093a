// The choices of anchor-based identification: the orientation kept for a page, and the page kept
// for a scan by its score and the acceptance limits of plain and full mode.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "common/card_types.h"
#include "registration/page_matcher.h"

namespace {

// ---- The orientation kept among a page's successful attempts ----

analysis::MatchResult attempt(int code, int matched, int total = 6) {
    analysis::MatchResult r;
    r.mathed = true;
    r.templateIndex = 0;
    r.orientation = code;
    r.matched = matched;
    r.total = total;
    return r;
}

struct OrientationCase {
    const char* name;
    std::vector<analysis::MatchResult> found;
    int expected;  // position in found, -1 for none
};

class OrientationChoice : public ::testing::TestWithParam<OrientationCase> {};

// Without a template image the anchors decide alone: most matched, the earlier among equals, never
// an attempt with none.
TEST_P(OrientationChoice, MostMatchedEarliestAmongEquals) {
    const OrientationCase& c = GetParam();
    CPageMatcher matcher;
    matcher.vecTpPages.resize(1);
    matcher.vecTpPages[0].width = 1000;
    matcher.vecTpPages[0].height = 1400;
    const cv::Mat scan(1400, 1000, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(matcher.choose_orientation(scan, c.found), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrientationChoice,
    ::testing::Values(OrientationCase{"equal_counts_keep_the_earlier", {attempt(1, 6), attempt(4, 6)}, 0},
                      OrientationCase{"three_equal_keep_the_first", {attempt(2, 3), attempt(4, 3), attempt(8, 3)}, 0},
                      OrientationCase{"a_later_better_wins", {attempt(1, 5), attempt(4, 6)}, 1},
                      OrientationCase{"an_earlier_better_stays", {attempt(2, 6), attempt(8, 5)}, 0},
                      OrientationCase{"none_matched_is_never_kept", {attempt(1, 0)}, -1},
                      OrientationCase{"none_matched_before_one", {attempt(1, 0), attempt(4, 1)}, 1},
                      OrientationCase{"nothing_found", {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The page kept among the pages' choices ----

analysis::MatchResult page_result(int page, int matched, int total, bool mathed = true) {
    analysis::MatchResult r = attempt(1, matched, total);
    r.templateIndex = page;
    r.mathed = mathed;
    return r;
}

struct PageCase {
    const char* name;
    bool full;
    std::vector<analysis::MatchResult> results;  // one per page, in page order
    int expected;
};

class PageChoice : public ::testing::TestWithParam<PageCase> {};

// Without template images: the best score among acceptable pages, the earlier among equals.
TEST_P(PageChoice, BestAcceptableScoreEarliestAmongEquals) {
    const PageCase& c = GetParam();
    CPageMatcher matcher;
    matcher.vecTpPages.resize(c.results.size());
    const cv::Mat scan(1400, 1000, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(matcher.choose_page(scan, c.results, c.full), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageChoice,
    ::testing::Values(
        PageCase{"equal_scores_keep_the_earlier", false, {page_result(0, 5, 8), page_result(1, 5, 8)}, 0},
        PageCase{"a_later_better_wins", false, {page_result(0, 5, 8), page_result(1, 6, 8)}, 1},
        PageCase{"unmatched_pages_are_passed_over", false, {page_result(0, 8, 8, false), page_result(1, 5, 8)}, 1},
        // Full mode: 2 of 10 scores -6 but is not acceptable (2 > 2 fails); it blocks nothing
        // after it, such as 3 of 14 (-8, acceptable).
        PageCase{"better_but_not_acceptable", true, {page_result(0, 2, 10), page_result(1, 3, 14)}, 1},
        PageCase{"none_acceptable", false, {page_result(0, 4, 8), page_result(1, 1, 3)}, -1},
        // Full mode: 3 of 14 is acceptable although its score is -8.
        PageCase{"full_mode_share", true, {page_result(0, 3, 15), page_result(1, 3, 14)}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Acceptance limits of thread_identify ----

constexpr int kSquare = 20;  // template pixels
constexpr int kPageW = 1400;
constexpr int kPageH = 2000;

// Square centres in the upper half of the page on a grid of 220 pixels (further than the 200 of an
// anchor point's search window), the first five at the corners and the middle of that half so that
// any three span a triangle. Turned by half a page they all land in the lower half, where nothing
// is printed, and the page is too oblong for quarter turns: only the upright attempt finds marks.
std::vector<cv::Point> square_centres() {
    std::vector<cv::Point> pts = {{60, 60}, {1380, 60}, {60, 720}, {1380, 720}, {720, 280}};
    for (int y = 60; y <= 720; y += 220) {
        for (int x = 60; x <= 1380; x += 220) {
            const cv::Point p(x, y);
            if (std::find(pts.begin(), pts.begin() + 5, p) == pts.begin() + 5) pts.push_back(p);
        }
    }
    return pts;
}

preinfo::PaperTemplateInfo squares_page(int count) {
    preinfo::PaperTemplateInfo page;
    page.width = kPageW;
    page.height = kPageH;
    const std::vector<cv::Point> pts = square_centres();
    for (int i = 0; i < count; ++i) {
        preinfo::LocationPoint lp;
        lp.box.centerx = pts.at(i).x;
        lp.box.centery = pts.at(i).y;
        lp.box.width = kSquare;
        lp.box.height = kSquare;
        page.vecLocationPoint.push_back(lp);
    }
    return page;
}

// The page scanned as it is, with only the first `printed` squares on it.
cv::Mat squares_scan(int printed) {
    cv::Mat scan(kPageH, kPageW, CV_8UC1, cv::Scalar(255));
    const std::vector<cv::Point> pts = square_centres();
    for (int i = 0; i < printed; ++i) {
        const cv::Point c = pts.at(i);
        cv::rectangle(scan, cv::Rect(c.x - kSquare / 2, c.y - kSquare / 2, kSquare + 1, kSquare + 1), cv::Scalar(0),
                      cv::FILLED);
    }
    return scan;
}

struct LimitCase {
    const char* name;
    bool full;
    int anchors;  // on the template page
    int printed;  // of them on the scan, each matched
    bool accepted;
};

class AcceptanceLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AcceptanceLimit, MatchedAgainstTotal) {
    const LimitCase& c = GetParam();
    ASSERT_LE(c.anchors, static_cast<int>(square_centres().size()));
    CPageMatcher matcher;
    ASSERT_EQ(matcher.init({squares_page(c.anchors)}, CARD_RERUN_GRAY | CARD_NO_TEMPLATE_IMAGES), 0);
    const cv::Mat scan = squares_scan(c.printed);
    // The page itself is found with every printed square matched; only the limit decides.
    analysis::MatchResult page;
    ASSERT_EQ(matcher.identifi(scan, 0, page, c.full), 0);
    EXPECT_EQ(page.matched, c.printed);
    EXPECT_EQ(page.total, c.anchors);
    analysis::MatchResult out;
    const int rc = matcher.thread_identify(scan, out, c.full);
    if (c.accepted) {
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(out.matched, c.printed);
        EXPECT_EQ(out.total, c.anchors);
        EXPECT_EQ(out.orientation, 1);
    } else {
        EXPECT_EQ(rc, 6);
        EXPECT_EQ(out.status, analysis::kStatusNotMatched);
        EXPECT_FALSE(out.mathed);
    }
}

// Plain mode accepts a page that matched at least one anchor more than it missed; full mode one
// that matched more than a fifth of its anchors.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptanceLimit,
    ::testing::Values(LimitCase{"plain_5_of_9_score_1", false, 9, 5, true},
                      LimitCase{"plain_4_of_8_score_0", false, 8, 4, false},
                      LimitCase{"plain_6_of_11_score_1", false, 11, 6, true},
                      LimitCase{"plain_5_of_10_score_0", false, 10, 5, false},
                      LimitCase{"full_3_of_14_above_a_fifth", true, 14, 3, true},
                      LimitCase{"full_3_of_15_a_fifth", true, 15, 3, false},
                      LimitCase{"full_4_of_19_above_a_fifth", true, 19, 4, true},
                      LimitCase{"full_4_of_20_a_fifth", true, 20, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
