// Mark reading on a warped page as the paper driver runs it: score boxes that reach past the page,
// and the absence kinds.
#include "batch/paper_parse.h"

#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "common/thread_pool.h"
#include "temp_folder.h"
#include "tests/marks/generated_pages.h"
#include "tests/marks/score_model_dir.h"
#include "tools/score_model/score_box_scene.h"
#include "tools/sheetgen/pencil_marks.h"

using quarn::scene::CellInk;

namespace {

constexpr int kCells = 6;

// A driver over no images whose score reader marks every candidate cell it asks about.
struct MarkingDriver {
    MarkingDriver() {
        dir.use_network("marked.pb");
        parse = std::make_unique<CPaperParse>(templates, subj, "", dir.path(), 0, false, nullptr, nullptr);
    }
    quarn_test::ModelDir dir;
    std::vector<preinfo::PaperTemplateInfo> templates = std::vector<preinfo::PaperTemplateInfo>(1);
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    std::unique_ptr<CPaperParse> parse;
};

preinfo::CenterBox center_box(const cv::Rect& r) {
    preinfo::CenterBox b;
    b.centerx = r.x + r.width / 2.0;
    b.centery = r.y + r.height / 2.0;
    b.width = r.width;
    b.height = r.height;
    return b;
}

// One answer area whose listed score box is read with every candidate answered at once.
preinfo::BoxInfo scored_area(const cv::Rect& scoreBox) {
    preinfo::BoxInfo item;
    item.nID = 100001;
    item.scoreBox.valid = true;
    item.scoreBox.cellCount = kCells;
    item.scoreBox.scoreType = 3;
    item.scoreBox.halfPoint = true;
    item.scoreBox.box = center_box(scoreBox);
    return item;
}

std::vector<int> read_scores(CPaperParse& parse, cv::Mat& page, const cv::Rect& scoreBox) {
    std::vector<result::SubjectiveResult> results(1);
    std::vector<std::future<int>> futures;
    {
        ThreadPool pool(1);
        parse.start_score_tasks(page, 0, {scored_area(scoreBox)}, {}, {}, results, pool, futures);
        for (std::future<int>& f : futures) EXPECT_EQ(f.get(), 0);
    }
    return results[0].vecCellValues;
}

namespace sg = quarn::sheetgen;

// One page of 40 choice questions; every second one takes several answers and has its option
// letters printed bold in the bubbles.
sg::SheetLayout lettered_layout() {
    sg::SheetLayout layout = quarn::test::choice_sheet_layout(40, 2);
    layout.optionLetters = {true, 40, 3, true};
    return layout;
}

int collect(result::SinglePaperInfo& paper, void* user) {
    static_cast<std::vector<result::SinglePaperInfo>*>(user)->push_back(paper);
    return 0;
}

analysis::MatchResult registered_upright() {
    analysis::MatchResult r;
    r.mathed = true;
    r.templateIndex = 0;
    r.orientation = analysis::ORIENT_UPRIGHT;
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    std::copy(identity, identity + 6, r.affine);
    std::copy(identity, identity + 6, r.affineInv);
    return r;
}

}  // namespace

// Bold letters in the bubbles of several-answer questions, beside plain single-answer questions:
// the page's blank level is that of the plain bubbles, and the letters alone read as marks unless
// the driver gives the reader the template image. Card type 16 reads no template images, so its
// choices are read as before.
TEST(PageMarks, PrintedLettersAreNotMarks) {
    const sg::SheetGenerator gen(lettered_layout());
    TempFolder dir;
    const std::string png = dir / "page1.png";
    {
        const std::vector<uchar> bytes = gen.template_png(0);
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<preinfo::PaperTemplateInfo> templates = gen.template_model({png}).pages;
    ASSERT_EQ(templates.size(), 1u);

    // Several-answer questions left blank or with one bubble filled, in turn; one mark in every
    // single-answer question.
    cv::Mat page = gen.template_image(0).clone();
    std::vector<std::vector<bool>> truth;
    sg::Rng rng(5);
    for (const sg::ChoiceDesign& q : gen.design().pages[0].choices) {
        std::vector<bool> filled(q.options.size(), false);
        if (!q.multi || q.number % 4 == 0) filled[static_cast<size_t>(q.number) % filled.size()] = true;
        for (size_t o = 0; o < filled.size(); ++o) {
            if (!filled[o]) continue;
            sg::PencilMark m;
            m.box = q.options[o].box;
            m.state = sg::kFilled;
            m.gray = 70;
            m.coverage = 0.9;
            m.seed = rng.fork();
            sg::draw_pencil_mark(page, m);
        }
        truth.push_back(filled);
    }
    const cv::Mat scan = quarn::test::warp_back(gen, page, 0, 21);

    const auto read = [&](int32_t cardType) {
        preinfo::SubjChiInfo subj{false, false, {}, {}};
        std::vector<result::SinglePaperInfo> papers;
        {
            CPaperParse parse(templates, subj, dir / "out", "model", 1, false, &collect, &papers, cardType);
            parse.vecTotalImages[0] = scan;
            parse.vecMatchResults[0] = registered_upright();
            parse.next(0, 1, true);
        }
        EXPECT_EQ(papers.size(), 1u);
        return papers.empty() ? std::vector<result::ChoiceResult>() : papers[0].vecChoiceRes;
    };
    const auto count_wrong = [&](const std::vector<result::ChoiceResult>& choices, int& falseMarks, int& missed) {
        falseMarks = missed = 0;
        ASSERT_EQ(choices.size(), truth.size());
        for (size_t q = 0; q < truth.size(); ++q) {
            ASSERT_EQ(choices[q].vecMarks.size(), truth[q].size());
            for (size_t o = 0; o < truth[q].size(); ++o) {
                falseMarks += choices[q].vecMarks[o] && !truth[q][o];
                missed += !choices[q].vecMarks[o] && truth[q][o];
            }
        }
    };
    int falseMarks = 0, missed = 0;
    count_wrong(read(CARD_RERUN_GRAY), falseMarks, missed);
    EXPECT_EQ(falseMarks, 0);
    EXPECT_EQ(missed, 0);
    count_wrong(read(CARD_RERUN_GRAY | CARD_NO_TEMPLATE_IMAGES), falseMarks, missed);
    EXPECT_GT(falseMarks, 10);
}

// A box whose last cell reaches past the page: read on its part inside the page, it would be split
// into cells narrower than the printed ones and a mark reported in whatever cell covers it there.
// The reader fails the box and no cell is marked; the same box on the whole page reads its mark.
TEST(PageMarks, ScoreBoxPastThePageEdgeMarksNoCell) {
    MarkingDriver d;
    quarn::scene::BoxStyle style;
    style.cells = kCells;
    std::vector<CellInk> inks(kCells, CellInk::Empty);
    inks[kCells - 1] = CellInk::RedMark;
    quarn::scene::ScoreBoxScene sc = quarn::scene::draw_score_box(style, inks, 3);

    const std::vector<int> whole = read_scores(*d.parse, sc.image, sc.box);
    ASSERT_EQ(whole.size(), static_cast<size_t>(kCells));
    EXPECT_GT(whole[kCells - 1], 0);

    // The page ends two thirds into the last cell, beyond the mark's middle.
    const cv::Rect& last = sc.cells[kCells - 1].rect;
    cv::Mat cut = sc.image(cv::Rect(0, 0, last.x + last.width * 2 / 3, sc.image.rows)).clone();
    ASSERT_GT(sc.box.br().x, cut.cols);
    EXPECT_EQ(read_scores(*d.parse, cut, sc.box), std::vector<int>(kCells, 0));

    std::vector<int> out(kCells, 0);
    EXPECT_EQ(d.parse->scoreInfer.infer_score_box(cut, sc.box, 0, kCells, 3, 1, out), -1);
    EXPECT_EQ(out, std::vector<int>(kCells, 0));
}

// A filled absence box of kind 1 or 2 reports its kind; with two filled boxes the later one's
// kind remains; an unfilled box or a box of another kind leaves the value as it was.
TEST(PageMarks, AbsenceKindsAndTheLaterBoxWins) {
    MarkingDriver d;
    const cv::Rect first(20, 30, 40, 24), second(120, 30, 40, 24);
    struct Box {
        int kind;
        bool filled;
    };
    struct Case {
        const char* name;
        Box a, b;
        int expected;
    } cases[] = {
        {"kind 1 filled", {1, true}, {2, false}, 1},
        {"kind 2 filled", {1, false}, {2, true}, 2},
        {"both filled, kind 2 later", {1, true}, {2, true}, 2},
        {"both filled, kind 1 later", {2, true}, {1, true}, 1},
        {"neither filled", {1, false}, {2, false}, 0},
        {"another kind filled", {5, true}, {7, true}, 0},
    };
    for (const Case& c : cases) {
        cv::Mat page(120, 200, CV_8UC1, cv::Scalar(245));
        std::vector<preinfo::AbsenceMark> marks;
        for (const auto& [rect, box] : {std::make_pair(first, c.a), std::make_pair(second, c.b)}) {
            cv::rectangle(page, rect, cv::Scalar(90), 1);
            preinfo::AbsenceMark m;
            m.box = center_box(rect);
            m.boxType = static_cast<preinfo::BOX_TYPE>(box.kind);
            marks.push_back(m);
            if (!box.filled) continue;
            quarn::sheetgen::PencilMark pencil;
            pencil.box = {double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
            pencil.state = quarn::sheetgen::kFilled;
            pencil.gray = 70;
            pencil.coverage = 1.0;
            pencil.rectangular = true;
            pencil.seed = 11;
            quarn::sheetgen::draw_pencil_mark(page, pencil);
        }
        int32_t absent = 0;
        EXPECT_EQ(d.parse->parse_absence(page, marks, absent), 0) << c.name;
        EXPECT_EQ(absent, c.expected) << c.name;
    }
}
