// The written template document reads back through api_param_json into exactly the template
// pages the generator holds in memory.
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "batch/quarncore.h"
#include "tools/sheetgen/batch_writer.h"

namespace fs = std::filesystem;
using namespace quarn::sheetgen;

namespace {

// Compares centre and size; EXPECT_DOUBLE_EQ allows only a few units in the last place, so a box
// that went through halving, offsets and text must come back with practically no rounding loss.
void expect_box(const preinfo::CenterBox& a, const preinfo::CenterBox& b, const std::string& what) {
    EXPECT_DOUBLE_EQ(a.centerx, b.centerx) << what;
    EXPECT_DOUBLE_EQ(a.centery, b.centery) << what;
    EXPECT_DOUBLE_EQ(a.width, b.width) << what;
    EXPECT_DOUBLE_EQ(a.height, b.height) << what;
}

// Works for any item type with nID, vecIds and box. Fields that only some types have are compared
// by the caller in a second loop.
template <typename Item>
void expect_items(const std::vector<Item>& read, const std::vector<Item>& made, const std::string& what) {
    // A fatal assertion returns from this helper only, not from its caller. It keeps the loop
    // below inside both vectors, but callers go on after a size mismatch and have to bound their
    // own loops.
    ASSERT_EQ(read.size(), made.size()) << what;
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].nID, made[i].nID) << what << " " << i;
        EXPECT_EQ(read[i].vecIds, made[i].vecIds) << what << " " << i;
        expect_box(read[i].box, made[i].box, what + " " + std::to_string(i));
    }
}

// Order counts: option i read is held against option i made, by name and box. Swapped bubbles fail
// even when both lists hold the same set.
void expect_options(const std::vector<preinfo::TtItem>& read, const std::vector<preinfo::TtItem>& made, const std::string& what) {
    ASSERT_EQ(read.size(), made.size()) << what;
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].optName, made[i].optName) << what;
        expect_box(read[i].box, made[i].box, what + " option " + std::to_string(i));
    }
}

// All fields are compared even when both sides say the box is not valid, so an area without a
// score box must also agree in the values it leaves at their defaults. vecScore is compared
// exactly, element by element and in order.
void expect_score(const preinfo::SocringArea& a, const preinfo::SocringArea& b, const std::string& what) {
    EXPECT_EQ(a.valid, b.valid) << what;
    EXPECT_EQ(a.scoreType, b.scoreType) << what;
    EXPECT_EQ(a.limit, b.limit) << what;
    EXPECT_EQ(a.halfPoint, b.halfPoint) << what;
    EXPECT_DOUBLE_EQ(a.maxscore, b.maxscore) << what;
    EXPECT_EQ(a.vecScore, b.vecScore) << what;
    EXPECT_EQ(a.cellCount, b.cellCount) << what;
    expect_box(a.box, b.box, what + " score box");
}

template <typename Sub>
void expect_subjective(const std::vector<Sub>& read, const std::vector<Sub>& made, const std::string& what) {
    expect_items(read, made, what);
    // expect_items may have returned early on unequal sizes, so the shorter length bounds this
    // loop; the items both sides have are still compared.
    for (size_t i = 0; i < std::min(read.size(), made.size()); ++i) {
        EXPECT_EQ(read[i].boxType, made[i].boxType) << what;
        EXPECT_EQ(read[i].name, made[i].name) << what;
        EXPECT_EQ(read[i].isCut, made[i].isCut) << what;
        EXPECT_EQ(read[i].partIndex, made[i].partIndex) << what;
        EXPECT_EQ(read[i].marktype, made[i].marktype) << what;
        expect_score(read[i].scoreBox, made[i].scoreBox, what + " " + std::to_string(i));
    }
}

// Takes no label: the page comes from the SCOPED_TRACE that the test sets around expect_page.
void expect_key(const preinfo::SubjectiveChooseKey& a, const preinfo::SubjectiveChooseKey& b) {
    EXPECT_EQ(a.vecGroupIds, b.vecGroupIds);
    EXPECT_EQ(a.vecGroupIdTexts, b.vecGroupIdTexts);
    EXPECT_EQ(a.groupIndex, b.groupIndex);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.select, b.select);
}

// r is the page as read, m the page the generator made. The order matters where a loop runs over m
// and looks its entries up in r.
void expect_page(const preinfo::PaperTemplateInfo& r, const preinfo::PaperTemplateInfo& m) {
    EXPECT_EQ(r.index, m.index);
    EXPECT_EQ(r.width, m.width);
    EXPECT_EQ(r.height, m.height);
    expect_items(r.vecLocationPoint, m.vecLocationPoint, "anchor point");
    expect_items(r.vecLocationArea, m.vecLocationArea, "anchor area");
    expect_items(r.vecLocationCrossPoint, m.vecLocationCrossPoint, "cross");
    for (size_t i = 0; i < std::min(r.vecLocationCrossPoint.size(), m.vecLocationCrossPoint.size()); ++i) {
        EXPECT_EQ(r.vecLocationCrossPoint[i].sign, m.vecLocationCrossPoint[i].sign);
    }
    expect_items(r.vecCodeInfo, m.vecCodeInfo, "code");
    for (size_t i = 0; i < std::min(r.vecCodeInfo.size(), m.vecCodeInfo.size()); ++i) {
        EXPECT_EQ(r.vecCodeInfo[i].boxType, m.vecCodeInfo[i].boxType);
    }
    expect_items(r.vecAbsenceMark, m.vecAbsenceMark, "absence");
    // Fatal, because the loop indexes both lists. A mismatch here ends the checks of this page,
    // and the test goes on with the next one.
    ASSERT_EQ(r.vec_FillStuNumber.size(), m.vec_FillStuNumber.size());
    for (size_t f = 0; f < r.vec_FillStuNumber.size(); ++f) {
        EXPECT_EQ(r.vec_FillStuNumber[f].columnCount, m.vec_FillStuNumber[f].columnCount);
        EXPECT_EQ(r.vec_FillStuNumber[f].bubbleCount, m.vec_FillStuNumber[f].bubbleCount);
        // Equal counts, together with finding each made column among those read, mean that both
        // sides have the same column keys.
        ASSERT_EQ(r.vec_FillStuNumber[f].columns.size(), m.vec_FillStuNumber[f].columns.size());
        for (const auto& [c, bubbles] : m.vec_FillStuNumber[f].columns) {
            // at() throws on a missing key instead of inserting an empty column, so a column under
            // another key fails the test.
            expect_options(r.vec_FillStuNumber[f].columns.at(c), bubbles, "student number column " + std::to_string(c));
        }
    }
    expect_items(r.vec_QuestionChoice, m.vec_QuestionChoice, "choice");
    for (size_t i = 0; i < std::min(r.vec_QuestionChoice.size(), m.vec_QuestionChoice.size()); ++i) {
        EXPECT_EQ(r.vec_QuestionChoice[i].boxType, m.vec_QuestionChoice[i].boxType);
        EXPECT_EQ(r.vec_QuestionChoice[i].nOptions, m.vec_QuestionChoice[i].nOptions);
        EXPECT_DOUBLE_EQ(r.vec_QuestionChoice[i].optionWidth, m.vec_QuestionChoice[i].optionWidth);
        expect_options(r.vec_QuestionChoice[i].vecOptions, m.vec_QuestionChoice[i].vecOptions, "choice");
    }
    expect_subjective(r.vecBoxInfo, m.vecBoxInfo, "answer area");
    expect_subjective(r.vecQuestionCompletion, m.vecQuestionCompletion, "fill-in area");
    expect_subjective(r.vecSubjectiveChooseField, m.vecSubjectiveChooseField, "optional area");
    for (size_t i = 0; i < std::min(r.vecSubjectiveChooseField.size(), m.vecSubjectiveChooseField.size()); ++i) {
        expect_key(r.vecSubjectiveChooseField[i].key, m.vecSubjectiveChooseField[i].key);
    }
    expect_items(r.vec_SubjectiveChooseTt, m.vec_SubjectiveChooseTt, "chosen-question bubbles");
    for (size_t i = 0; i < std::min(r.vec_SubjectiveChooseTt.size(), m.vec_SubjectiveChooseTt.size()); ++i) {
        expect_key(r.vec_SubjectiveChooseTt[i].key, m.vec_SubjectiveChooseTt[i].key);
        expect_options(r.vec_SubjectiveChooseTt[i].vecOptions, m.vec_SubjectiveChooseTt[i].vecOptions, "chosen");
    }
    // These lists have nearly the same names as the ones compared above, without the underscore
    // after vec. The reader must leave them empty, so nothing may land in the wrong list.
    EXPECT_TRUE(r.vecQuestionChoice.empty() && r.vecFillStuNumber.empty() && r.vecSubjectiveChooseTt.empty());
}

struct Case {
    const char* name;
    bool marks;
    bool colour;
    // Both the value the generator must report and the type handed to the reader.
    int cardType;
    // Has effect only when marks is false, since the layout choice tests marks first.
    bool groups = false;  // the sheet of optional groups and cut questions
};

class TemplateReadBackTest : public ::testing::TestWithParam<Case> {};

TEST_P(TemplateReadBackTest, ReaderFillsTheGeneratorsPages) {
    const Case c = GetParam();
    SheetLayout layout = c.marks ? printed_mark_layout(c.colour) : c.groups ? optional_groups_layout() : standard_layout();
    // The other two layout functions take no colour argument, so the flag is set here for all of
    // them. It decides the card type: anchor sheets give 6 in colour and 10 in gray, printed marks
    // 5 and 9.
    layout.colour = c.colour;
    const SheetGenerator gen(layout);
    ASSERT_EQ(gen.card_type(), c.cardType);
    // Case name and process id keep cases and parallel test processes out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("quarn_sheetgen_json_" + std::string(c.name) + std::to_string(::getpid()));
    TemplateFiles files;
    std::string error;
    ASSERT_EQ(write_template_files(gen, dir.string(), &files, &error), 0) << error;
    const fs::path json = files.json;

    // typeMap and qtNums only serve the call; nothing below compares them.
    std::map<int, int> typeMap;
    std::vector<preinfo::PaperTemplateInfo> pages;
    // Both flags start false, so the isMerge check further down passes only if the reader set it.
    preinfo::SubjChiInfo subjChi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    std::map<int, preinfo::QtNumInfo> qtNums;
    ASSERT_EQ(api_param_json(static_cast<CARD_TYPE>(c.cardType), json.string().c_str(), typeMap, pages, subjChi, scoring, &qtNums), 0);
    // The parsed pages are in memory by now, and dir is used below only to build path strings.
    fs::remove_all(dir);

    // Card types 6 and 10 join the page names with the document's folder.
    std::vector<std::string> names;
    for (int p = 0; p < gen.page_count(); ++p) {
        names.push_back(c.marks ? default_page_name(p) : (dir / default_page_name(p)).string());
    }
    // Built with the names the reader is expected to produce, so that pageName can be compared as
    // well.
    const TemplateModel model = gen.template_model(names);
    ASSERT_EQ(pages.size(), model.pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        EXPECT_EQ(pages[p].pageName, model.pages[p].pageName);
        expect_page(pages[p], model.pages[p]);
    }
    EXPECT_TRUE(subjChi.isMerge);
    ASSERT_EQ(subjChi.vecMerge.size(), model.subjChi.vecMerge.size());
    for (size_t g = 0; g < subjChi.vecMerge.size(); ++g) {
        const preinfo::XX& r = subjChi.vecMerge[g];
        const preinfo::XX& m = model.subjChi.vecMerge[g];
        EXPECT_EQ(r.vecIds, m.vecIds) << g;
        EXPECT_EQ(r.total, m.total) << g;
        EXPECT_EQ(r.select, m.select) << g;
        EXPECT_EQ(r.notFirst, m.notFirst) << g;
        EXPECT_EQ(r.vecFirstIds, m.vecFirstIds) << g;
    }
    ASSERT_EQ(scoring.size(), model.scoring.size());
    for (const auto& [id, area] : model.scoring) {
        // Checked before at(), so a missing id is reported by number instead of as an exception.
        ASSERT_TRUE(scoring.count(id)) << id;
        expect_score(scoring.at(id), area, "score map " + std::to_string(id));
    }
}

// The case name becomes the test's suffix and part of its folder name, so it must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sheets, TemplateReadBackTest,
                         ::testing::Values(Case{"anchors_colour", false, true, 6}, Case{"anchors_gray", false, false, 10},
                                           Case{"marks_colour", true, true, 5}, Case{"marks_gray", true, false, 9},
                                           Case{"groups", false, true, 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
