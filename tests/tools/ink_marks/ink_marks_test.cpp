#include "tools/ink_marks/ink_marks.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace quarn::ink;

namespace {

const MarkKind kAllKinds[] = {MarkKind::RedTick, MarkKind::RedSlash, MarkKind::RedDigit, MarkKind::RedCircle,
                              MarkKind::BlueInk, MarkKind::BlackInk, MarkKind::Smudge};

cv::Mat paper() { return cv::Mat(120, 200, CV_8UC3, cv::Scalar(235, 240, 242)); }
const cv::Rect kCell(60, 30, 56, 48);

// Pixels whose hue is red (OpenCV hue/2 near 0 or 180) with clear saturation, as a mask.
cv::Mat red_mask(const cv::Mat& bgr) {
    cv::Mat hsv, lo, hi;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(0, 81, 81), cv::Scalar(10, 255, 255), lo);
    cv::inRange(hsv, cv::Scalar(170, 81, 81), cv::Scalar(180, 255, 255), hi);
    return lo | hi;
}

int red_pixels(const cv::Mat& bgr) { return cv::countNonZero(red_mask(bgr)); }

}  // namespace

// The same seed draws the same pixels; another seed draws others.
TEST(InkMarks, DrawingIsAFunctionOfTheSeed) {
    for (MarkKind k : kAllKinds) {
        cv::Mat a = paper(), b = paper(), c = paper();
        draw_mark(a, kCell, k, 42);
        draw_mark(b, kCell, k, 42);
        draw_mark(c, kCell, k, 43);
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << static_cast<int>(k);
        EXPECT_GT(cv::norm(a, c, cv::NORM_L1), 0.0) << static_cast<int>(k);
    }
}

// Ink never lands outside the cell, and every kind leaves some.
TEST(InkMarks, InkStaysInsideTheCell) {
    for (MarkKind k : kAllKinds)
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            cv::Mat img = paper();
            draw_mark(img, kCell, k, seed);
            cv::Mat outside = img.clone();
            paper()(kCell).copyTo(outside(kCell));
            EXPECT_EQ(cv::norm(outside, paper(), cv::NORM_INF), 0.0);
            EXPECT_GT(cv::norm(img, paper(), cv::NORM_L1), 0.0);
        }
}

// Red kinds leave red ink; blue, black and smudges leave none.
TEST(InkMarks, OnlyRedKindsLeaveRedInk) {
    for (MarkKind k : kAllKinds)
        for (std::uint64_t seed = 0; seed < 10; ++seed) {
            cv::Mat img = paper();
            draw_mark(img, kCell, k, seed);
            if (is_red_mark(k)) EXPECT_GT(red_pixels(img), 40) << static_cast<int>(k) << " seed " << seed;
            else EXPECT_EQ(red_pixels(img), 0) << static_cast<int>(k) << " seed " << seed;
        }
}

// A cell partly off the image: the part of the mark that lies on the image is drawn where the
// same mark lands on an image that holds the whole cell, and nothing is drawn outside the overlap.
// A cell wholly off the image, or without area, draws nothing.
TEST(InkMarks, CellPartlyOutsideTheImage) {
    // Off the right and bottom edges, and off the left and top ones.
    for (const cv::Rect& cell : {cv::Rect(160, 80, 50, 50), cv::Rect(-15, -12, 50, 50)}) {
        for (MarkKind k : {MarkKind::RedCircle, MarkKind::RedTick, MarkKind::RedSlash}) {
            const cv::Rect overlap = cell & cv::Rect(0, 0, 200, 120);
            cv::Mat img = paper();
            draw_mark(img, cell, k, 1);
            cv::Mat outside = img.clone();
            paper()(overlap).copyTo(outside(overlap));
            EXPECT_EQ(cv::norm(outside, paper(), cv::NORM_INF), 0.0) << cell << static_cast<int>(k);

            // The same cell on a larger sheet that holds it whole.
            const cv::Point shift(50, 50);
            cv::Mat whole(300, 300, CV_8UC3, cv::Scalar(235, 240, 242));
            draw_mark(whole, cell + shift, k, 1);
            const cv::Mat part = red_mask(img(overlap)), full = red_mask(whole(overlap + shift));
            const int inBoth = cv::countNonZero(part & full), inEither = cv::countNonZero(part | full);
            EXPECT_GT(cv::countNonZero(full), 30) << cell << static_cast<int>(k);
            EXPECT_GT(inBoth, inEither * 8 / 10) << cell << static_cast<int>(k);
        }
    }
    for (const cv::Rect& nowhere : {cv::Rect(-500, -500, 50, 50), cv::Rect(10, 10, 0, 0), cv::Rect(200, 20, 30, 30)}) {
        cv::Mat img = paper();
        draw_mark(img, nowhere, MarkKind::Smudge, 1);
        draw_mark(img, nowhere, MarkKind::RedTick, 1);
        EXPECT_EQ(cv::norm(img, paper(), cv::NORM_INF), 0.0) << nowhere;
    }
}

TEST(InkMarks, DigitDrawnIsReturned) {
    cv::Mat img = paper();
    DigitParams p;
    p.digit = 7;
    EXPECT_EQ(draw_digit(img, kCell, 5, p), 7);
    p.digit = -1;
    int d = draw_digit(img, kCell, 5, p);
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 9);
}
