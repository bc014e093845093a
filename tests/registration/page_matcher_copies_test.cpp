// Copies of one prepared matcher identify on threads of their own, at the same time, and give the
// records the prepared matcher gives on one thread; so they do with OpenCV's own threads off.
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "registration/page_matcher.h"
#include "tests/registration/generated_sheet.h"

namespace {

using quarn::testing::GeneratedSheet;

constexpr int kThreads = 4;

// Geometry must agree bit for bit: memcmp leaves no tolerance, so even 0.0 against -0.0 counts as
// a difference. Of the located areas and crosses only the counts are compared.
void expect_same(const analysis::MatchResult& a, const analysis::MatchResult& b) {
    EXPECT_EQ(a.mathed, b.mathed);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.templateIndex, b.templateIndex);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.matched, b.matched);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(0, std::memcmp(a.affine, b.affine, sizeof a.affine));
    EXPECT_EQ(0, std::memcmp(a.affineInv, b.affineInv, sizeof a.affineInv));
    EXPECT_EQ(a.location.vecLocationArea.size(), b.location.vecLocationArea.size());
    EXPECT_EQ(a.location.vecLocationCrossPoint.size(), b.location.vecLocationCrossPoint.size());
}

class MatcherCopies : public ::testing::Test {
protected:
    // Runs once before the suite's tests and records the single-threaded results that they compare
    // against.
    static void SetUpTestSuite() {
        sheet_ = std::make_unique<GeneratedSheet>(quarn::sheetgen::standard_layout(), "copies");
        prepared_ = std::make_unique<CPageMatcher>();
        ASSERT_EQ(prepared_->init(sheet_->pages, sheet_->gen.card_type()), 0);
        for (uint64_t seed : {71, 72}) {
            const quarn::sheetgen::GeneratedPaper paper =
                sheet_->gen.make_paper(seed, 1, quarn::sheetgen::ScanOptions(), true);
            // Copying a cv::Mat shares its reference-counted pixels, so the images stay valid
            // after paper goes out of scope.
            for (const auto& s : paper.scans) scans_.push_back(s.image);
        }
        scans_.push_back(sheet_->gen.bad_scan(quarn::sheetgen::ScanCase::OtherSheet, 3, quarn::sheetgen::ScanOptions()).image);
        for (const cv::Mat& s : scans_) {
            analysis::MatchResult r;
            // The return code is not checked: whatever record comes out, a rejection included,
            // becomes the reference. One record is pushed per scan, so serial_[i] belongs to
            // scans_[i].
            prepared_->thread_identify(s, r, false);
            serial_.push_back(r);
        }
    }
    static void TearDownTestSuite() {
        serial_.clear();
        scans_.clear();
        prepared_.reset();
        sheet_.reset();
    }

    static inline std::unique_ptr<GeneratedSheet> sheet_;
    static inline std::unique_ptr<CPageMatcher> prepared_;
    static inline std::vector<cv::Mat> scans_;
    static inline std::vector<analysis::MatchResult> serial_;
};

// What was prepared from the template images is shared, not copied.
TEST_F(MatcherCopies, ShareThePreparedFeatures) {
    const CPageMatcher copy(*prepared_);
    // Guards the [0][0] accesses below, which do no bounds check.
    ASSERT_FALSE(prepared_->vecAreaFeatures.at(0).empty());
    const LocationAreaFeatures& mine = prepared_->vecAreaFeatures[0][0];
    const LocationAreaFeatures& theirs = copy.vecAreaFeatures[0][0];
    // Two null pointers would also compare equal, so the index has to exist before its address
    // says anything about sharing.
    ASSERT_TRUE(mine.index);
    EXPECT_EQ(mine.index.get(), theirs.index.get());
    EXPECT_EQ(mine.matDescriptors.data, theirs.matDescriptors.data);
    EXPECT_EQ(prepared_->vecAgreementImages.at(1).data, copy.vecAgreementImages.at(1).data);
    EXPECT_EQ(copy.vecTpPages.size(), prepared_->vecTpPages.size());
}

// Every thread identifies every scan with its own copy, all at once, in a different order.
TEST_F(MatcherCopies, IdentifyOnThreadsOfTheirOwn) {
    // All copies are made here on the main thread, before any worker starts.
    std::vector<CPageMatcher> workers(kThreads, *prepared_);
    // Sized in full up front: each thread writes only its own row and nothing reallocates, so no
    // lock is needed.
    std::vector<std::vector<analysis::MatchResult>> got(kThreads, std::vector<analysis::MatchResult>(scans_.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < scans_.size(); ++k) {
                // Rotates the starting scan by thread number: with 5 scans, thread 2 takes 2, 3,
                // 4, 0, 1. Results still land at the scan's own index.
                const size_t i = (k + t) % scans_.size();
                workers[t].thread_identify(scans_[i], got[t][i], false);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (size_t i = 0; i < scans_.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "thread " << t << " scan " << i);
            expect_same(got[t][i], serial_[i]);
        }
    }
}

TEST_F(MatcherCopies, OpenCvThreadsOffChangeNothing) {
    const int saved = cv::getNumThreads();
    // The setting is global to the process, so the saved count is put back before the comparisons;
    // 0 makes OpenCV run its parallel loops sequentially.
    cv::setNumThreads(0);
    CPageMatcher copy(*prepared_);
    std::vector<analysis::MatchResult> got(scans_.size());
    for (size_t i = 0; i < scans_.size(); ++i) copy.thread_identify(scans_[i], got[i], false);
    cv::setNumThreads(saved);
    for (size_t i = 0; i < scans_.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "scan " << i);
        expect_same(got[i], serial_[i]);
    }
}

}  // namespace
