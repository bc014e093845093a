// Mark candidates of a region: trimming a component to its solid mark, dropping thin print, and
// telling one candidate found twice.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "registration/olc_mark_search.h"
#include "registration/page_matcher.h"

namespace {

const cv::Size kMark(47, 24);

std::vector<int> limits_of(const cv::Size& s) {
    const quarn::MarkLimits l = quarn::mark_limits(s);
    return {l.maxW, l.minW, l.maxH, l.minH};
}

struct TrimCase {
    const char* name;
    std::vector<cv::Rect> ink;  // filled rectangles of the thresholded region
    cv::Rect box;               // component box handed in
    cv::Rect trimmed;
};

class TrimMark : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimMark, KeepsTheSolidRunAndTheLineBeforeIt) {
    const TrimCase& c = GetParam();
    cv::Mat bin(80, 120, CV_8UC1, cv::Scalar(0));
    for (const cv::Rect& r : c.ink) bin(r).setTo(255);
    cv::Rect box = c.box;
    trim_mark_rect(bin, box, limits_of(kMark));
    EXPECT_EQ(box, c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimMark,
    ::testing::Values(
        // Nothing to trim: the mark fills its box.
        TrimCase{"BareMark", {cv::Rect(20, 20, 47, 24)}, cv::Rect(20, 20, 47, 24), cv::Rect(20, 20, 47, 24)},
        // A ruled line through the mark: the columns of the line alone are too low to be the mark;
        // the edge stays on the last of them, next to the mark.
        TrimCase{"RuledLineThrough",
                 {cv::Rect(20, 20, 47, 24), cv::Rect(0, 30, 120, 3)},
                 cv::Rect(0, 20, 120, 24),
                 cv::Rect(19, 20, 49, 24)},
        // A stroke hanging below the mark: its rows are too narrow and are cut off.
        TrimCase{"StrokeBelow",
                 {cv::Rect(20, 10, 47, 24), cv::Rect(40, 34, 4, 30)},
                 cv::Rect(20, 10, 47, 54),
                 cv::Rect(20, 10, 47, 25)},
        // No column reaches the mark's height: the box collapses to one column.
        TrimCase{"NoSolidRun", {cv::Rect(10, 10, 90, 6)}, cv::Rect(10, 10, 90, 6), cv::Rect(99, 10, 1, 6)}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

// Printed text and a thin frame around a mark are not candidates; the mark is.
TEST(MarkCandidates, KeepsTheMarkAndDropsThinPrint) {
    cv::Mat region(200, 400, CV_8UC1, cv::Scalar(250));
    cv::rectangle(region, cv::Rect(30, 40, 47, 24), cv::Scalar(10), cv::FILLED);
    cv::putText(region, "NAME CLASS 1234", cv::Point(120, 80), cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(0), 2);
    cv::rectangle(region, cv::Rect(20, 120, 60, 40), cv::Scalar(0), 2);

    for (const bool removeFine : {true, false}) {
        cv::Mat bin;
        const std::vector<cv::Rect> found = quarn::extract_mark_candidates(region, 200, removeFine, kMark, bin);
        ASSERT_EQ(found.size(), 1u) << "removeFine " << removeFine;
        EXPECT_LE(std::abs(found[0].x - 30), 1);
        EXPECT_LE(std::abs(found[0].y - 40), 1);
        EXPECT_LE(std::abs(found[0].width - 47), 2);
        EXPECT_LE(std::abs(found[0].height - 24), 2);
        EXPECT_EQ(bin.size(), region.size());
    }
}

// A faint region thresholded below its marks' grey yields nothing; an unreadable one too.
TEST(MarkCandidates, NothingBelowTheThresholdOrFromAnUnreadableRegion) {
    cv::Mat region(100, 100, CV_8UC1, cv::Scalar(250));
    cv::rectangle(region, cv::Rect(30, 40, 47, 24), cv::Scalar(180), cv::FILLED);
    cv::Mat bin;
    EXPECT_TRUE(quarn::extract_mark_candidates(region, 170, true, kMark, bin).empty());
    EXPECT_EQ(quarn::extract_mark_candidates(region, 190, true, kMark, bin).size(), 1u);
    EXPECT_TRUE(quarn::extract_mark_candidates(cv::Mat(), 190, true, kMark, bin).empty());
    EXPECT_TRUE(quarn::extract_mark_candidates(cv::Mat(100, 100, CV_8UC3), 190, true, kMark, bin).empty());
}

TEST(MarkCandidates, DuplicateMeansMoreThanHalfOverlap) {
    const std::vector<cv::Rect> list = {cv::Rect(0, 0, 40, 20), cv::Rect(100, 0, 40, 20)};
    EXPECT_TRUE(is_duplicate_rect(list, cv::Rect(102, 1, 40, 20)));
    EXPECT_FALSE(is_duplicate_rect(list, cv::Rect(20, 0, 40, 20)));  // a third of the union
    EXPECT_FALSE(is_duplicate_rect({}, cv::Rect(0, 0, 40, 20)));
}

}  // namespace
