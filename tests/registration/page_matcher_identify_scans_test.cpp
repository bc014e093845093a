// Anchor-based identification of generated scans: the right template page, the right
// orientation code and a registration within 2 template pixels at the page corners.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tests/registration/identify_fixture.h"

namespace {

using IdentifyScans = quarn::testing::IdentifyGenerated;

constexpr double kMaxCornerError = 2.0;  // template pixels

// Every page in every orientation, with scale, tilt, shift, blur, noise and JPEG drawn from the
// standard ranges (full mode, with text blocks, in the outcomes test).
TEST_F(IdentifyScans, FindsPageOrientationAndRegistration) {
    uint64_t seed = 100;
    for (int page = 0; page < sheet_->gen.page_count(); ++page) {
        for (int code : {1, 2, 4, 8}) {
            SCOPED_TRACE(::testing::Message() << "page " << page << " code " << code);
            Measured got;
            identify_scan(page, code, ++seed, false, false, got);
            EXPECT_LE(got.cornerError, kMaxCornerError);
        }
    }
}

// The standard distortions also bend the page slightly in perspective, which no affine follows:
// the page and orientation are still right, and the corners stay within twice the error of the
// best (least-squares) affine plus 2 pixels: an affine through three anchors near three corners
// puts into the fourth corner what least squares spreads over all four.
TEST_F(IdentifyScans, PerspectiveScansRegisterAsWellAsAnAffineCan) {
    uint64_t seed = 300;
    for (int page = 0; page < sheet_->gen.page_count(); ++page) {
        for (int code : {page == 0 ? 1 : 2, page == 0 ? 4 : 8}) {
            SCOPED_TRACE(::testing::Message() << "page " << page << " code " << code);
            Measured got;
            identify_scan(page, code, ++seed, false, true, got);
            EXPECT_LE(got.cornerError, 2 * got.bestError + kMaxCornerError);
        }
    }
}

// A grey scan is identified as its colour original is.
TEST_F(IdentifyScans, GreyAndColourScansAgree) {
    const quarn::sheetgen::ScanImage s = scan(1, 2, 42);
    cv::Mat gray;
    cv::cvtColor(s.image, gray, cv::COLOR_BGR2GRAY);
    analysis::MatchResult fromColour, fromGray;
    ASSERT_EQ(matcher_->thread_identify(s.image, fromColour, false), 0);
    ASSERT_EQ(matcher_->thread_identify(gray, fromGray, false), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fromColour.affine[i], fromGray.affine[i]);
}

}  // namespace
