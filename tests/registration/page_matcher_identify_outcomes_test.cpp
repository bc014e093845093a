// Anchor-based identification of generated scans: full mode with text blocks, blank and foreign
// pages rejected with status 8, anchor counts, and the same record for the same scan in every run.
#include <cstring>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tests/registration/identify_fixture.h"

namespace {

using quarn::sheetgen::ScanCase;
using IdentifyOutcomes = quarn::testing::IdentifyGenerated;

constexpr double kMaxCornerError = 2.0;  // template pixels

// Full mode adds the self-found text blocks as anchors; a turned scan of each page.
TEST_F(IdentifyOutcomes, FullModeFindsPageOrientationAndRegistration) {
    uint64_t seed = 200;
    for (int page = 0; page < sheet_->gen.page_count(); ++page) {
        const int code = page == 0 ? 2 : 8;
        SCOPED_TRACE(::testing::Message() << "page " << page << " code " << code);
        Measured got;
        identify_scan(page, code, ++seed, true, false, got);
        EXPECT_LE(got.cornerError, kMaxCornerError);
    }
}

// Two template pages that score the same: the earlier one in the list is chosen.
TEST_F(IdentifyOutcomes, EqualScoresKeepTheEarlierPage) {
    std::vector<preinfo::PaperTemplateInfo> pages = {sheet_->pages[1], sheet_->pages[1]};
    pages[0].index = 0;
    pages[1].index = 1;
    CPageMatcher twin;
    ASSERT_EQ(twin.init(pages, sheet_->gen.card_type()), 0);
    analysis::MatchResult out;
    ASSERT_EQ(twin.thread_identify(scan(1, 8, 21).image, out, false), 0);
    EXPECT_EQ(out.templateIndex, 0);
    EXPECT_EQ(out.orientation, 8);
}

// A blank sheet and a page of another examination show no page of this sheet: code 6 and status
// 8, and nothing else of the caller's record is touched.
TEST_F(IdentifyOutcomes, RejectsBlankAndForeignPages) {
    for (ScanCase kind : {ScanCase::Blank, ScanCase::OtherSheet}) {
        const quarn::sheetgen::GeneratedScan bad =
            sheet_->gen.bad_scan(kind, 3, quarn::sheetgen::ScanOptions());
        ASSERT_FALSE(bad.image.empty());
        for (bool full : {false, true}) {
            if (full && kind == ScanCase::Blank) continue;  // nothing there for text blocks either
            SCOPED_TRACE(::testing::Message() << quarn::sheetgen::scan_case_name(kind)
                                              << (full ? " full" : " plain"));
            analysis::MatchResult out;
            out.templateIndex = 77;
            out.matched = 5;
            EXPECT_EQ(matcher_->thread_identify(bad.image, out, full), 6);
            EXPECT_EQ(out.status, analysis::kStatusNotMatched);
            EXPECT_EQ(out.templateIndex, 77);
            EXPECT_EQ(out.matched, 5);
            EXPECT_FALSE(out.mathed);
            EXPECT_TRUE(out.location.vecLocationPoint.empty());
        }
    }
}

// Every anchor the page offers counts once in the total, in full mode its text blocks too.
TEST_F(IdentifyOutcomes, TotalCountsThePagesAnchors) {
    cv::Mat gray;
    cv::cvtColor(scan(0, 1, 5).image, gray, cv::COLOR_BGR2GRAY);
    const preinfo::PaperTemplateInfo& page = sheet_->pages[0];
    const int base = static_cast<int>(page.vecLocationPoint.size() +
                                      matcher_->page_features(matcher_->vecAreaFeatures, 0).size() +
                                      page.vecLocationCrossPoint.size());
    const int blocks = static_cast<int>(matcher_->page_features(matcher_->vecBlockFeatures, 0).size());
    ASSERT_GT(blocks, 0);
    analysis::MatchResult plain, full;
    ASSERT_EQ(matcher_->identifi_with_angle(gray, 0, 1, plain, false), 0);
    ASSERT_EQ(matcher_->identifi_with_angle(gray, 0, 1, full, true), 0);
    EXPECT_EQ(plain.total, base);
    EXPECT_EQ(full.total, base + blocks);
    // Every anchor point found at least once (more candidates may turn up).
    EXPECT_GE(plain.location.vecLocationPoint.size(), page.vecLocationPoint.size());
    EXPECT_GT(full.location.vecLocationArea.size(), plain.location.vecLocationArea.size());
}

// The same scan gives the same record, to the last bit, whatever ran before it; the caller's own
// OpenCV random state is left as it was.
TEST_F(IdentifyOutcomes, IsRepeatable) {
    const quarn::sheetgen::ScanImage s = scan(1, 4, 9, true);
    analysis::MatchResult first, other, second;
    ASSERT_EQ(matcher_->thread_identify(s.image, first, false), 0);
    matcher_->thread_identify(scan(0, 2, 10).image, other, false);
    cv::theRNG().state = 12345;
    ASSERT_EQ(matcher_->thread_identify(s.image, second, false), 0);
    EXPECT_EQ(cv::theRNG().state, 12345u);
    EXPECT_EQ(0, std::memcmp(first.affine, second.affine, sizeof first.affine));
    EXPECT_EQ(0, std::memcmp(first.affineInv, second.affineInv, sizeof first.affineInv));
    EXPECT_EQ(first.matched, second.matched);
    EXPECT_EQ(first.total, second.total);
    EXPECT_EQ(first.scale, second.scale);
    EXPECT_EQ(first.orientation, second.orientation);
    EXPECT_EQ(first.location.vecLocationArea.size(), second.location.vecLocationArea.size());
}

}  // namespace
