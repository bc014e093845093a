// The score-box reader on generated boxes: its codes, the candidate and outlier rules, the rules
// of the network stage (driven by networks with a fixed answer) and the committed network.
#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "marks/score_box_steps.h"
#include "marks/score_infer.h"
#include "tests/marks/score_model_dir.h"
#include "tools/score_model/score_box_scene.h"

using quarn::scene::CellInk;
using quarn_test::ModelDir;

namespace {

quarn::scene::ScoreBoxScene box_with(const std::vector<CellInk>& inks, std::uint64_t seed = 1) {
    quarn::scene::BoxStyle style;
    style.jpeg = 0;
    return quarn::scene::draw_score_box(style, inks, seed);
}

struct Reading {
    int code;
    std::vector<int> out;
};

Reading read_box(CScoreInfer& reader, quarn::scene::ScoreBoxScene& sc, int mode = 2, int batch = 0,
                 unsigned index = 0) {
    Reading r;
    r.out.assign(sc.cells.size(), 0);
    r.code = reader.infer_score_box(sc.image, sc.box, index, static_cast<int>(sc.cells.size()), mode, batch, r.out);
    return r;
}

std::vector<int> marked_cells(const std::vector<int>& out) {
    std::vector<int> cells;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0) cells.push_back(static_cast<int>(i));
    return cells;
}

// A reader whose network gives the same answer for every crop.
struct FixedReader {
    explicit FixedReader(const std::string& net) {
        dir.use_network(net);
        reader = std::make_unique<CScoreInfer>(1, dir.path());
    }
    ModelDir dir;
    std::unique_ptr<CScoreInfer> reader;
};

}  // namespace

TEST(ScoreBox, GrayOrEmptyBoxGivesCode2AndLeavesOut) {
    CScoreInfer reader(1, "model");
    auto sc = box_with({CellInk::RedMark, CellInk::Empty});
    cv::Mat gray;
    cv::cvtColor(sc.image, gray, cv::COLOR_BGR2GRAY);
    std::vector<int> out{7, 7};
    EXPECT_EQ(reader.infer_score_box(gray, sc.box, 0, 2, 2, 0, out), 2);
    EXPECT_EQ(out, (std::vector<int>{7, 7}));
    EXPECT_EQ(reader.infer_score_box(sc.image, cv::Rect(5, 5, 0, 10), 0, 2, 2, 0, out), 2);
    EXPECT_EQ(out, (std::vector<int>{7, 7}));
}

// No cells, or an output shorter than the cells, is a failure before anything is read.
TEST(ScoreBox, ZeroCellsOrShortOutputFails) {
    CScoreInfer reader(1, "model");
    auto sc = box_with({CellInk::RedMark, CellInk::Empty});
    std::vector<int> out{7, 7};
    for (int n : {0, -3, 3}) {
        EXPECT_EQ(reader.infer_score_box(sc.image, sc.box, 0, n, 2, 0, out), -1) << n;
        EXPECT_EQ(out, (std::vector<int>{7, 7})) << n;
    }
}

// Without red ink the network is never asked: even a network unfit for the reader gives 0.
TEST(ScoreBox, NoRedInkAsksNoNetwork) {
    FixedReader unfit("three_classes.pb");
    auto sc = box_with({CellInk::Empty, CellInk::BlueInk, CellInk::BlackInk, CellInk::Smudge, CellInk::Empty});
    const Reading r = read_box(*unfit.reader, sc);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(marked_cells(r.out), std::vector<int>{});
}

// Failures after the red counts (a network of too few classes, an index outside the networks, a
// box outside the page) leave no cell marked.
TEST(ScoreBox, FailuresLeaveNoCellMarked) {
    FixedReader unfit("three_classes.pb");
    CScoreInfer reader(1, "model");
    auto sc = box_with({CellInk::Empty, CellInk::RedMark, CellInk::Empty});
    for (int batch : {0, 1}) {
        Reading r = read_box(*unfit.reader, sc, 2, batch);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(marked_cells(r.out), std::vector<int>{});
        r = read_box(reader, sc, 2, batch, 1);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(marked_cells(r.out), std::vector<int>{});
    }
    std::vector<int> out(3, 5);
    EXPECT_EQ(reader.infer_score_box(sc.image, cv::Rect(sc.image.cols - 20, 0, 200, 40), 0, 3, 2, 0, out), -1);
    EXPECT_EQ(out, std::vector<int>(3, 0));
}

// One cell at a time, the first "marked" answer stops the reading: only the strongest is kept.
TEST(ScoreBox, OneAtATimeKeepsOnlyTheStrongestMarked) {
    FixedReader marked("marked.pb");
    auto sc = box_with({CellInk::RedMark, CellInk::Empty, CellInk::RedMark, CellInk::RedMark});
    const Reading one = read_box(*marked.reader, sc, 3, 0);
    ASSERT_EQ(one.code, 0);
    const Reading all = read_box(*marked.reader, sc, 3, 1);
    ASSERT_EQ(all.code, 0);
    EXPECT_EQ(marked_cells(all.out), (std::vector<int>{0, 2, 3}));
    const int strongest = static_cast<int>(std::max_element(all.out.begin(), all.out.end()) - all.out.begin());
    EXPECT_EQ(marked_cells(one.out), std::vector<int>{strongest});
    EXPECT_EQ(one.out[static_cast<size_t>(strongest)], all.out[static_cast<size_t>(strongest)]);
    for (int v : all.out) EXPECT_TRUE(v == 0 || v > 30);
}

// At most three cells reach the network one at a time; with an answer that marks each of them
// (unsure blot, second "marked", stroke-like red), the fourth strongest becomes 0.
TEST(ScoreBox, AtMostThreeCellsAreAsked) {
    FixedReader unsure("unsure_blot.pb");
    int boxes = 0;
    for (std::uint64_t seed = 0; seed < 40 && boxes < 3; ++seed) {
        auto sc = box_with({CellInk::RedMark, CellInk::RedMark, CellInk::RedMark, CellInk::RedMark, CellInk::Empty}, seed);
        const Reading all = read_box(*unsure.reader, sc, 3, 1);
        ASSERT_EQ(all.code, 0);
        if (marked_cells(all.out).size() != 4) continue;  // a mark that fills its box fails the stroke test
        ++boxes;
        const Reading one = read_box(*unsure.reader, sc, 3, 0);
        ASSERT_EQ(one.code, 0);
        EXPECT_EQ(marked_cells(one.out).size(), 3u);
        const int weakest = static_cast<int>(std::min_element(all.out.begin(), all.out.begin() + 4) - all.out.begin());
        EXPECT_EQ(one.out[static_cast<size_t>(weakest)], 0);
    }
    EXPECT_EQ(boxes, 3);
}

// "Marked" barely ahead of "blank" on a cell with far more red than a stroke (a blot) is
// dropped and the reading goes on to the next cell.
TEST(ScoreBox, CloseMarkedAnswerOnABlotIsDropped) {
    FixedReader close("marked_close_to_blank.pb");
    auto sc = box_with({CellInk::RedBlot, CellInk::Empty, CellInk::RedMark}, 4);
    const Reading all = read_box(*close.reader, sc, 3, 1);
    ASSERT_EQ(all.code, 0);
    ASSERT_GT(all.out[0], all.out[2]);
    const Reading one = read_box(*close.reader, sc, 3, 0);
    ASSERT_EQ(one.code, 0);
    EXPECT_EQ(marked_cells(one.out), std::vector<int>{2});
}

TEST(ScoreBox, BlotAnswersMarkOnlyWhenUnsureAndStrokeLike) {
    FixedReader sure("sure_blot.pb"), unsure("unsure_blot.pb");
    auto sc = box_with({CellInk::RedMark, CellInk::Empty, CellInk::RedBlot}, 5);
    for (int batch : {0, 1}) {
        EXPECT_EQ(marked_cells(read_box(*sure.reader, sc, 3, batch).out), std::vector<int>{}) << batch;
    }
    // Batch mode answers every candidate: the stroke is marked, the filled blot is not.
    EXPECT_EQ(marked_cells(read_box(*unsure.reader, sc, 3, 1).out), std::vector<int>{0});
}

// A one-cell box is marked only by a "marked" answer.
TEST(ScoreBox, OneCellBoxNeedsAMarkedAnswer) {
    FixedReader unsure("unsure_blot.pb"), marked("marked.pb");
    auto sc = box_with({CellInk::RedMark}, 6);
    for (int mode : {2, 3}) {
        EXPECT_EQ(marked_cells(read_box(*unsure.reader, sc, mode).out), std::vector<int>{}) << mode;
        EXPECT_EQ(marked_cells(read_box(*marked.reader, sc, mode).out), std::vector<int>{0}) << mode;
    }
    EXPECT_EQ(marked_cells(read_box(*unsure.reader, sc, 0).out), std::vector<int>{0});
}

TEST(ScoreBox, BlankAnswersMarkNothing) {
    FixedReader blank("blank.pb"), faint("faint.pb");
    auto sc = box_with({CellInk::RedMark, CellInk::Empty, CellInk::RedMark}, 7);
    for (int batch : {0, 1}) {
        EXPECT_EQ(marked_cells(read_box(*blank.reader, sc, 2, batch).out), std::vector<int>{});
        EXPECT_EQ(marked_cells(read_box(*faint.reader, sc, 2, batch).out), std::vector<int>{});
    }
}

TEST(ScoreBoxSteps, OutlierRuleKeepsTheCountsAfterTheFirstLargeGap) {
    struct Case {
        std::vector<int> counts;
        int n;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {{320, 40, 50, 300, 45, 52}, 10, {300, 320}},      // sum 102, d 6, avg 17: gap 52 -> 300
        {{40, 41, 42, 43, 44}, 10, {40, 41, 42, 43, 44}},  // no gap above the average: all kept
        {{35, 36, 37, 400, 410}, 3, {400, 410}},           // n - 4 <= 0: d = n
    };
    for (const Case& c : cases) EXPECT_EQ(quarn::outstanding_counts(c.counts, c.n), c.kept);
}

TEST(ScoreBoxSteps, CellsSplitTheBoxEvenly) {
    const cv::Mat box(30, 100, CV_8UC3);
    const std::vector<cv::Rect> cells = quarn::split_score_cells(box, 3);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], cv::Rect(0, 0, 33, 30));
    EXPECT_EQ(cells[1], cv::Rect(33, 0, 33, 30));
    EXPECT_EQ(cells[2], cv::Rect(66, 0, 33, 30));
    EXPECT_TRUE(quarn::split_score_cells(box, 0).empty());
}

// Edge snapping moves the cells onto the printed lines of a box drawn a few pixels off.
TEST(ScoreBoxSteps, EdgesSnapOntoPrintedLines) {
    auto sc = box_with(std::vector<CellInk>(5, CellInk::Empty), 8);
    const cv::Mat boxImg = sc.image(sc.box).clone();
    const quarn::ScoreBoxWork w = quarn::prepare_score_box(boxImg, 5, 2);
    for (size_t i = 0; i < 5; ++i) {
        cv::Rect printed = sc.cells[i].rect - sc.box.tl();
        // The snapped inner rectangle lies inside the printed cell and covers most of it.
        EXPECT_EQ(w.inner[i] & printed, w.inner[i]) << i;
        EXPECT_GT(w.inner[i].area(), printed.area() * 6 / 10) << i;
    }
}

TEST(ScoreBoxSteps, SparseFillTellsStrokesFromBlots) {
    cv::Mat stroke(40, 40, CV_8UC1, cv::Scalar(0)), blot(40, 40, CV_8UC1, cv::Scalar(0));
    cv::line(stroke, {5, 35}, {35, 5}, cv::Scalar(255), 3);
    cv::circle(blot, {20, 20}, 15, cv::Scalar(255), cv::FILLED);
    EXPECT_TRUE(quarn::sparse_red_fill(stroke));
    EXPECT_FALSE(quarn::sparse_red_fill(blot));
    EXPECT_FALSE(quarn::sparse_red_fill(cv::Mat(40, 40, CV_8UC1, cv::Scalar(0))));
}

// The committed model folder reads generated boxes: the red-marked cell and nothing else.
TEST(ScoreBox, ModelFolderReadsGeneratedBoxes) {
    CScoreInfer reader(1, "model");
    int wrong = 0;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        auto sc = quarn::scene::random_score_box(700000 + seed, 0.8);
        for (int batch : {0, 1}) {
            const Reading r = read_box(reader, sc, 2, batch);
            ASSERT_EQ(r.code, 0);
            std::vector<int> truth;
            for (size_t i = 0; i < sc.cells.size(); ++i)
                if (sc.cells[i].ink == CellInk::RedMark) truth.push_back(static_cast<int>(i));
            wrong += marked_cells(r.out) != truth;
        }
    }
    EXPECT_LE(wrong, 1);
}

namespace {

// The mean brightness (0..1, as the network sees it) of a cell's crop and of its contrast-stretched
// form, the reader's cells and stretch taken as they are.
struct CropBrightness {
    double plain, stretched;
};

CropBrightness crop_brightness(const quarn::scene::ScoreBoxScene& sc, int cell, int mode) {
    const cv::Mat boxImg = sc.image(sc.box).clone();
    const quarn::ScoreBoxWork w = quarn::prepare_score_box(boxImg, static_cast<int>(sc.cells.size()), mode);
    const cv::Mat crop = boxImg(w.inner[static_cast<size_t>(cell)]);
    const auto mean3 = [](const cv::Mat& m) {
        const cv::Scalar s = cv::mean(m);
        return (s[0] + s[1] + s[2]) / 3 / 256;
    };
    return {mean3(crop), mean3(quarn::stretch_cell_contrast(crop, w.mean))};
}

}  // namespace

// One cell at a time, a first answer "other ink" with "marked" second is asked again on the
// contrast-stretched crop, and the second answer replaces the first when it is "marked". The
// networks answer "marked" for crops brighter than 0.82 and "other ink" for darker ones; the
// stretch takes the red cells of these boxes across that.
TEST(ScoreBox, OtherInkWithMarkedSecondIsAskedAgainStretched) {
    FixedReader brighter("brighter_marked.pb"), blankSecond("brighter_marked_blank_second.pb");
    for (std::uint64_t seed : {1, 3, 4}) {
        auto sc = box_with({CellInk::Empty, CellInk::RedMark, CellInk::Empty, CellInk::Empty}, seed);
        const CropBrightness b = crop_brightness(sc, 1, 3);
        ASSERT_LT(b.plain, 0.80) << seed;
        ASSERT_GT(b.stretched, 0.84) << seed;
        // Asked again: marked.
        EXPECT_EQ(marked_cells(read_box(*brighter.reader, sc, 3, 0).out), std::vector<int>{1}) << seed;
        // All candidates at once are never asked again: the first answer stands.
        EXPECT_EQ(marked_cells(read_box(*brighter.reader, sc, 3, 1).out), std::vector<int>{}) << seed;
        // "Blank" second: not asked again, although the stretched crop would read as marked.
        EXPECT_EQ(marked_cells(read_box(*blankSecond.reader, sc, 3, 0).out), std::vector<int>{}) << seed;
    }
    // A "marked" answer of the second asking does not end the reading: the next cell is asked too.
    auto two = box_with({CellInk::RedMark, CellInk::Empty, CellInk::Empty, CellInk::RedMark}, 7);
    for (int cell : {0, 3}) {
        const CropBrightness b = crop_brightness(two, cell, 3);
        ASSERT_LT(b.plain, 0.80) << cell;
        ASSERT_GT(b.stretched, 0.84) << cell;
    }
    EXPECT_EQ(marked_cells(read_box(*brighter.reader, two, 3, 0).out), (std::vector<int>{0, 3}));
}

namespace {

// A box of `cells` empty cells with red dots of the given radius (0: none) drawn in the middle of
// the first cells: a radius of 4 gives a red count of about 50, 11 and 12 about 400.
quarn::scene::ScoreBoxScene box_with_dots(int cells, const std::vector<int>& radii) {
    quarn::scene::BoxStyle style;
    style.jpeg = 0;
    style.cell_w = 40;
    style.numbered = false;
    auto sc = quarn::scene::draw_score_box(style, std::vector<CellInk>(static_cast<size_t>(cells), CellInk::Empty), 9);
    for (size_t i = 0; i < radii.size(); ++i) {
        if (radii[i] == 0) continue;
        const cv::Rect& c = sc.cells[i].rect;
        cv::circle(sc.image, {c.x + c.width / 2, c.y + c.height / 2}, radii[i], cv::Scalar(40, 40, 215), cv::FILLED);
    }
    return sc;
}

}  // namespace

// The outlier rule drops the red counts below the first large gap when there are more than four
// counts, more than a third of the cells hold one, and the mode is even; mode 3 skips it.
TEST(ScoreBox, OutlierRuleInTheReader) {
    FixedReader marked("marked.pb");
    const std::vector<int> six = {4, 4, 4, 4, 11, 12};
    struct Case {
        const char* name;
        int cells;
        std::vector<int> radii;
        int mode;
        std::vector<int> marked;
    } cases[] = {
        {"six counts of ten cells, mode 2", 10, six, 2, {4, 5}},
        {"six counts of ten cells, mode 3", 10, six, 3, {0, 1, 2, 3, 4, 5}},
        {"four counts", 10, {4, 4, 11, 12}, 2, {0, 1, 2, 3}},
        {"six counts of eighteen cells", 18, six, 2, {0, 1, 2, 3, 4, 5}},
        {"six counts of seventeen cells", 17, six, 2, {4, 5}},
    };
    for (const Case& c : cases) {
        auto sc = box_with_dots(c.cells, c.radii);
        const Reading r = read_box(*marked.reader, sc, c.mode, 1);
        ASSERT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(marked_cells(r.out), c.marked) << c.name;
        for (size_t i = 0; i < c.radii.size(); ++i)
            if (r.out[i] != 0) {
                EXPECT_NEAR(r.out[i], c.radii[i] < 8 ? 50 : 420, 120) << c.name << " cell " << i;
            }
    }
}
