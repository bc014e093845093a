// Option-bubble reader: measurement of one box, background, the fill-level decision, the
// classification cascade and post-rules, and whole drawn pages.
#include <memory>

#include <gtest/gtest.h>

#include "marks/choice_analysis.h"
#include "tests/marks/bubble_drawing.h"

using newtry::ChoiceAnalysis;

namespace {

constexpr int kOptW = 24, kOptH = 16;

// A page of `questions` rows of `options` bubbles each; question i's box wraps its row.
struct DrawnPage {
    ChoiceNeedInfo info;
};

DrawnPage draw_questions(int questions, int options, int paper = 250, bool multi = false) {
    DrawnPage d;
    const int cols = 3, colW = 40 + options * 36, rowH = 30;
    const int width = cols * colW + 40, height = (questions + cols - 1) / cols * rowH + 60;
    d.info.imgGray = quarn::test::white_page(width, height, paper);
    for (int q = 0; q < questions; ++q) {
        const int x0 = 20 + (q % cols) * colW, y0 = 30 + (q / cols) * rowH;
        std::vector<cv::Rect> opts;
        for (int o = 0; o < options; ++o) {
            opts.emplace_back(x0 + 30 + o * 36, y0, kOptW, kOptH);
            quarn::test::draw_outline(d.info.imgGray, opts.back());
        }
        d.info.vecQuestionRects.emplace_back(x0 + 26, y0 - 2, options * 36, kOptH + 4);
        d.info.vecOptionRects.push_back(opts);
        d.info.vecMulti.push_back(multi);
        d.info.vecQtNums.push_back(q + 1);
    }
    return d;
}

// A result with hand-made records, one question per entry of `questions` (each a list of records).
struct Rec {
    int D;
    int L = 0;
    int K = -1;  // -1: the same as D
    int E = 0;
    int G = 60;
    double blur = 0.5;
    int A = -1;  // -1: the page's area
    int P = -1;  // dark count of the same box on the template image; -1: no template
};

std::unique_ptr<AnalyseResult> make_result(const std::vector<std::vector<Rec>>& questions,
                                           const std::vector<bool>& multi, int area = 441) {
    auto r = std::make_unique<AnalyseResult>();
    r->nItems = 0;
    r->nRefGray = 255;
    for (size_t q = 0; q < questions.size(); ++q) {
        std::vector<int> ids;
        for (const Rec& rec : questions[q]) {
            AnalyseResult::itemResult& it = r->arrItems[r->nItems];
            it = AnalyseResult::itemResult{};
            it.nDark = rec.D;
            it.nLight = rec.L;
            it.nDarkest = rec.K < 0 ? rec.D : rec.K;
            it.nEdge = rec.E;
            it.meanGray = rec.G;
            it.mo_hu_du = rec.blur;
            it.area = rec.A < 0 ? area : rec.A;
            it.fill = it.area > 0 ? double(rec.D) / it.area : 0.0;
            it.nPrintDark = rec.P;
            ids.push_back(r->nItems++);
        }
        const int num = int(q) + 1;
        r->mapItemIds.emplace(num, ids);
        r->mapMulti.emplace(num, multi[q]);
        r->vecQtNums.push_back(num);
        r->vecQtMulti.push_back(multi[q]);
        r->vecQtItemIds.push_back(ids);
    }
    return r;
}

// Blank questions that set the page's fill level near 0.1; printed: each bubble's outline is on the
// template image too, the page showing it 1.1 times as dark.
void add_blank_questions(std::vector<std::vector<Rec>>& qs, std::vector<bool>& multi, int count,
                         bool printed = false) {
    for (int i = 0; i < count; ++i) {
        if (printed)
            qs.push_back({{44, 0, -1, 0, 60, 0.5, -1, 40}, {33, 0, -1, 0, 60, 0.5, -1, 30},
                          {55, 0, -1, 0, 60, 0.5, -1, 50}, {44, 0, -1, 0, 60, 0.5, -1, 40}});
        else
            qs.push_back({{40}, {44}, {42}, {46}});
        multi.push_back(false);
    }
}

std::vector<bool> classify(std::vector<std::vector<Rec>> qs, std::vector<bool> multi, size_t question,
                           bool printed = false) {
    add_blank_questions(qs, multi, 20, printed);
    auto r = make_result(qs, multi);
    ChoiceAnalysis reader;
    reader.decide_fill_level(*r);
    reader.classify_and_draw(quarn::test::white_page(60, 60), *r);
    return r->vecQtMarks[question];
}

}  // namespace

TEST(ChoiceMeasure, SingleBoxMeasurements) {
    struct Case {
        const char* name;
        int left, right;  // grey of the box's left half and right half
        int nDark, nLight, nDarkest, meanGray;
        double blur, fill;
    } cases[] = {
        {"white", 255, 255, 0, 0, 0, 255, 0.0, 0.0},
        {"all at 100", 100, 100, 441, 0, 441, 100, 0.0, 1.0},
        // Pixels at 180..199 are dark and light at once.
        {"light band", 180, 199, 441, 441, 441, 189, 1.0, 1.0},
    };
    ChoiceAnalysis reader;
    for (const Case& c : cases) {
        cv::Mat img = quarn::test::white_page(40, 40, 255);
        img(cv::Rect(5, 5, 10, 21)).setTo(c.left);
        img(cv::Rect(15, 5, 11, 21)).setTo(c.right);
        AnalyseResult::itemResult it;
        reader.measure_item(img, cv::Rect(5, 5, 20, 20), 200, it);
        EXPECT_EQ(it.area, 441) << c.name;
        EXPECT_EQ(it.nDark, c.nDark) << c.name;
        EXPECT_EQ(it.nLight, c.nLight) << c.name;
        EXPECT_EQ(it.nDarkest, c.nDarkest) << c.name;
        EXPECT_EQ(it.meanGray, c.meanGray) << c.name;
        EXPECT_DOUBLE_EQ(it.mo_hu_du, c.blur) << c.name;
        EXPECT_DOUBLE_EQ(it.fill, c.fill) << c.name;
        EXPECT_EQ(it.nEdge, 0) << c.name;
    }
}

TEST(ChoiceMeasure, EdgePixelsBesideADarkMark) {
    ChoiceAnalysis reader;
    AnalyseResult::itemResult it;
    cv::Mat img = quarn::test::white_page(40, 40, 255);
    img(cv::Rect(10, 10, 10, 10)).setTo(30);
    img(cv::Rect(20, 10, 1, 10)).setTo(150);  // a mid-grey rim right of the mark
    img(cv::Rect(30, 10, 1, 10)).setTo(150);  // the same grey far from any dark pixel
    reader.measure_item(img, cv::Rect(5, 5, 30, 30), 200, it);
    EXPECT_EQ(it.nEdge, 10);
}

// Boxes on or past the right and bottom edges are read inside the page only.
TEST(ChoiceMeasure, BoxesAtThePageEdgeAreClipped) {
    ChoiceAnalysis reader;
    AnalyseResult::itemResult it;
    cv::Mat img = quarn::test::white_page(50, 40, 60);
    struct Case {
        cv::Rect box;
        int area;
    } cases[] = {
        {{40, 30, 10, 10}, 100},   // touching the right and bottom edges: the extra column and row fall off
        {{45, 35, 10, 10}, 25},    // reaching past them
        {{-5, -5, 10, 10}, 36},    // past the left and top edges
        {{60, 50, 10, 10}, 0},     // wholly outside
    };
    for (const Case& c : cases) {
        reader.measure_item(img, c.box, 200, it);
        EXPECT_EQ(it.area, c.area) << c.box;
        EXPECT_EQ(it.nDark, c.area) << c.box;
        EXPECT_DOUBLE_EQ(it.fill, c.area > 0 ? 1.0 : 0.0) << c.box;
    }
}

// A box without area reads as blank paper: no division by zero, no pixel read.
TEST(ChoiceMeasure, ZeroAreaBoxReadsBlank) {
    ChoiceAnalysis reader;
    AnalyseResult::itemResult it;
    cv::Mat img = quarn::test::white_page(50, 40, 0);
    for (const cv::Rect& box : {cv::Rect(5, 5, 0, 0), cv::Rect(5, 5, 0, 10), cv::Rect(-1, -1, 0, 0)}) {
        reader.measure_item(img, box, 200, it);
        EXPECT_EQ(it.area, 0);
        EXPECT_EQ(it.nDark, 0);
        EXPECT_DOUBLE_EQ(it.fill, 0.0);
        EXPECT_EQ(it.meanGray, 255);
    }
}

TEST(ChoiceMeasure, BackgroundGray) {
    ChoiceAnalysis reader;
    const std::vector<cv::Rect> boxes = {cv::Rect(10, 10, 30, 12), cv::Rect(10, 40, 30, 12)};
    EXPECT_EQ(reader.get_background_gray(quarn::test::white_page(60, 70, 255), boxes), 255);
    EXPECT_EQ(reader.get_background_gray(quarn::test::white_page(60, 70, 200), boxes), 200);
    EXPECT_EQ(reader.get_background_gray(quarn::test::white_page(60, 70, 150), boxes), 0);
    EXPECT_EQ(reader.get_background_gray(cv::Mat(), boxes), -1);
    EXPECT_EQ(reader.get_background_gray(quarn::test::white_page(60, 70), {}), -1);
    // Boxes above and below the page sample no row outside it.
    EXPECT_EQ(reader.get_background_gray(quarn::test::white_page(60, 70, 240), {cv::Rect(10, -50, 20, 10)}), 240);
    EXPECT_EQ(reader.get_background_gray(quarn::test::white_page(60, 70, 240), {cv::Rect(10, 90, 20, 10)}), 240);

    // Grey margins of 200 measure from 200, not 170; white ones from 225.
    struct Case {
        int paper, refGray;
    } cases[] = {{255, 255}, {200, 200}};
    for (const Case& c : cases) {
        DrawnPage d = draw_questions(6, 4, c.paper);
        EXPECT_EQ(reader.analyse(d.info).nRefGray, c.refGray);
    }
}

TEST(ChoiceDecision, VarianceProfiles) {
    const std::vector<double> v = {0.1, 0.1, 0.9};
    EXPECT_DOUBLE_EQ(ChoiceAnalysis::segment_variance(v, 2, true), 0.0);
    EXPECT_NEAR(ChoiceAnalysis::segment_variance(v, 2, false), 0.16, 1e-12);
    EXPECT_DOUBLE_EQ(ChoiceAnalysis::segment_variance(v, 0, true), 0.0);
    const auto p = ChoiceAnalysis::split_variance_profiles(v);
    ASSERT_EQ(p[2].size(), 2u);
    EXPECT_NEAR(p[2][0], 0.0 + 0.16, 1e-12);  // {0.1} | {0.1, 0.9}
    EXPECT_NEAR(p[2][1], 0.0 + 0.0, 1e-12);   // {0.1, 0.1} | {0.9}
}

TEST(ChoiceDecision, FortyQuestionsOneMarkEach) {
    std::vector<std::vector<Rec>> qs;
    std::vector<bool> multi;
    for (int q = 0; q < 40; ++q) {
        std::vector<Rec> opts = {{44}, {40}, {48}, {42}};
        opts[q % 4] = {309};  // about 0.7
        qs.push_back(opts);
        multi.push_back(false);
    }
    auto r = make_result(qs, multi);
    ChoiceAnalysis reader;
    EXPECT_EQ(reader.decide_fill_level(*r), 0);
    EXPECT_NEAR(r->arrItems[0].blankRef / 441.0, 0.1, 0.01);
    reader.classify_and_draw(quarn::test::white_page(60, 60), *r);
    for (int q = 0; q < 40; ++q) {
        std::vector<bool> expected(4, false);
        expected[q % 4] = true;
        EXPECT_EQ(r->mapMarks.at(q + 1), expected) << q;
    }
}

TEST(ChoiceDecision, OneOptionPage) {
    ChoiceAnalysis reader;
    auto light = make_result({{{100}}}, {false});
    EXPECT_EQ(reader.decide_fill_level(*light), 0);
    EXPECT_FLOAT_EQ(light->arrItems[0].blankRef, float(441 * 0.35));
    auto dark = make_result({{{400}}}, {false});
    EXPECT_EQ(reader.decide_fill_level(*dark), 1);
    auto none = make_result({}, {});
    EXPECT_EQ(reader.decide_fill_level(*none), -1);
}

TEST(ChoiceClassify, SingleAnswerCases) {
    struct Case {
        const char* name;
        std::vector<Rec> options;
        std::vector<bool> marks;
    } cases[] = {
        {"one dark", {{44}, {400}, {40}, {42}}, {false, true, false, false}},
        {"all dark", {{420}, {400}, {410}, {430}}, {true, true, true, true}},
        {"two dark keep the darker", {{44}, {360}, {40}, {400}}, {false, false, false, true}},
        {"nothing", {{44}, {40}, {48}, {42}}, {false, false, false, false}},
        {"an erasure beside a mark", {{44}, {400, 0, -1, 0, 60}, {380, 0, -1, 0, 160}, {42}},
         {false, true, false, false}},
        {"a dark core only", {{60, 0, 265}, {40, 0, 44}, {44, 0, 44}, {42, 0, 42}}, {true, false, false, false}},
        // An option without area (no valid box) reads blank and leaves the others' reading alone.
        {"a dark core beside a box without area",
         {{60, 0, 265}, {40, 0, 44}, {0, 0, 0, 0, 255, 0, 0}, {42, 0, 42}},
         {true, false, false, false}},
        {"equal counts", {{150}, {150}, {150}, {150}}, {false, false, false, false}},
        // A blank option 0 with a larger dark-minus-light count than the two filled ones must not
        // become the reference that clears them both: the stronger filled one stays.
        {"blank option 0 is no reference", {{80, 0}, {400, 340, 150}, {360, 310, 150}, {40}}, {false, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify({c.options}, {false}, 0), c.marks) << c.name;
}

TEST(ChoiceClassify, SeveralAnswerCases) {
    struct Case {
        const char* name;
        std::vector<Rec> options;
        std::vector<bool> marks;
    } cases[] = {
        {"two dark", {{44}, {400}, {40}, {380}}, {false, true, false, true}},
        {"all dark", {{420}, {400}, {410}, {430}}, {true, true, true, true}},
        {"one much lighter", {{44}, {400, 0, -1, 0, 50}, {40}, {380, 0, -1, 0, 120}}, {false, true, false, false}},
        {"one mostly rim", {{44}, {400}, {40}, {380, 0, -1, 300}}, {false, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify({c.options}, {true}, 0), c.marks) << c.name;
}

TEST(ChoiceClassify, OptionsPastSixtyFourAreNotClassified) {
    std::vector<Rec> many(70, Rec{40});
    many[3] = {400};
    const std::vector<bool> marks = classify({many}, {false}, 0);
    ASSERT_EQ(marks.size(), 64u);
    EXPECT_TRUE(marks[3]);
}

TEST(ChoiceAnalyse, DrawnPageReadsEveryMarkAndNoBlank) {
    DrawnPage d = draw_questions(60, 4);
    // Multi-answer questions every fifth; some questions left blank.
    for (int q = 0; q < 60; ++q) {
        d.info.vecMulti[q] = q % 5 == 0;
        if (q % 7 == 3)
            continue;
        quarn::test::draw_fill(d.info.imgGray, d.info.vecOptionRects[q][q % 4], 60 + q % 4 * 20, 0.85);
        if (d.info.vecMulti[q])
            quarn::test::draw_fill(d.info.imgGray, d.info.vecOptionRects[q][(q + 2) % 4], 70, 0.9);
    }
    ChoiceAnalysis reader;
    const AnalyseResult r = reader.analyse(d.info);
    EXPECT_EQ(r.nItems, 240);
    for (int q = 0; q < 60; ++q) {
        std::vector<bool> expected(4, false);
        if (q % 7 != 3) {
            expected[q % 4] = true;
            if (d.info.vecMulti[q])
                expected[(q + 2) % 4] = true;
        }
        EXPECT_EQ(r.mapMarks.at(q + 1), expected) << "question " << q + 1;
        EXPECT_EQ(r.mapMulti.at(q + 1), d.info.vecMulti[q]);
    }
    EXPECT_EQ(reader.imgResult.type(), CV_8UC3);
    EXPECT_EQ(reader.imgResult.size(), d.info.imgGray.size());
}

// A grey block holds the questions, but the rows the background is sampled from are white: the
// threshold lands above the block's grey, every option measures dark, and the page is measured
// again with the threshold of the block's own histogram.
TEST(ChoiceAnalyse, GreyBlockIsMeasuredAgain) {
    DrawnPage d = draw_questions(12, 4);
    cv::Rect block = d.info.vecQuestionRects[0];
    for (const cv::Rect& q : d.info.vecQuestionRects)
        block |= q;
    d.info.imgGray(block).setTo(205);
    for (const cv::Rect& q : d.info.vecQuestionRects) {
        const int e = (q.height + 2) / 4;
        d.info.imgGray(cv::Rect(q.x, q.y - e, q.width + 1, 1)).setTo(250);
        d.info.imgGray(cv::Rect(q.x, q.y + q.height + e, q.width + 1, 1)).setTo(250);
    }
    for (int q = 0; q < 12; ++q) {
        for (const cv::Rect& o : d.info.vecOptionRects[q])
            quarn::test::draw_outline(d.info.imgGray, o);
        quarn::test::draw_fill(d.info.imgGray, d.info.vecOptionRects[q][q % 4], 60, 0.9);
    }
    ChoiceAnalysis reader;
    EXPECT_EQ(reader.get_background_gray(d.info.imgGray, d.info.vecQuestionRects), 250);
    const AnalyseResult r = reader.analyse(d.info);
    EXPECT_LT(r.nRefGray, 205);  // the histogram threshold of the question area
    for (int q = 0; q < 12; ++q) {
        std::vector<bool> expected(4, false);
        expected[q % 4] = true;
        EXPECT_EQ(r.mapMarks.at(q + 1), expected) << "question " << q + 1;
    }
}

// Two questions with one number: the maps keep the first, but both are measured, counted and
// classified by position.
TEST(ChoiceAnalyse, SharedNumberQuestionsAreBothClassified) {
    DrawnPage d = draw_questions(9, 4);
    d.info.vecQtNums[4] = d.info.vecQtNums[3];
    quarn::test::draw_fill(d.info.imgGray, d.info.vecOptionRects[3][0], 60);
    quarn::test::draw_fill(d.info.imgGray, d.info.vecOptionRects[4][2], 60);
    ChoiceAnalysis reader;
    const AnalyseResult r = reader.analyse(d.info);
    EXPECT_EQ(r.nItems, 36);
    ASSERT_EQ(r.vecQtMarks.size(), 9u);
    EXPECT_EQ(r.vecQtMarks[3], std::vector<bool>({true, false, false, false}));
    EXPECT_EQ(r.vecQtMarks[4], std::vector<bool>({false, false, true, false}));
    EXPECT_EQ(r.mapMarks.at(d.info.vecQtNums[3]), r.vecQtMarks[3]);
    EXPECT_EQ(r.mapItemIds.size(), 8u);
    EXPECT_EQ(r.vecQtItemIds[4].size(), 4u);
}

// More options than the fixed records: the question that does not fit is refused whole, nothing
// is written past the records, and the questions before it are read.
TEST(ChoiceAnalyse, QuestionsPastTheRecordCapacityAreRefused) {
    DrawnPage d = draw_questions(3, 4);
    d.info.vecOptionRects[0].assign(2046, cv::Rect(2, 2, 4, 4));
    d.info.vecOptionRects[0][0] = d.info.vecOptionRects[1][0];
    quarn::test::draw_fill(d.info.imgGray, d.info.vecOptionRects[2][1], 60);
    ChoiceAnalysis reader;
    const AnalyseResult r = reader.analyse(d.info);
    EXPECT_EQ(r.nItems, 2046);
    EXPECT_EQ(r.mapItemIds.count(2), 0u);
    EXPECT_EQ(r.mapMarks.count(2), 0u);
    EXPECT_TRUE(r.vecQtItemIds[1].empty());
    EXPECT_TRUE(r.vecQtMarks[1].empty());
    // The third question fits again only if its four options do: 2046 + 4 > 2048, refused too.
    EXPECT_EQ(r.mapMarks.count(3), 0u);
    EXPECT_EQ(r.mapMarks.at(1).size(), 64u);
}

TEST(ChoiceAnalyse, UnreadableInputGivesEmptyMaps) {
    ChoiceAnalysis reader;
    ChoiceNeedInfo empty;
    EXPECT_TRUE(reader.analyse(empty).mapMarks.empty());
    DrawnPage colour = draw_questions(3, 4);
    cv::cvtColor(colour.info.imgGray, colour.info.imgGray, cv::COLOR_GRAY2BGR);
    EXPECT_TRUE(reader.analyse(colour.info).mapMarks.empty());
    // Lists of different lengths: only the questions all of them describe.
    DrawnPage shortList = draw_questions(5, 4);
    shortList.info.vecQtNums.resize(3);
    const AnalyseResult r = reader.analyse(shortList.info);
    EXPECT_EQ(r.mapMarks.size(), 3u);
    // A question without options gets an empty mark list.
    DrawnPage noOptions = draw_questions(3, 4);
    noOptions.info.vecOptionRects[1].clear();
    EXPECT_TRUE(reader.analyse(noOptions.info).mapMarks.at(2).empty());
}

// An option whose template print is dark (a bold letter in the bubble) has that print, as dark as
// the page's blank options show their print, as its blank reference: the letter alone is not a
// mark, pencil over it is. Without the template the page's level alone decides.
TEST(ChoiceClassify, PrintedLettersAreTheBlankReference) {
    // P 200 on the template, 220 on the page: the page's print measures 1.1 times the template's.
    const Rec letter{220, 0, -1, 0, 60, 0.5, -1, 200};
    struct Case {
        const char* name;
        std::vector<Rec> options;
        bool multi;
        std::vector<bool> printed, unprinted;  // marks with and without the template
    } cases[] = {
        {"letter alone, several answers", {{44, 0, -1, 0, 60, 0.5, -1, 40}, letter, {42, 0, -1, 0, 60, 0.5, -1, 38}}, true,
         {false, false, false}, {false, true, false}},
        {"letter beside a mark, several answers", {{420, 0, -1, 0, 60, 0.5, -1, 40}, letter, {42, 0, -1, 0, 60, 0.5, -1, 38}},
         true, {true, false, false}, {true, true, false}},
        {"letter slightly darker than its print", {{44, 0, -1, 0, 60, 0.5, -1, 40}, {280, 0, -1, 0, 60, 0.5, -1, 200}}, true,
         {false, false}, {false, true}},
        {"pencil over the letter", {{44, 0, -1, 0, 60, 0.5, -1, 40}, {400, 0, -1, 0, 60, 0.5, -1, 200}}, true,
         {false, true}, {false, true}},
        {"letter alone, one answer", {{44, 0, -1, 0, 60, 0.5, -1, 40}, letter, {42, 0, -1, 0, 60, 0.5, -1, 38}}, false,
         {false, false, false}, {false, true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify({c.options}, {c.multi}, 0, true), c.printed) << c.name;
        std::vector<Rec> unprinted = c.options;
        for (Rec& r : unprinted)
            r.P = -1;
        EXPECT_EQ(classify({unprinted}, {c.multi}, 0), c.unprinted) << c.name;
    }
}

// The blank reference is the page's level times the area, or the option's print scaled by the
// median ratio of page to template dark counts over the blank options, whichever is larger.
TEST(ChoiceDecision, BlankReferenceOfPrintedOptions) {
    std::vector<std::vector<Rec>> qs = {{{44, 0, -1, 0, 60, 0.5, -1, 30}, {150, 0, -1, 0, 60, 0.5, -1, 100},
                                         {42, 0, -1, 0, 60, 0.5, -1, 0}, {400, 0, -1, 0, 60, 0.5, -1, 100}}};
    std::vector<bool> multi = {true};
    add_blank_questions(qs, multi, 20, true);
    auto r = make_result(qs, multi);
    ChoiceAnalysis reader;
    EXPECT_EQ(reader.decide_fill_level(*r), 0);
    const float level = r->arrItems[2].blankRef;  // no print: the page's level
    EXPECT_NEAR(level / 441.0, 0.1, 0.01);
    EXPECT_FLOAT_EQ(r->arrItems[0].blankRef, level);  // its print, scaled (33), stays below the level
    EXPECT_FLOAT_EQ(r->arrItems[0].printRef, 33.0f);
    // The blank options show their print 1.1 times as dark (the letter of option 1, 1.5 times,
    // does not move the median); the mark's reference is its print, not its pencil.
    EXPECT_NEAR(r->arrItems[1].blankRef, 110.0, 1e-3);
    EXPECT_NEAR(r->arrItems[3].blankRef, 110.0, 1e-3);
    // Without a template image the print plays no part.
    auto unprinted = make_result({{{44}, {150}, {42}, {400}}}, {true});
    reader.decide_fill_level(*unprinted);
    EXPECT_FLOAT_EQ(unprinted->arrItems[1].printRef, -1.0f);
    EXPECT_FLOAT_EQ(unprinted->arrItems[1].blankRef, unprinted->arrItems[0].blankRef);
}

// The template image's print in a bubble is measured with the page's threshold; a template of
// another size or type is not used.
TEST(ChoiceAnalyse, TemplatePrintInTheBubbles) {
    DrawnPage d = draw_questions(30, 4);
    d.info.vecMulti.assign(30, true);
    cv::Mat printed = d.info.imgGray.clone();
    for (int q = 0; q < 30; ++q) {
        // A bold letter in option 1 of every question, on the page and on the template alike.
        const cv::Rect& o = d.info.vecOptionRects[q][1];
        const cv::Rect letter(o.x + 6, o.y + 3, 12, 10);
        for (cv::Mat* img : {&d.info.imgGray, &printed})
            (*img)(letter).setTo(30);
        if (q % 3 == 0)
            quarn::test::draw_fill(d.info.imgGray, d.info.vecOptionRects[q][(q / 3) % 4], 70, 0.9);
    }
    const auto marks_of = [&](const cv::Mat& tpl) {
        ChoiceNeedInfo info = d.info;
        info.imgTemplate = tpl;
        return ChoiceAnalysis().analyse(info).vecQtMarks;
    };
    const auto withPrint = marks_of(printed);
    int lettersMarked = 0;
    for (int q = 0; q < 30; ++q) {
        std::vector<bool> expected(4, false);
        if (q % 3 == 0)
            expected[(q / 3) % 4] = true;
        EXPECT_EQ(withPrint[q], expected) << "question " << q + 1;
    }
    // Without the print, or with a template that cannot be the page's, the letters read as marks.
    cv::Mat bigger;
    cv::copyMakeBorder(printed, bigger, 0, 1, 0, 0, cv::BORDER_REPLICATE);
    cv::Mat colour;
    cv::cvtColor(printed, colour, cv::COLOR_GRAY2BGR);
    for (const cv::Mat& tpl : {cv::Mat(), bigger, colour}) {
        const auto marks = marks_of(tpl);
        lettersMarked = 0;
        for (int q = 0; q < 30; ++q)
            lettersMarked += q % 3 != 0 && marks[q][1];
        EXPECT_EQ(lettersMarked, 20) << tpl.size() << " " << tpl.channels();
    }
}

// Every rule of the first classification, with an option just inside and just outside it (at
// the limit itself where the rule's comparison is strict). A is 1000 unless a rule needs
// another, so that the limits are whole counts.
TEST(ChoiceClassify, FirstStateAtEveryLimit) {
    enum { B = 0, U = 1, F = 2 };
    struct Case {
        const char* name;
        double D, A, R, Dmin, Dmax;
        int state;
    } cases[] = {
        // 1. D < 0.2 A: blank.
        {"under 0.2 A", 199, 1000, 100, 199, 199, B},
        {"at 0.2 A", 200, 1000, 100, 200, 200, U},
        {"over 0.2 A", 201, 1000, 100, 201, 201, U},
        // 2. D > 0.9 A: filled (a reference so high that no later rule fills).
        {"over 0.9 A", 901, 1000, 860, 901, 901, F},
        {"at 0.9 A", 900, 1000, 860, 900, 900, B},
        // 3. D > min(R + 350, R + 0.35 (A - R)): filled.
        {"over R + 0.35 (A - R)", 416, 1000, 100, 416, 416, F},
        {"at R + 0.35 (A - R)", 415, 1000, 100, 415, 415, U},
        {"under R + 0.35 (A - R)", 414, 1000, 100, 414, 414, U},
        {"over R + 350", 451, 2000, 100, 451, 451, F},
        {"at R + 350", 450, 2000, 100, 450, 450, U},
        // 4. D > R + 0.28 (A - R), D - Dmin >= 0.18 A, Dmax - D < 0.18 A: filled.
        {"over R + 0.28 (A - R)", 281, 1000, 0, 101, 281, F},
        {"at R + 0.28 (A - R)", 280, 1000, 0, 100, 280, U},
        {"D - Dmin at 0.18 A", 290, 1000, 0, 110, 290, F},
        {"D - Dmin under 0.18 A", 290, 1000, 0, 111, 290, U},
        {"Dmax - D under 0.18 A", 290, 1000, 0, 110, 469, F},
        {"Dmax - D at 0.18 A", 290, 1000, 0, 110, 470, U},
        // 5. D < max(1.3 R, R + 35): blank.
        {"under 1.3 R", 389, 1000, 300, 389, 389, B},
        {"at 1.3 R", 390, 1000, 300, 390, 390, U},
        {"under R + 35", 134, 600, 100, 134, 134, B},
        {"at R + 35", 135, 600, 100, 135, 135, U},
        // 7 to 9. D > 0.3 A, Dmax - Dmin over 0.5 / 0.3 / 0.2 A, D over Dmax - 0.2 / 0.28 / 0.23 A: filled.
        {"over 0.3 A", 301, 1000, 200, 200, 500, F},
        {"at 0.3 A", 300, 1000, 200, 200, 500, U},
        {"Dmax - Dmin over 0.3 A", 450, 1000, 300, 399, 700, F},
        {"Dmax - Dmin at 0.3 A", 450, 1000, 300, 400, 700, B},
        {"over Dmax - 0.28 A", 450, 1000, 300, 399, 729, F},
        {"at Dmax - 0.28 A", 450, 1000, 300, 399, 730, B},
        {"over Dmax - 0.2 A, Dmax - Dmin over 0.5 A", 450, 1000, 300, 100, 649, F},
        {"under Dmax - 0.28 A, Dmax - Dmin over 0.5 A", 450, 1000, 300, 100, 731, B},
        {"over Dmax - 0.23 A", 450, 1000, 300, 449, 679, F},
        {"at Dmax - 0.23 A", 450, 1000, 300, 449, 680, B},
        {"Dmax - Dmin over 0.2 A", 450, 1000, 300, 399, 600, F},
        {"Dmax - Dmin at 0.2 A", 450, 1000, 300, 400, 600, U},
        // 10. Dmax - D > 0.2 A: blank; 11. otherwise uncertain.
        {"Dmax - D over 0.2 A", 250, 1000, 100, 250, 451, B},
        {"Dmax - D at 0.2 A", 250, 1000, 100, 250, 450, U},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoiceAnalysis::first_state(c.D, c.A, c.R, c.Dmin, c.Dmax), c.state) << c.name;
}

// Single answer, two filled options: the best (largest D - L) is cleared when its D lies more than
// 0.2 A below the question's largest, leaving the other; at 0.2 A exactly it stays and wins.
TEST(ChoiceClassify, SingleAnswerClearsFilledOptionsFarBelowTheDarkest) {
    struct Case {
        int bestD;
        std::vector<bool> marks;
    } cases[] = {{332, {false, true, false, false}}, {331, {true, false, false, false}}};
    for (const Case& c : cases) {
        // A 440: 0.2 A is 88. Option 0 is the darkest but mostly light pixels; option 1 the best.
        const std::vector<Rec> options = {{420, 200, -1, 0, 60, 0.5, 440}, {c.bestD, 0, -1, 0, 60, 0.5, 440}, {44}, {40}};
        EXPECT_EQ(classify({options}, {false}, 0), c.marks) << c.bestD;
    }
}

// The gap rule moves the split of the fills down to a jump of more than 0.055 among the five
// values below it, when the jump is also larger than the one at the split (capped at 0.1). Fills
// 0.05, 0.07, ... 0.19, then a jump g, then on in steps of 0.02 (30 values): the split lies at the
// value 0.324 (its jump 0.02); with g = 0.056 it moves below the jump, with g = 0.054 it stays.
TEST(ChoiceDecision, GapRuleAtItsLimit) {
    struct Case {
        int gap;  // thousandths
        double level;
    } cases[] = {
        // Mean of the seven fills below 0.19, the value just under the jump.
        {56, (50 + 70 + 90 + 110 + 130 + 150 + 170) / 7.0 / 1000},
        // Mean of the twelve fills below the split value 0.324.
        {54, (50 + 70 + 90 + 110 + 130 + 150 + 170 + 190 + 244 + 264 + 284 + 304) / 12.0 / 1000},
    };
    for (const Case& c : cases) {
        std::vector<Rec> fills;
        int d = 50;
        for (int j = 0; j < 30; ++j) {
            if (j == 8)
                d += c.gap;
            else if (j > 0)
                d += 20;
            fills.push_back({d, 0, -1, 0, 60, 0.5, 1000});
        }
        auto r = make_result({fills}, {true});
        ChoiceAnalysis reader;
        EXPECT_EQ(reader.decide_fill_level(*r), 0) << c.gap;
        EXPECT_NEAR(r->arrItems[0].blankRef / 1000.0, c.level, 1e-6) << c.gap;
    }
}
