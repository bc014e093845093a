// Mark reading on a warped page as the paper driver runs it: score boxes that reach past the page,
// score boxes of scans without colour, and the absence kinds.
#include "batch/paper_parse.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch_log.h"
#include "common/thread_pool.h"
#include "generated_batch.h"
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
        parse.start_score_tasks(page, 0, {scored_area(scoreBox)}, {}, {}, results, pool, futures, false);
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

// The cell values of a score box in the paper record: under the item, or under the first part
// its answer area was stacked into.
const std::vector<int32_t>* cells_of(const result::SinglePaperInfo& rec, int32_t itemId) {
    for (const result::SubjectiveResult& r : rec.vecSubjRes) {
        const auto found = r.mapPartScores.find(itemId);
        if (found != r.mapPartScores.end()) return &found->second;
    }
    return nullptr;
}

std::string labels_of(const result::SinglePaperInfo& rec, int nID) {
    std::string s;
    for (const result::ChoiceResult& r : rec.vecChoiceRes)
        if (r.nId == nID)
            for (const std::string& l : r.vecLabels) s += l;
    return s;
}

// A gray scan in a colour batch shows no red ink. Its score boxes are not read (every cell holds
// the value of a box not read) and a Warning names it; the rest of its page is read as on any
// scan, and the scores of the colour scans beside it are read. Paper 2 is scanned gray, the
// first page of paper 3 is a PNG of three equal channels.
TEST(PageMarks, ScoresOfAScanWithoutColourInAColourBatchAreNotRead) {
    batchtest::GeneratedBatch b(sg::standard_layout());
    ASSERT_EQ(b.paramCode, 0);
    sg::ScanOptions colour;
    sg::ScanOptions gray;
    gray.colour = false;
    b.add_paper(11, colour, false);
    b.add_paper(12, gray, false);
    b.add_paper(13, colour, false);
    const size_t n = b.pages.size();
    const std::string equalChannels = b.scans[2 * n];
    {
        cv::Mat g;
        cv::cvtColor(cv::imread(equalChannels, cv::IMREAD_COLOR), g, cv::COLOR_BGR2GRAY);
        cv::cvtColor(g, g, cv::COLOR_GRAY2BGR);
        ASSERT_TRUE(cv::imwrite(equalChannels + ".png", g));
        boost::filesystem::rename(equalChannels + ".png", equalChannels);
    }

    std::vector<batchtest::PaperSeen> seen;
    const std::string batch = batchtest::unique_batch("no-colour");
    ASSERT_EQ(b.run(batch, b.gen.card_type(), seen), 0);
    ASSERT_EQ(seen.size(), 3u);
    // The template page that each paper's scans show without colour.
    const std::vector<std::vector<bool>> noColour = {{false, false}, {true, true}, {true, false}};
    int unread = 0, read = 0;
    for (size_t p = 0; p < seen.size(); ++p) {
        const result::SinglePaperInfo& rec = seen[p].record;
        const sg::PaperTruth& t = b.papers[p].truth;
        SCOPED_TRACE("paper " + std::to_string(p + 1));
        ASSERT_EQ(rec.nStatus, 0);
        EXPECT_EQ(rec.strStuNumber, t.studentNumber);
        EXPECT_EQ(rec.strBarCode, t.barcode);
        for (const sg::ChoiceTruth& c : t.choices) EXPECT_EQ(labels_of(rec, c.nID), c.marked) << "question " << c.number;
        for (const sg::ScoreTruth& st : t.scores) {
            const std::vector<int32_t>* cells = cells_of(rec, st.nID);
            ASSERT_NE(cells, nullptr) << "score box of item " << st.nID;
            ASSERT_FALSE(cells->empty());
            if (noColour[p][static_cast<size_t>(st.page)]) {
                EXPECT_EQ(*cells, std::vector<int32_t>(cells->size(), result::kScoreCellNotRead)) << st.nID;
                ++unread;
                continue;
            }
            std::vector<int> marked;
            for (size_t k = 0; k < cells->size(); ++k) {
                EXPECT_GE((*cells)[k], 0) << st.nID;
                if ((*cells)[k] > 0) marked.push_back(static_cast<int>(k));
            }
            EXPECT_EQ(marked, t.scoreInkDrawn ? st.markedCells : std::vector<int>()) << st.nID;
            ++read;
        }
        for (const std::string& f : rec.vecUrlAPath) EXPECT_FALSE(cv::imread(f).empty()) << f;
        for (const result::SubjectiveResult& r : rec.vecSubjRes) EXPECT_FALSE(cv::imread(r.strImgPath).empty()) << r.strImgPath;
    }
    EXPECT_GT(unread, 0);
    EXPECT_GT(read, 0);

    std::vector<std::string> warned;
    std::istringstream log(batchtest::read_all(b.log_file(batch)));
    const std::string head = "] [Warn] [api_processing_images:";
    const std::string tail = " holds no colour: its score boxes are not read";
    for (std::string line; std::getline(log, line);) {
        const size_t at = line.find(head);
        const size_t text = at == std::string::npos ? at : line.find("] ", at + head.size());
        if (text == std::string::npos || line.size() < tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        warned.push_back(line.substr(text + 2, line.size() - tail.size() - text - 2));
    }
    EXPECT_EQ(warned, (std::vector<std::string>{b.scans[n], b.scans[n + 1], equalChannels}));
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
