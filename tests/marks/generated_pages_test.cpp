// The mark readers on generated papers: scans from the sheet generator warped back onto their
// template pages with the generator's transform, read with the template's boxes, compared with the
// generator's ground truth.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "common/text_code.h"
#include "marks/choice_analysis.h"
#include "marks/code_reader.h"
#include "marks/parse_fill_number.h"
#include "tests/marks/generated_pages.h"
#include "tools/sheetgen/pencil_marks.h"

namespace sg = quarn::sheetgen;
using quarn::test::item_rect;

namespace {

std::string to_gb2312(const std::string& utf8) {
    char out[2048] = {0};
    const int n = tvk::code_convert("utf-8", "gb2312", utf8.data(), utf8.size(), out, sizeof(out) - 1);
    return n < 0 ? std::string() : std::string(out, static_cast<size_t>(n));
}

class GeneratedPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gen_ = new sg::SheetGenerator(); }
    static void TearDownTestSuite() {
        delete gen_;
        gen_ = nullptr;
    }
    static sg::SheetGenerator* gen_;
};

sg::SheetGenerator* GeneratedPages::gen_ = nullptr;

}  // namespace

// Every clearly filled option is read and no blank one is, on scans with the generator's usual
// distortions (faint and erased marks are measured in the bench).
TEST_F(GeneratedPages, ChoiceMarksMatchTheTruth) {
    const sg::TemplateModel model = gen_->template_model();
    int filled = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        const quarn::test::WarpedPaper paper = quarn::test::warped_paper(*gen_, seed, 1);
        const preinfo::PaperTemplateInfo& tp = model.pages[0];
        newtry::ChoiceAnalysis reader;
        const AnalyseResult r = reader.analyse(quarn::test::choice_need_info(tp, paper.gray[0]));
        for (size_t q = 0; q < tp.vec_QuestionChoice.size(); ++q) {
            const sg::ChoiceTruth& truth = paper.truth.choices[q];
            ASSERT_EQ(truth.nID, tp.vec_QuestionChoice[q].nID);
            const std::vector<bool>& marks = r.mapMarks.at(truth.number);
            ASSERT_EQ(marks.size(), truth.states.size());
            for (size_t o = 0; o < marks.size(); ++o) {
                if (truth.states[o] == sg::kFilled) {
                    EXPECT_TRUE(marks[o]) << "seed " << seed << " question " << truth.number << " option " << o;
                    ++filled;
                } else if (truth.states[o] == sg::kEmpty) {
                    EXPECT_FALSE(marks[o]) << "seed " << seed << " question " << truth.number << " option " << o;
                }
            }
        }
    }
    EXPECT_GT(filled, 100);
}

// Extra pencil marks drawn on a paper: a spoiled single-answer question (every option filled)
// keeps all its marks, one with two filled options keeps one, and a several-answer question keeps
// all it has; a question left blank has none.
TEST_F(GeneratedPages, SingleAndSeveralAnswerOutcomes) {
    const sg::TemplateModel model = gen_->template_model();
    const preinfo::PaperTemplateInfo& tp = model.pages[0];
    const sg::PageDesign& pd = gen_->design().pages[0];
    cv::Mat page = gen_->template_image(0).clone();
    auto fill = [&](size_t q, size_t o, double gray) {
        sg::PencilMark m;
        m.box = pd.choices[q].options[o].box;
        m.state = sg::kFilled;
        m.gray = gray;
        m.seed = 100 * q + o;
        sg::draw_pencil_mark(page, m);
    };
    // Question 2 (single): all four; question 3 (single): a dark and a lighter second mark;
    // question 5 (several): all four.
    ASSERT_FALSE(pd.choices[1].multi);
    ASSERT_TRUE(pd.choices[4].multi);
    for (size_t o = 0; o < 4; ++o) {
        fill(1, o, 60);
        fill(4, o, 60);
    }
    fill(2, 0, 50);
    fill(2, 3, 110);
    const cv::Mat gray = quarn::test::warp_back(*gen_, page, 0, 77);
    newtry::ChoiceAnalysis reader;
    const AnalyseResult r = reader.analyse(quarn::test::choice_need_info(tp, gray));
    EXPECT_EQ(r.mapMarks.at(2), std::vector<bool>(4, true));
    EXPECT_EQ(r.mapMarks.at(5), std::vector<bool>(4, true));
    const std::vector<bool> q3 = r.mapMarks.at(3);
    EXPECT_EQ(std::count(q3.begin(), q3.end(), true), 1);
    EXPECT_TRUE(q3[0]);
}

// The listed student-number field gives the truth's digits (" " for a blank column), and the same
// bubbles read as a regular grid give the same text; absence and chosen-question marks likewise.
TEST_F(GeneratedPages, StudentNumberAbsenceAndChosenMarks) {
    const sg::TemplateModel model = gen_->template_model();
    const sg::PageDesign& pd = gen_->design().pages[0];
    sg::FillOptions often;
    often.absentRate = 0.5;
    often.blankColumnRate = 0.15;
    int absent = 0, blankColumns = 0;
    for (uint64_t seed = 21; seed <= 26; ++seed) {
        const quarn::test::WarpedPaper paper = quarn::test::warped_paper(*gen_, seed, 0, true, often);
        const preinfo::PaperTemplateInfo& tp = model.pages[0];
        ASSERT_EQ(tp.vec_FillStuNumber.size(), 1u);
        CParseFillNumber listed;
        listed.parse_by_items(paper.gray[0], tp.vec_FillStuNumber[0]);
        EXPECT_EQ(listed.get_result(), paper.truth.studentNumber) << "seed " << seed;
        blankColumns += static_cast<int>(std::count(paper.truth.studentNumber.begin(),
                                                    paper.truth.studentNumber.end(), ' '));

        const quarn::test::GridField grid = quarn::test::grid_of(pd);
        CParseFillNumber byGrid(paper.gray[0], grid.area.x, grid.area.y, grid.area.width, grid.area.height, 1,
                                grid.columns, grid.rows, grid.bubble.width, grid.bubble.height, false, 0, 0);
        byGrid.parse_by_grid();
        EXPECT_EQ(byGrid.get_result(), paper.truth.studentNumber) << "seed " << seed;

        ASSERT_EQ(tp.vecAbsenceMark.size(), 1u);
        EXPECT_EQ(CParseFillNumber().is_filled(paper.gray[0], item_rect(tp.vecAbsenceMark[0].box)), paper.truth.absent)
            << "seed " << seed;
        absent += paper.truth.absent;

        const preinfo::PaperTemplateInfo& tp2 = model.pages[1];
        ASSERT_EQ(paper.truth.optional.size(), 1u);
        const sg::OptionalTruth& ot = paper.truth.optional[0];
        std::vector<double> ratios;
        for (const preinfo::_SubjectiveChooseTt& tt : tp2.vec_SubjectiveChooseTt)
            for (const preinfo::TtItem& option : tt.vecOptions)
                ratios.push_back(CParseFillNumber().get_fill_ratio(paper.gray[1], item_rect(option.box)));
        ASSERT_EQ(ratios.size(), ot.states.size());
        std::vector<int> picks;
        CParseFillNumber::select_filled_indexes(ratios, static_cast<int>(ot.chosen.size()), picks);
        EXPECT_EQ(picks, ot.chosen) << "seed " << seed;
    }
    EXPECT_GT(absent, 0);
    EXPECT_GT(blankColumns, 0);
}

// Bar and QR codes of generated papers, read from the warped page in colour and in grey; the QR
// text comes back in GB2312.
TEST_F(GeneratedPages, CodesDecode) {
    const sg::TemplateModel model = gen_->template_model();
    for (uint64_t seed = 31; seed <= 34; ++seed) {
        const quarn::test::WarpedPaper paper = quarn::test::warped_paper(*gen_, seed, 1);
        for (const preinfo::CodeInfo& code : model.pages[0].vecCodeInfo) {
            const cv::Rect box = item_rect(code.box);
            const std::string expected = code.boxType == preinfo::STU_BARCODE ? paper.truth.barcode
                                                                               : to_gb2312(paper.truth.qrcode);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(quarn::read_code_box(paper.colour[0](box), code.boxType), expected) << "seed " << seed;
            EXPECT_EQ(quarn::read_code_box(paper.gray[0](box), code.boxType), expected) << "seed " << seed;
        }
    }
}
