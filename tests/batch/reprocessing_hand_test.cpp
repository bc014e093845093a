// api_processing_error_images_hand: papers that the batch entry cannot register, read again from
// anchors marked by hand, and the entry's codes and refusals.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "batch_log.h"
#include "common/date_util.h"
#include "reprocessing_batch.h"

namespace fs = boost::filesystem;

namespace {

using namespace batchtest;
using Anchors = std::vector<analysis::LocationResult>;

constexpr double kHandErrorPx = 3;

// The page records of a registered paper against its truth: page images, codes, student number,
// choices, score cells, and every box where the template puts it.
void expect_records_match_truth(const std::vector<eapi::SingleErrorPaperInfo>& out, const GeneratedBatch& b,
                                const sg::GeneratedPaper& paper) {
    ASSERT_EQ(out.size(), b.pages.size());
    const sg::PaperTruth& t = paper.truth;
    for (size_t i = 0; i < out.size(); ++i) {
        const eapi::SingleErrorPaperInfo& rec = out[i];
        const preinfo::PaperTemplateInfo& tp = b.pages[i];
        SCOPED_TRACE("page " + std::to_string(i));
        EXPECT_EQ(rec.nPageIndex, static_cast<int>(i));
        EXPECT_EQ(cv::imread(rec.strImgPath).size(), cv::Size(tp.width, tp.height));
        ASSERT_EQ(rec.vecCodes.size(), tp.vecCodeInfo.size());
        for (size_t k = 0; k < rec.vecCodes.size(); ++k) {
            EXPECT_EQ(rec.vecCodes[k].nType, tp.vecCodeInfo[k].boxType);
            EXPECT_EQ(rec.vecCodes[k].box.centerx, tp.vecCodeInfo[k].box.centerx);
            if (rec.vecCodes[k].nType == preinfo::STU_BARCODE) {
                EXPECT_EQ(rec.vecCodes[k].strText, t.barcode);
            }
        }
        if (!tp.vec_FillStuNumber.empty()) {
            EXPECT_EQ(rec.erFillNumber.strNumber, t.studentNumber);
            ASSERT_EQ(rec.erFillNumber.vecColumns.size(), t.studentNumber.size());
            for (size_t c = 0; c < t.studentNumber.size(); ++c) {
                const std::vector<eapi::ErSingleBox>& bubbles = rec.erFillNumber.vecColumns[c].vecBubbles;
                const int digit = t.studentNumber[c] == ' ' ? -1 : t.studentNumber[c] - '0';
                for (size_t j = 0; j < bubbles.size(); ++j) EXPECT_EQ(bubbles[j].bMarked, static_cast<int>(j) == digit);
            }
        }
        for (const sg::ChoiceTruth& c : t.choices) {
            if (c.page != static_cast<int>(i)) continue;
            const auto row = std::find_if(rec.erChoice.vecQuestions.begin(), rec.erChoice.vecQuestions.end(),
                                          [&](const eapi::ErSmall& r) { return r.nId == c.nID; });
            ASSERT_NE(row, rec.erChoice.vecQuestions.end()) << "question " << c.number;
            ASSERT_EQ(row->vecBubbles.size(), c.states.size()) << "question " << c.number;
            for (size_t j = 0; j < c.states.size(); ++j)
                EXPECT_EQ(row->vecBubbles[j].bMarked, c.states[j] == sg::kFilled) << "question " << c.number;
        }
        EXPECT_EQ(rec.vecErBoxes.size(),
                  tp.vecBoxInfo.size() + tp.vecQuestionCompletion.size() + tp.vecSubjectiveChooseField.size());
        for (const sg::ScoreTruth& s : t.scores) {
            if (s.page != static_cast<int>(i)) continue;
            const auto box = std::find_if(rec.vecErBoxes.begin(), rec.vecErBoxes.end(),
                                          [&](const eapi::ErBox& e) { return e.nId == s.nID; });
            ASSERT_NE(box, rec.vecErBoxes.end()) << "item " << s.nID;
            std::vector<int> marked;
            for (size_t k = 0; k < box->score.vecCells.size(); ++k)
                if (box->score.vecCells[k].bMarked) marked.push_back(static_cast<int>(k));
            EXPECT_EQ(marked, s.markedCells) << "item " << s.nID;
        }
        for (const preinfo::BoxInfo& item : tp.vecBoxInfo) {
            const auto box = std::find_if(rec.vecErBoxes.begin(), rec.vecErBoxes.end(),
                                          [&](const eapi::ErBox& e) { return e.nId == item.nID; });
            ASSERT_NE(box, rec.vecErBoxes.end());
            EXPECT_EQ(box->box.centerx, item.box.centerx);
            EXPECT_EQ(box->box.centery, item.box.centery);
            EXPECT_EQ(box->score.box.centerx, item.scoreBox.box.centerx);
        }
    }
}

struct DamageCase {
    const char* name;
    sg::Damage damage;
};

class HandEntry : public ::testing::TestWithParam<DamageCase> {};

// Colour scans, so that the score marks are read with the model folder beside the test program.
TEST_P(HandEntry, RegistersEveryPageFromHandMarkedAnchors) {
    GeneratedBatch b(sg::standard_layout());
    ASSERT_EQ(b.paramCode, 0);
    const sg::GeneratedPaper& paper =
        batchtest::add_damaged_paper(b, 51, sg::damage_options(GetParam().damage), scan_options(true));

    std::vector<PaperSeen> seen;
    ASSERT_EQ(b.run(unique_batch("damaged"), CARD_RERUN_COLOUR, seen), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].record.nStatus, 0);  // what the batch could not do

    Anchors templateSide;
    Anchors scanSide;
    batchtest::hand_anchors_of(b, 0, kHandErrorPx, templateSide, scanSide);
    std::vector<eapi::SingleErrorPaperInfo> out;
    ASSERT_EQ(batchtest::run_hand(b, unique_batch("hand"), b.scans, templateSide, scanSide, CARD_RERUN_COLOUR, out), 0);
    EXPECT_TRUE(templateSide.empty());
    expect_records_match_truth(out, b, paper);
}

INSTANTIATE_TEST_SUITE_P(Damages, HandEntry,
                         ::testing::Values(DamageCase{"hidden_marks", sg::Damage::HiddenMarks},
                                           DamageCase{"heavy_tilt", sg::Damage::HeavyTilt},
                                           DamageCase{"cropped_corners", sg::Damage::CroppedCorners}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// One gray paper of the standard sheet, scanned upright in template-page order, with the anchors
// a person marks on it; each case changes the anchors and names the code the entry must return.
struct Fixture {
    GeneratedBatch b{gray_layout()};
    Anchors templateSide;
    Anchors scanSide;

    Fixture() {
        batchtest::add_damaged_paper(b, 61, sg::DamageOptions(), scan_options(false));
        batchtest::hand_anchors_of(b, 0, kHandErrorPx, templateSide, scanSide);
    }

    int run(std::vector<eapi::SingleErrorPaperInfo>& out, int cardType = CARD_RERUN_GRAY) {
        return batchtest::run_hand(b, unique_batch("hand"), b.scans, templateSide, scanSide, cardType, out);
    }

    // Both sides of each page from the template page as `keep` edits it (anchors of the page
    // taken out or added), marked on the scan from its truth.
    template <class Keep>
    void mark_only(Keep keep) {
        for (size_t i = 0; i < b.pages.size(); ++i) {
            preinfo::PaperTemplateInfo tp = b.pages[i];
            keep(tp);
            const sg::HandAnchors a = sg::hand_marked_anchors(tp, b.papers[0].scans[i].truth, 7, kHandErrorPx);
            templateSide[i] = a.templateSide;
            scanSide[i] = a.scanSide;
        }
    }
};

// A record the entry must leave as it is.
eapi::SingleErrorPaperInfo sentinel() {
    eapi::SingleErrorPaperInfo s;
    s.nPageIndex = 77;
    s.strImgPath = "untouched";
    return s;
}

struct CodeCase {
    const char* name;
    void (*edit)(Fixture&);
    int code;
};

const CodeCase kCodeCases[] = {
    // Every anchor marked 600 scan pixels right of where the scan shows it: no pairs.
    {"anchors_far_off", [](Fixture& f) {
         for (analysis::LocationResult& a : f.scanSide) {
             for (auto& p : a.vecLocationPoint) p.box.centerx += 600;
             for (auto& p : a.vecLocationArea) p.box.centerx += 600;
             for (auto& p : a.vecLocationCrossPoint) p.box.centerx += 600;
         }
     },
     10},
    // The anchor points of the page's top half, and one more there: three pairs, two quadrants.
    {"top_half_only", [](Fixture& f) {
         f.mark_only([](preinfo::PaperTemplateInfo& tp) {
             auto& points = tp.vecLocationPoint;
             const double half = tp.height / 2.0;
             points.erase(std::remove_if(points.begin(), points.end(),
                                         [&](const preinfo::LocationPoint& p) { return p.box.centery > half; }),
                          points.end());
             preinfo::LocationPoint extra = points.back();
             extra.box.centerx -= 300;
             points.push_back(extra);
             tp.vecLocationArea.clear();
             tp.vecLocationCrossPoint.clear();
         });
     },
     12},
    // The check: an entry with two anchors.
    {"two_anchors", [](Fixture& f) {
         f.scanSide[1].vecLocationPoint.resize(2);
         f.scanSide[1].vecLocationArea.clear();
         f.scanSide[1].vecLocationCrossPoint.clear();
     },
     10},
    // The check: the lists must hold one entry per template page.
    {"short_scan_list", [](Fixture& f) { f.scanSide.pop_back(); }, 9},
    {"long_template_list", [](Fixture& f) { f.templateSide.push_back(f.templateSide.back()); }, 9},
    // The second scan cannot be read: the first page is registered, then the call ends.
    {"unreadable_scan", [](Fixture& f) { std::ofstream(f.b.scans[1], std::ios::trunc) << "not an image"; }, 9},
};

class HandCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(HandCodes, FailuresReturnTheirCodeAndLeaveTheOutputUntouched) {
    Fixture f;
    GetParam().edit(f);
    std::vector<eapi::SingleErrorPaperInfo> out(1, sentinel());
    EXPECT_EQ(f.run(out), GetParam().code);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].nPageIndex, 77);
    EXPECT_EQ(out[0].strImgPath, "untouched");
    EXPECT_TRUE(f.templateSide.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HandCodes, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return info.param.name; });

TEST(HandEntry, ExactlyOnePaperOfImages) {
    Fixture f;
    for (size_t count : {size_t{1}, size_t{3}, size_t{4}}) {
        std::vector<std::string> images(count, f.b.scans[0]);
        Anchors templateSide = f.templateSide;
        std::vector<eapi::SingleErrorPaperInfo> out;
        // More images than template pages have no page to be read against: refused like a count
        // that is not one paper.
        EXPECT_EQ(batchtest::run_hand(f.b, unique_batch("count"), images, templateSide, f.scanSide, CARD_RERUN_GRAY,
                                      out),
                  6)
            << count;
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(templateSide.empty());
    }
}

TEST(HandEntry, AReusedOutputListGetsFreshRecords) {
    Fixture f;
    std::vector<eapi::SingleErrorPaperInfo> out(3, sentinel());
    out[0].vecCodes.resize(5);
    Anchors templateSide = f.templateSide;
    ASSERT_EQ(f.run(out), 0);
    f.templateSide = templateSide;
    ASSERT_EQ(f.run(out), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].vecCodes.size(), f.b.pages[0].vecCodeInfo.size());
    EXPECT_EQ(out[1].nPageIndex, 1);
}

// An answer area whose file cannot be written (its name is longer than a file name may be): the
// records are filled, and the code says that the paper's files are not all there.
TEST(HandEntry, AnAnswerAreaThatCannotBeWrittenIsNotASuccess) {
    Fixture f;
    ASSERT_FALSE(f.b.pages[0].vecBoxInfo.empty());
    f.b.pages[0].vecBoxInfo[0].name = std::string(300, 'a');
    std::vector<eapi::SingleErrorPaperInfo> out;
    EXPECT_EQ(f.run(out), 7);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(cv::imread(out[1].strImgPath).empty());
}

// A template page image that cannot be read, on a card type that loads none at set-up: the page
// cannot be registered (9). Without that flag the set-up fails as for a batch.
TEST(HandEntry, UnreadableTemplateImage) {
    Fixture f;
    const Anchors templateSide = f.templateSide;
    f.b.pages[1].pageName = f.b.dir / "template/none.png";
    std::vector<eapi::SingleErrorPaperInfo> out;
    EXPECT_EQ(f.run(out, CARD_RERUN_GRAY | CARD_NO_TEMPLATE_IMAGES), 9);
    EXPECT_TRUE(out.empty());
    f.templateSide = templateSide;
    try {
        f.run(out);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "BatchConfig pageMatcher.init failed!");
    }
    EXPECT_TRUE(f.templateSide.empty());
}

// Card type 0 writes the anchors of each page on the template image and on the scan into the
// batch folder; nothing lands anywhere else.
TEST(HandEntry, CardTypeZeroWritesCheckImagesIntoTheBatchFolder) {
    Fixture f;
    std::vector<eapi::SingleErrorPaperInfo> out;
    const std::string batch = unique_batch("check");
    const std::string day = quarn::local_date_string();
    ASSERT_EQ(batchtest::run_hand(f.b, batch, f.b.scans, f.templateSide, f.scanSide, CARD_NONE, out), 0);
    const fs::path batchDir = batchtest::dated(f.b.save(), day, batch);
    for (const char* name : {"mb_00.jpg", "pt_00.jpg", "mb_01.jpg", "pt_01.jpg"}) {
        const cv::Mat img = cv::imread((batchDir / name).string());
        EXPECT_FALSE(img.empty()) << name;
        EXPECT_EQ(img.channels(), 3) << name;
    }
    // The template-side anchor points are outlined in red on the template image.
    const cv::Mat mb = cv::imread((batchDir / "mb_00.jpg").string());
    const preinfo::CenterBox& a = f.b.pages[0].vecLocationPoint[0].box;
    const cv::Vec3b edge = mb.at<cv::Vec3b>(static_cast<int>(a.get_top()), static_cast<int>(a.centerx));
    EXPECT_GT(edge[2], 150);
    EXPECT_LT(edge[1], 100);
    for (fs::recursive_directory_iterator it(f.b.dir.str()), end; it != end; ++it) {
        EXPECT_EQ(it->path().filename().string().find('\\'), std::string::npos) << it->path();
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Anchors no scan can hold, drawn on the check images too: no crash, a code, and nothing written
// outside the save path.
TEST(HandEntry, AnchorsNoImageHoldsGiveACodeWithoutACrash) {
    const double values[][2] = {{kNaN, 100}, {1e300, -1e300}, {-5000, 200}, {2e9, 2e9}};
    for (const auto& v : values) {
        Fixture f;
        for (analysis::LocationResult& a : f.scanSide) {
            for (auto& p : a.vecLocationPoint) p.box = {v[0], v[1], v[0], 20};
            for (auto& p : a.vecLocationArea) p.box = {v[0], v[1], 200, v[1]};
            for (auto& p : a.vecLocationCrossPoint) p.box.centerx = v[0];
        }
        f.templateSide[0].vecLocationArea[0].box.width = v[1];
        std::vector<eapi::SingleErrorPaperInfo> out;
        const int code = f.run(out, CARD_NONE);
        EXPECT_TRUE(code == 9 || code == 10 || code == 12) << v[0] << " gave " << code;
        EXPECT_TRUE(out.empty());
        // Check images go into the batch folder only.
        for (const char* name : {"mb_00.jpg", "pt_00.jpg", "\\mb_00.jpg", "\\pt_00.jpg"}) {
            EXPECT_FALSE(fs::exists(name)) << name;
            EXPECT_FALSE(fs::exists(fs::path(f.b.save()) / name)) << name;
        }
    }
}

// Pages registered by their four anchor areas alone, each with one more area box listed first
// on the template side that reaches past the page's right edge (the first printed area's box
// widened, so that it pairs with that area's scan box): only that box is lost, the printed areas
// still register every page and the paper is read.
TEST(HandEntry, AnAreaBoxPastItsImageLosesOnlyThatArea) {
    sg::SheetLayout layout = sg::standard_layout();
    layout.anchorAreas = 4;
    GeneratedBatch b(layout);
    ASSERT_EQ(b.paramCode, 0);
    const sg::GeneratedPaper& paper = batchtest::add_damaged_paper(b, 61, sg::DamageOptions(), scan_options(true));
    Anchors templateSide;
    Anchors scanSide;
    for (size_t i = 0; i < b.pages.size(); ++i) {
        preinfo::PaperTemplateInfo tp = b.pages[i];
        ASSERT_EQ(tp.vecLocationArea.size(), 4u);
        tp.vecLocationPoint.clear();
        tp.vecLocationCrossPoint.clear();
        const sg::HandAnchors a = sg::hand_marked_anchors(tp, paper.scans[i].truth, 7, kHandErrorPx);
        templateSide.push_back(a.templateSide);
        scanSide.push_back(a.scanSide);
        preinfo::LocationArea past = tp.vecLocationArea[0];
        past.box.width = 2 * (tp.width - past.box.centerx) + 20;
        auto& areas = templateSide.back().vecLocationArea;
        areas.insert(areas.begin(), past);
    }
    std::vector<eapi::SingleErrorPaperInfo> out;
    ASSERT_EQ(
        batchtest::run_hand(b, unique_batch("area-past"), b.scans, templateSide, scanSide, CARD_RERUN_COLOUR, out), 0);
    expect_records_match_truth(out, b, paper);
}

// Printed-mark sheets are registered from the template's own anchor points, whatever list the
// host passed for the template side.
TEST(HandEntry, PrintedMarkSheetsUseTheTemplatesAnchorPoints) {
    GeneratedBatch b(sg::printed_mark_layout(false));
    ASSERT_EQ(b.paramCode, 0);
    const sg::GeneratedPaper& paper =
        batchtest::add_damaged_paper(b, 71, sg::DamageOptions(), scan_options(false));
    Anchors templateSide;
    Anchors scanSide;
    batchtest::hand_anchors_of(b, 0, kHandErrorPx, templateSide, scanSide);
    for (analysis::LocationResult& a : scanSide) {
        a.vecLocationArea.clear();
        a.vecLocationCrossPoint.clear();
    }
    Anchors hostList(1);  // one entry, without anchors: replaced before the check
    std::vector<eapi::SingleErrorPaperInfo> out;
    ASSERT_EQ(batchtest::run_hand(b, unique_batch("marks"), b.scans, hostList, scanSide, b.gen.card_type(), out), 0);
    EXPECT_TRUE(hostList.empty());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].erFillNumber.strNumber, paper.truth.studentNumber);
}

// The pair rules of the hand stage at their edges: three anchor squares of each page (one in
// each of three quadrants) and nothing else marked. Three pairs in three quadrants register
// every page; with the third square marked 600 scan pixels off, two pairs are too few (10), even
// though three anchors were marked.
TEST(HandEntry, ThreePairsInThreeQuadrantsAreEnough) {
    const struct {
        const char* name;
        bool thirdOff;
        int code;
    } cases[] = {{"three pairs", false, 0}, {"two pairs", true, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.mark_only([](preinfo::PaperTemplateInfo& tp) {
            std::vector<preinfo::LocationPoint> kept;
            bool quadrant[4] = {false, false, false, false};
            for (const preinfo::LocationPoint& p : tp.vecLocationPoint) {
                const int q = (p.box.centerx > tp.width / 2.0 ? 1 : 0) + (p.box.centery > tp.height / 2.0 ? 2 : 0);
                if (q == 3 || quadrant[q]) continue;
                quadrant[q] = true;
                kept.push_back(p);
            }
            tp.vecLocationPoint = kept;
            tp.vecLocationArea.clear();
            tp.vecLocationCrossPoint.clear();
        });
        for (size_t i = 0; i < f.scanSide.size(); ++i) {
            ASSERT_EQ(f.scanSide[i].vecLocationPoint.size(), 3u);
            if (c.thirdOff) f.scanSide[i].vecLocationPoint[2].box.centerx += 600;
        }
        std::vector<eapi::SingleErrorPaperInfo> out;
        ASSERT_EQ(f.run(out), c.code);
        if (c.code == 0) {
            // Gray scans: the score marks are not read, the student number is.
            ASSERT_EQ(out.size(), f.b.pages.size());
            EXPECT_EQ(out[0].erFillNumber.strNumber, f.b.papers[0].truth.studentNumber);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

}  // namespace
