// The per-page records of the hand-anchored re-processing, from given page records: number
// bubbles, choice bubbles, answer boxes with their score cells and chosen-question bubbles.
#include "batch/hand_output.h"

#include <gtest/gtest.h>

#include "batch/paper_parse.h"
#include "generated_driver.h"

namespace {

// The first two values are the centre, not a corner: box(300, 300, 200, 100) spans x from 200 to
// 400 and y from 250 to 350.
preinfo::CenterBox box(double cx, double cy, double w, double h) { return {cx, cy, w, h}; }

// Four columns of three bubbles; column c, digit d at (100 + 20 c, 200 + 15 d), 10 x 8.
preinfo::_FillStuNumber number_field() {
    preinfo::_FillStuNumber f;
    // Each bubble is labelled with its digit, and only 0 to 2 exist, so the numbers used in the
    // tests keep to these digits. Column 2, digit 1 lies at (140, 215).
    for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 3; ++d)
            f.columns[c].push_back({box(100 + 20 * c, 200 + 15 * d, 10, 8), std::to_string(d)});
    return f;
}

// Reduces a row to its flags, so that one comparison checks both the number of bubbles and which
// of them are marked.
std::vector<bool> marks_of(const eapi::ErSmall& row) {
    std::vector<bool> m;
    for (const eapi::ErSingleBox& b : row.vecBubbles) m.push_back(b.bMarked);
    return m;
}

TEST(HandOutput, NumberRowsFollowTheTextAndABlankMarksNothing) {
    eapi::ErFillNumber out;
    // One character per column: '2' marks the third bubble, '1' the second and '0' the first. The
    // space marks none, yet still takes up column 2, so the last digit stays in column 3.
    out.strNumber = "21 0";
    fill_er_fill_number({number_field()}, out);
    ASSERT_EQ(out.vecColumns.size(), 4u);
    EXPECT_EQ(marks_of(out.vecColumns[0]), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(marks_of(out.vecColumns[1]), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(marks_of(out.vecColumns[2]), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(marks_of(out.vecColumns[3]), (std::vector<bool>{true, false, false}));
    // Columns are numbered from 0, and the blank one keeps its number.
    EXPECT_EQ(out.vecColumns[2].nQtNo, 2);
    // Bubbles span left 95 to right 165 and top 196 to bottom 234.
    EXPECT_EQ(out.box.width, 70);
    EXPECT_EQ(out.box.height, 38);
    // The centre is the middle of the span of all bubbles: (95 + 165) / 2 = 130 and (196 + 234) /
    // 2 = 215.
    EXPECT_EQ(out.box.centerx, 130);
    EXPECT_EQ(out.box.centery, 215);
}

TEST(HandOutput, AShortNumberWalksOnlyItsColumns) {
    eapi::ErFillNumber out;
    out.strNumber = "1";
    fill_er_fill_number({number_field()}, out);
    ASSERT_EQ(out.vecColumns.size(), 1u);
    // The box covers only the columns walked: the width of a single bubble, where all four columns
    // would give 70.
    EXPECT_EQ(out.box.width, 10);
}

TEST(HandOutput, ChoiceRowsTakeTheirQuestionsOptions) {
    std::vector<preinfo::_QuestionChoice> questions(1);
    questions[0].nID = 500;
    // Options A to D, with centres at x = 50, 70, 90 and 110.
    for (int o = 0; o < 4; ++o) questions[0].vecOptions.push_back({box(50 + 20 * o, 80, 12, 8), std::string(1, 'A' + o)});
    result::SinglePaperInfo page;
    result::ChoiceResult read;
    read.nId = 500;
    read.nQtNo = 3;
    // Marks go by option position, so these are B and D.
    read.vecMarks = {false, true, false, true};
    result::ChoiceResult hostListed;  // a question of the host-filled list: no bubbles
    hostListed.nId = 900;
    hostListed.nQtNo = 9;
    page.vecChoiceRes = {read, hostListed};
    eapi::ErChoice out;
    fill_er_choice(questions, page, out);
    // Rows follow the page's results, not the template's questions: one template question and two
    // results give two rows, in the order of the results.
    ASSERT_EQ(out.vecQuestions.size(), 2u);
    EXPECT_EQ(out.vecQuestions[0].nQtNo, 3);
    EXPECT_EQ(out.vecQuestions[0].nId, 500);
    EXPECT_EQ(marks_of(out.vecQuestions[0]), (std::vector<bool>{false, true, false, true}));
    // Option C, at 50 + 20 * 2: the box is taken over from the template option.
    EXPECT_EQ(out.vecQuestions[0].vecBubbles[2].box.centerx, 90);
    EXPECT_EQ(out.vecQuestions[1].nId, 900);
    EXPECT_TRUE(out.vecQuestions[1].vecBubbles.empty());
}

// A cut answer area whose score cells stand for 0 up to cells - 1, so three cells give the scores
// 0, 1, 2 and a maximum of 2. The score box is always 100 wide, which makes the cell width depend
// on the count alone.
preinfo::BoxInfo scored_area(int id, int cells) {
    preinfo::BoxInfo b;
    b.nID = id;
    b.isCut = true;
    b.partIndex = 2;
    b.marktype = 1;
    b.box = box(300, 300, 200, 100);
    b.scoreBox.valid = true;
    b.scoreBox.cellCount = cells;
    b.scoreBox.scoreType = 1;
    b.scoreBox.limit = cells - 1;
    b.scoreBox.maxscore = cells - 1;
    b.scoreBox.box = box(150, 260, 100, 20);  // left edge 100
    for (int c = 0; c < cells; ++c) b.scoreBox.vecScore.push_back(c);
    return b;
}

TEST(HandOutput, ScoreCellsSplitTheBoxAndCarryTheReadValues) {
    result::SinglePaperInfo page;
    result::SubjectiveResult res;
    res.nId = 7;
    res.nQtNo = 12;
    // One raw value per cell. 57 differs from every score of the area, so it cannot be mistaken
    // for a candidate below.
    res.vecCellValues = {0, 57, 0};
    page.vecSubjRes.push_back(res);
    std::vector<eapi::ErBox> out;
    fill_er_boxes(std::vector<preinfo::BoxInfo>{scored_area(7, 3)}, page, out);
    ASSERT_EQ(out.size(), 1u);
    const eapi::ErBox& b = out[0];
    EXPECT_EQ(b.nQtNo, 12);
    EXPECT_EQ(b.nId, 7);
    EXPECT_EQ(b.nCutFlag, 1);
    EXPECT_EQ(b.nPart, 2);
    EXPECT_EQ(b.nMarkType, 1);
    EXPECT_EQ(b.nKind, preinfo::QUE_NORMAL);
    EXPECT_EQ(b.box.centerx, 300);
    EXPECT_TRUE(b.score.bValid);
    EXPECT_EQ(b.score.nCells, 3);
    // The candidates come from the template's score list, not from the values read.
    EXPECT_EQ(b.score.vecCandidates, (std::vector<double>{0, 1, 2}));
    ASSERT_EQ(b.score.vecCells.size(), 3u);
    // Cells of 33 pixels at left edges 100, 133 and 166.
    for (size_t j = 0; j < 3; ++j) {
        const preinfo::CenterBox& c = b.score.vecCells[j].box;
        EXPECT_EQ(c.width, 33);
        EXPECT_EQ(c.height, 20);
        // Width and left edge are cut to whole pixels, but half the exact width is added for the
        // centre. For the second cell that is 133 + 16.67 = 149.67, not 133 + 16.5, so the centre
        // cannot be worked out again from the stored width.
        EXPECT_DOUBLE_EQ(c.centerx, (j == 0 ? 100 : j == 1 ? 133 : 166) + 100.0 / 3 / 2);
        EXPECT_EQ(c.centery, 260);
    }
    EXPECT_FALSE(b.score.vecCells[0].bMarked);
    // Zero leaves a cell unmarked and 57 marks it; the value itself is kept beside the flag.
    EXPECT_TRUE(b.score.vecCells[1].bMarked);
    EXPECT_EQ(b.score.vecCells[1].nValue, 57);
}

TEST(HandOutput, AnAreaWithoutAResultOrAValidScoreBoxHasNoCells) {
    result::SinglePaperInfo page;
    result::SubjectiveResult stacked;  // a stacked answer that holds item 8 as its second part
    stacked.nId = 5;
    stacked.nQtNo = 4;
    stacked.vecPartIds = {5, 8};
    stacked.vecCellValues = {1, 1};
    // Differs from vecCellValues on purpose: {0, 9} against {1, 1} shows which of the two lists an
    // area was given.
    stacked.mapPartScores[8] = {0, 9};
    page.vecSubjRes.push_back(stacked);
    preinfo::BoxInfo invalid = scored_area(5, 2);
    invalid.scoreBox.valid = false;
    std::vector<eapi::ErBox> out;
    // Three cases in one call: item 3 has no result, item 5 has a result but no valid score box,
    // and item 8 is found only as a part of the stacked answer.
    fill_er_boxes(std::vector<preinfo::BoxInfo>{scored_area(3, 2), invalid, scored_area(8, 2)}, page, out);
    ASSERT_EQ(out.size(), 3u);
    // An area without a result still gets its record, so the output keeps the order and count of
    // the areas; question number 0 means that none was found.
    EXPECT_EQ(out[0].nQtNo, 0);
    EXPECT_TRUE(out[0].score.vecCells.empty());
    // The invalid score box drops the cells only; the question number still comes from the result.
    EXPECT_EQ(out[1].nQtNo, 4);
    EXPECT_FALSE(out[1].score.bValid);
    EXPECT_TRUE(out[1].score.vecCells.empty());
    // The part's own cell values, not the stacked answer's.
    ASSERT_EQ(out[2].score.vecCells.size(), 2u);
    EXPECT_FALSE(out[2].score.vecCells[0].bMarked);
    EXPECT_EQ(out[2].score.vecCells[1].nValue, 9);
}

// A driver over one template page with codes and an optional-question area with its bubbles.
struct OneTemplatePage {
    // One page, so that the constructor can fill templates[0] at once.
    std::vector<preinfo::PaperTemplateInfo> templates{1};
    preinfo::SubjChiInfo subj{false, false, {}, {}};

    OneTemplatePage() {
        preinfo::PaperTemplateInfo& tp = templates[0];
        tp.width = 1000;
        tp.height = 1000;
        preinfo::CodeInfo bar;
        bar.boxType = preinfo::STU_BARCODE;
        bar.box = box(100, 50, 150, 40);
        preinfo::CodeInfo qr;
        qr.boxType = preinfo::STU_QRCODE;
        qr.box = box(300, 50, 60, 60);
        tp.vecCodeInfo = {bar, qr};
        // The code records come out in this order, which the tests rely on when they index them.
        preinfo::SubjectiveChooseField area;
        area.nID = 40;
        area.boxType = preinfo::QUE_CHOOSE_COMBIN;
        area.vecIds = {21, 22, 23};
        area.box = box(500, 600, 800, 300);
        tp.vecSubjectiveChooseField.push_back(area);
        preinfo::_SubjectiveChooseTt bubbles;
        // The same id as the area's ties the row of bubbles to it. Bubble k stands for the
        // question at position k of vecIds.
        bubbles.nID = 40;
        bubbles.vecIds = {21, 22, 23};
        bubbles.nOptions = 3;
        for (int o = 0; o < 3; ++o) bubbles.vecOptions.push_back({box(200 + 30 * o, 480, 20, 12), ""});
        tp.vec_SubjectiveChooseTt.push_back(bubbles);
    }
};

TEST(HandOutput, RecordsCarryCodesAndTheBubbleOfTheAssignedQuestion) {
    OneTemplatePage t;
    // No output folder and no callback are given: the test calls fill_error_info directly rather
    // than running a paper through the driver.
    CPaperParse driver(t.templates, t.subj, "", "model", 1, false, nullptr, nullptr);
    result::SinglePaperInfo page;
    page.strBarCode = "QN123";
    page.strQrCode = "q";
    result::SubjectiveResult chosen;
    chosen.nId = 40;
    chosen.nQtNo = 22;  // the second number of the bubble row
    page.vecSubjRes.push_back(chosen);
    eapi::SingleErrorPaperInfo rec;
    EXPECT_EQ(driver.fill_error_info(0, page, nullptr, nullptr, &rec), 0);
    ASSERT_EQ(rec.vecCodes.size(), 2u);
    EXPECT_EQ(rec.vecCodes[0].nType, preinfo::STU_BARCODE);
    EXPECT_EQ(rec.vecCodes[0].strText, "QN123");
    EXPECT_EQ(rec.vecCodes[1].strText, "q");
    EXPECT_EQ(rec.vecCodes[1].box.centerx, 300);
    // The template page has no number field, so the record's field stays invalid.
    EXPECT_FALSE(rec.erFillNumber.bValid);
    ASSERT_EQ(rec.vecErBoxes.size(), 1u);
    const eapi::ErSmall& bubbles = rec.vecErBoxes[0].chooseBubbles;
    EXPECT_EQ(bubbles.nId, 40);
    EXPECT_EQ(bubbles.nQtNo, 22);
    // The result names question 22, at position 1 of {21, 22, 23}, so the second bubble is marked.
    // The mark follows from the assigned question, as no image is given.
    EXPECT_EQ(marks_of(bubbles), (std::vector<bool>{false, true, false}));
}

TEST(HandOutput, APageThatDidNotRegisterHasOnlyItsCodeBoxes) {
    OneTemplatePage t;
    CPaperParse driver(t.templates, t.subj, "", "model", 1, false, nullptr, nullptr);
    eapi::SingleErrorPaperInfo rec;
    // An empty page record stands for the unregistered page. The code boxes come from the template
    // and are there all the same, with no text.
    driver.fill_error_info(0, result::SinglePaperInfo(), nullptr, nullptr, &rec);
    ASSERT_EQ(rec.vecCodes.size(), 2u);
    EXPECT_TRUE(rec.vecCodes[0].strText.empty());
    // The template does have an answer area, but without any result on the page it is left out.
    EXPECT_TRUE(rec.vecErBoxes.empty());
    EXPECT_TRUE(rec.erChoice.vecQuestions.empty());
    EXPECT_TRUE(rec.erFillNumber.vecColumns.empty());
}

// The optional groups of a generated paper, read through the hand paper loop: each area carries the
// question it was assigned and, where it has a row of bubbles, that question's bubble marked; the
// unchosen members of a split group keep no question and no cells.
TEST(HandOutput, OptionalAreasOfAGeneratedPaperCarryTheirAssignedQuestion) {
    namespace sg = quarn::sheetgen;
    batchtest::GeneratedDriver d(sg::optional_groups_layout());
    // The braces hold one seed with the value 3, not three seeds, so the driver has a single
    // paper.
    auto p = d.make({3});
    std::vector<eapi::SingleErrorPaperInfo> out;
    // The first argument is the index of the paper's last image: with two pages, image 1 ends
    // paper 1, which is also the last paper.
    ASSERT_EQ(p->er_next(1, 1, true, &out), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(d.papers.empty());  // no callback
    EXPECT_FALSE(p->vecTotalImages[0].empty());  // the images stay with the driver
    // Finds an area by page and id, or gives null. The pointer leads into out, which must not
    // change while it is in use.
    const auto box_of = [&](int page, int id) -> const eapi::ErBox* {
        for (const eapi::ErBox& b : out[static_cast<size_t>(page)].vecErBoxes)
            if (b.nId == id) return &b;
        return nullptr;
    };
    size_t merged = 0;
    size_t split = 0;
    for (const sg::OptionalTruth& t : d.fillings[0].truth.optional) {
        if (t.split) {
            for (size_t i = 0; i < t.memberIds.size(); ++i) {
                const eapi::ErBox* b = box_of(t.page, t.memberIds[i]);
                ASSERT_NE(b, nullptr);
                // chosen holds positions within the group, not question numbers; numbers turns a
                // position into its question. With chosen {1}, member 1 must carry numbers[1] and
                // the other members 0.
                const bool chosen = std::find(t.chosen.begin(), t.chosen.end(), static_cast<int>(i)) != t.chosen.end();
                EXPECT_EQ(b->nQtNo, chosen ? t.numbers[i] : 0) << t.memberIds[i];
                if (!chosen) {
                    EXPECT_TRUE(b->score.vecCells.empty()) << t.memberIds[i];
                }
                // Counts the members of split groups, chosen or not, rather than the groups.
                ++split;
            }
            continue;
        }
        // A merged group in which nothing was chosen has no assigned question to compare.
        if (t.chosen.empty()) continue;
        const eapi::ErBox* b = box_of(t.page, t.nID);
        ASSERT_NE(b, nullptr) << t.nID;
        EXPECT_EQ(b->nQtNo, t.numbers[static_cast<size_t>(t.chosen.front())]) << t.nID;
        if (t.states.empty()) continue;  // a later column of a strided question has no bubbles
        EXPECT_EQ(b->chooseBubbles.nId, t.nID);
        EXPECT_EQ(b->chooseBubbles.nQtNo, b->nQtNo);
        // One flag per question of the group, with only the chosen one set, so a second marked
        // bubble fails as well.
        std::vector<bool> expected(t.numbers.size(), false);
        expected[static_cast<size_t>(t.chosen.front())] = true;
        EXPECT_EQ(marks_of(b->chooseBubbles), expected) << t.nID;
        ++merged;
    }
    // Keeps the loop from passing without having checked anything: at least three merged groups
    // with bubbles and exactly three split members must have been seen.
    EXPECT_GE(merged, 3u);
    EXPECT_EQ(split, 3u);
}

}  // namespace
