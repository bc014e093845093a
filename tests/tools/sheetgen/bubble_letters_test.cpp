// Option letters printed bold in the bubbles: at the darkness and stroke width asked, only in the
// questions asked, and no change to sheets printed without them.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tools/sheetgen/page_render.h"
#include "tools/sheetgen/sheet_generator.h"

using namespace quarn::sheetgen;

namespace {

SheetLayout one_page(const BubbleLetters& letters) {
    SheetLayout layout = standard_layout();
    layout.pages.resize(1);
    layout.colour = false;
    layout.optionLetters = letters;
    return layout;
}

struct Ink {
    double darkest;
    int dark;  // pixels at most 20 levels above the letters' grey
};

Ink bubble_ink(const SheetGenerator& gen, const Bubble& b, int gray) {
    const cv::Mat region = gen.template_image(0)(to_rect(b.box));
    double lo = 0;
    cv::minMaxLoc(region, &lo);
    cv::Mat dark;
    cv::inRange(region, 0, gray + 20, dark);
    return {lo, cv::countNonZero(dark)};
}

}  // namespace

TEST(BubbleLetters, LettersAtTheirDarknessAndStroke) {
    struct Case {
        int gray, stroke;
    } cases[] = {{30, 2}, {30, 3}, {90, 2}};
    int darkPixels[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const SheetGenerator gen(one_page({true, cases[c].gray, cases[c].stroke, false}));
        for (const ChoiceDesign& q : gen.design().pages[0].choices)
            for (const Bubble& b : q.options) {
                const Ink ink = bubble_ink(gen, b, cases[c].gray);
                // Where a letter crosses the outline the two blend a little darker.
                EXPECT_LE(ink.darkest, cases[c].gray) << q.number << b.label;
                EXPECT_GE(ink.darkest, cases[c].gray - 5) << q.number << b.label;
                darkPixels[c] += ink.dark;
            }
    }
    // A wider stroke prints more of the bubble at the letters' darkness.
    EXPECT_GT(darkPixels[1], darkPixels[0] * 5 / 4);
    EXPECT_GT(darkPixels[0], 20 * 4 * 20);  // 20 questions of 4 options, each letter well inked
}

TEST(BubbleLetters, OnlyTheQuestionsAsked) {
    const SheetGenerator gen(one_page({true, 30, 2, true}));
    const SheetGenerator plain(one_page({}));
    for (const ChoiceDesign& q : gen.design().pages[0].choices)
        for (const Bubble& b : q.options) {
            const cv::Rect r = to_rect(b.box);
            const double diff = cv::norm(gen.template_image(0)(r), plain.template_image(0)(r), cv::NORM_INF);
            if (q.multi) EXPECT_GT(diff, 100) << q.number;
            else EXPECT_EQ(diff, 0) << q.number;
        }
}

// The letters' darkness and stroke change nothing unless bold letters are asked for.
TEST(BubbleLetters, PlainSheetsKeepTheirPixels) {
    const SheetGenerator plain(one_page({}));
    const SheetGenerator other(one_page({false, 10, 5, true}));
    EXPECT_EQ(cv::norm(plain.template_image(0), other.template_image(0), cv::NORM_INF), 0);
}
