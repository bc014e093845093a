// The truth of a filled paper is what its pages show: filled bubbles are dark, empty ones stay
// light, faint and erased marks stay lighter than any fill, the red ink sits in the cells the
// truth names and no red ink sits anywhere else in a score box. A marker's score stays within
// its box's full marks and is what the marked cells stand for.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tools/sheetgen/page_render.h"
#include "tools/sheetgen/sheet_generator.h"

using namespace quarn::sheetgen;

namespace {

// Mean gray inside the bubble's ellipse, shrunk a little so the printed outline stays out.
double bubble_gray(const cv::Mat& page, const Box& box) {
    cv::Mat gray = page;
    if (page.channels() == 3) cv::cvtColor(page, gray, cv::COLOR_BGR2GRAY);
    cv::Mat mask(gray.size(), CV_8U, cv::Scalar(0));
    cv::ellipse(mask, cv::Point(static_cast<int>(box.cx()), static_cast<int>(box.cy())),
                cv::Size(static_cast<int>(box.w * 0.35), static_cast<int>(box.h * 0.35)), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    return cv::mean(gray, mask)[0];
}

// Pixels clearly red: red well above green and blue.
int red_pixels(const cv::Mat& page, const Box& cell) {
    int n = 0;
    const cv::Rect r = to_rect(cell) & cv::Rect(0, 0, page.cols, page.rows);
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            const cv::Vec3b p = page.at<cv::Vec3b>(y, x);
            if (p[2] > p[1] + 60 && p[2] > p[0] + 60) ++n;
        }
    }
    return n;
}

void expect_state(const cv::Mat& page, const Box& box, int state, const std::string& what) {
    const double g = bubble_gray(page, box);
    switch (state) {
        case kFilled: EXPECT_LT(g, 150) << what; break;
        case kEmpty: EXPECT_GT(g, 215) << what; break;
        default: EXPECT_GT(g, 160) << what << " (faint or erased)"; break;
    }
}

class PaperFillTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(PaperFillTest, PagesShowTheRecordedFilling) {
    const SheetGenerator gen;
    FillOptions options;
    options.faintRate = 0.2;  // enough stray marks to see them on every paper
    options.eraseRate = 0.2;
    options.otherInkRate = 0.5;
    const PaperFilling filling = gen.plan_paper(GetParam(), 1, options);
    const PaperTruth& truth = filling.truth;
    std::vector<cv::Mat> pages;
    for (int p = 0; p < gen.page_count(); ++p) pages.push_back(gen.filled_page(filling, p));

    const PageDesign& first = gen.design().pages[0];
    ASSERT_EQ(truth.studentNumber.size(), first.studentColumns.size());
    for (size_t c = 0; c < first.studentColumns.size(); ++c) {
        for (const Bubble& b : first.studentColumns[c]) {
            expect_state(pages[0], b.box, truth.studentNumber[c] == b.label[0] ? kFilled : kEmpty, "digit column " + std::to_string(c));
        }
    }
    EXPECT_EQ(bubble_gray(pages[0], first.absence) < 150, truth.absent);

    size_t q = 0;
    for (const PageDesign& page : gen.design().pages) {
        for (const ChoiceDesign& choice : page.choices) {
            const ChoiceTruth& t = truth.choices.at(q++);
            ASSERT_EQ(t.number, choice.number);
            for (size_t o = 0; o < choice.options.size(); ++o) {
                expect_state(pages[static_cast<size_t>(page.index)], choice.options[o].box, t.states[o],
                             "question " + std::to_string(t.number) + " option " + choice.options[o].label);
                EXPECT_EQ(t.states[o] == kFilled, t.marked.find(choice.options[o].label) != std::string::npos);
            }
        }
    }
    ASSERT_EQ(q, truth.choices.size());

    size_t s = 0, opt = 0;
    for (const PageDesign& page : gen.design().pages) {
        const cv::Mat& img = pages[static_cast<size_t>(page.index)];
        for (const SubjectiveDesign& sub : page.subjective) {
            if (sub.type == kOptional) {
                const OptionalTruth& o = truth.optional.at(opt++);
                EXPECT_EQ(static_cast<int>(o.chosen.size()), sub.select);
                for (size_t i = 0; i < sub.chooseBubbles.size(); ++i) expect_state(img, sub.chooseBubbles[i].box, o.states[i], "chosen");
            }
            if (!sub.score.present) continue;
            const ScoreTruth& t = truth.scores.at(s++);
            const double cellW = sub.score.box.w / static_cast<double>(sub.score.cells.size());
            for (size_t c = 0; c < sub.score.cells.size(); ++c) {
                const Box cell{sub.score.box.x + cellW * static_cast<double>(c), sub.score.box.y, cellW, sub.score.box.h};
                const bool marked = std::find(t.markedCells.begin(), t.markedCells.end(), static_cast<int>(c)) != t.markedCells.end();
                if (marked) {
                    EXPECT_GT(red_pixels(img, cell), 30) << "question " << sub.numbers[0] << " cell " << c;
                } else {
                    EXPECT_EQ(red_pixels(img, cell), 0) << "question " << sub.numbers[0] << " cell " << c;
                }
            }
        }
    }
    EXPECT_EQ(s, truth.scores.size());
    EXPECT_TRUE(truth.scoreInkDrawn);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PaperFillTest, ::testing::Values(1u, 2u, 3u, 4u));

// The points the marked cells stand for, by the reading rule of docs/records.md: tens and units
// (scoreType 2) add ten times the marked ten to the marked unit; otherwise the cells' scores add
// up (one score, and the half point).
double points_of(const ScoreBoxDesign& box, const std::vector<int>& marked) {
    double points = 0;
    int separators = 0;
    for (size_t c = 0; c < box.cells.size(); ++c) {
        const double value = box.cells[c];
        if (value < 0) ++separators;
        if (std::find(marked.begin(), marked.end(), static_cast<int>(c)) == marked.end()) continue;
        points += box.scoreType == 2 && separators == 1 ? 10 * value : value;
    }
    return points;
}

// Paper 1 of the example batch once had 21 points on its tens-and-units box of limit 20: the units
// were drawn 0 to 9 whatever the tens.
TEST(PaperFillScoresTest, ScoresStayWithinFullMarksAndMatchTheirCells) {
    const SheetGenerator gen;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const PaperFilling filling = gen.plan_paper(seed, 1, FillOptions());
        size_t s = 0;
        for (const PageDesign& page : gen.design().pages) {
            for (const SubjectiveDesign& sub : page.subjective) {
                if (!sub.score.present) continue;
                const ScoreTruth& t = filling.truth.scores.at(s++);
                if (t.score < 0) continue;
                const std::string where = "seed " + std::to_string(seed) + ", question " + std::to_string(sub.numbers[0]);
                EXPECT_LE(t.score, sub.score.maxscore) << where;
                EXPECT_EQ(points_of(sub.score, t.markedCells), t.score) << where;
            }
        }
    }
}

TEST(PaperFillOptionsTest, WithoutScoreInkNoCellIsRed) {
    const SheetGenerator gen;
    FillOptions options;
    options.drawScoreInk = false;
    const PaperFilling filling = gen.plan_paper(5, 1, options);
    EXPECT_FALSE(filling.truth.scoreInkDrawn);
    for (int p = 0; p < gen.page_count(); ++p) {
        const cv::Mat page = gen.filled_page(filling, p);
        for (const SubjectiveDesign& sub : gen.design().pages[static_cast<size_t>(p)].subjective) {
            if (!sub.score.present) continue;
            EXPECT_EQ(red_pixels(page, sub.score.box), 0);
        }
    }
}

}  // namespace
