// What api_param_json makes of the full document with each accepted card type: identifiers from
// 100000, doubled coordinates and anchor offsets for flag 1, the folder join for 6 and 10.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "template_fixture.h"

namespace {

using quarn_test::ParamResult;

// The expectations that vary with the card type. In the table below exactly one flag is true in
// each row: the MARKS types double, the RERUN types join.
struct CardCase {
    CARD_TYPE card;
    bool doubled;
    bool joined;
};

// Where a JSON box (left, top, width, height) lands: offsets added to the edges, then doubled.
struct Frame {
    double scale = 1;
    double dx = 0;
    double dy = 0;
};

// The offset moves the box's corner and the centre lies half a size further; the size is scaled
// but not shifted. With frame {2, 100, 60} the box (200, 100, 300, 80) has its centre at 2 * (200
// + 100 + 150) = 900 and 2 * (100 + 60 + 40) = 400 and measures 600 x 160.
void expect_box(const preinfo::CenterBox& box, const Frame& f, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(box.centerx, f.scale * (x + f.dx + w / 2));
    EXPECT_DOUBLE_EQ(box.centery, f.scale * (y + f.dy + h / 2));
    EXPECT_DOUBLE_EQ(box.width, f.scale * w);
    EXPECT_DOUBLE_EQ(box.height, f.scale * h);
}

class ParamJsonContents : public ::testing::TestWithParam<CardCase> {
protected:
    void SetUp() override {
        path = folder.write("sheet.json", quarn_test::to_text(quarn_test::full_document()));
        r = quarn_test::read_template(GetParam().card, path);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests may index
        // both pages without checking again.
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(r.pages.size(), 2u);
        const double s = GetParam().doubled ? 2 : 1;
        // Anchor areas and points are scaled but not shifted, since the offsets are taken from the
        // anchors themselves.
        marksFrame = {s, 0, 0};
        // Page 1: the top-left anchor point's edges (100, 60) in doubled coordinates, halved.
        page1 = GetParam().doubled ? Frame{2, 100, 60} : Frame{};
        // Page 2 has no anchor points: half the doubled page size.
        page2 = GetParam().doubled ? Frame{2, 1000, 1400} : Frame{};
    }

    quarn_test::TempFolder folder;
    std::string path;
    ParamResult r;
    Frame marksFrame, page1, page2;
};

TEST_P(ParamJsonContents, FillsPagesAndMarks) {
    const double s = marksFrame.scale;
    const preinfo::PaperTemplateInfo& p = r.pages[0];
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.width, 1000 * s);
    EXPECT_EQ(p.height, 1400 * s);
    EXPECT_EQ(p.pageName, GetParam().joined ? folder.path() + "/p1.jpg" : "p1.jpg");
    // Truncation comes before doubling: 1000.9 becomes 1000 and then 2000, where doubling first
    // would leave 2001.
    EXPECT_EQ(r.pages[1].width, 1000 * s);  // 1000.9 truncated
    EXPECT_EQ(r.pages[1].index, 1);

    // Cross marks keep their JSON coordinates.
    ASSERT_EQ(p.vecLocationCrossPoint.size(), 2u);
    // One counter numbers the page's items in this order: crosses to 100001, areas to 100004,
    // points to 100006, codes to 100008. The student number field and the absence mark use up
    // none, as the first question entry then gets 100009.
    EXPECT_EQ(p.vecLocationCrossPoint[0].nID, 100000);
    EXPECT_EQ(p.vecLocationCrossPoint[1].nID, 100001);
    EXPECT_DOUBLE_EQ(p.vecLocationCrossPoint[1].box.centerx, 970.5);
    EXPECT_DOUBLE_EQ(p.vecLocationCrossPoint[1].box.width, 0);
    EXPECT_EQ(p.vecLocationCrossPoint[0].sign, 9);
    EXPECT_EQ(p.vecLocationCrossPoint[1].sign, 5);

    // The anchor area without "height" is dropped but uses up 100003.
    ASSERT_EQ(p.vecLocationArea.size(), 2u);
    EXPECT_EQ(p.vecLocationArea[0].nID, 100002);
    EXPECT_EQ(p.vecLocationArea[1].nID, 100004);
    expect_box(p.vecLocationArea[0].box, marksFrame, 10, 20, 30, 40);
    ASSERT_EQ(p.vecLocationPoint.size(), 2u);
    EXPECT_EQ(p.vecLocationPoint[1].nID, 100006);
    expect_box(p.vecLocationPoint[1].box, marksFrame, 880, 50, 20, 20);

    // From here on boxes are expected in page1, with the anchor offset, and no longer in
    // marksFrame.
    ASSERT_EQ(p.vecCodeInfo.size(), 2u);
    EXPECT_EQ(p.vecCodeInfo[0].boxType, preinfo::STU_BARCODE);
    EXPECT_EQ(p.vecCodeInfo[0].nID, 100007);
    expect_box(p.vecCodeInfo[0].box, page1, 200, 100, 300, 80);
    EXPECT_EQ(p.vecCodeInfo[1].boxType, preinfo::STU_QRCODE);
    EXPECT_EQ(p.vecCodeInfo[1].nID, 100008);
    expect_box(p.vecCodeInfo[1].box, page1, 700, 100, 100, 100);

    ASSERT_EQ(p.vec_FillStuNumber.size(), 1u);
    const preinfo::_FillStuNumber& field = p.vec_FillStuNumber[0];
    EXPECT_EQ(field.columnCount, 2);
    EXPECT_EQ(field.bubbleCount, 2);
    ASSERT_EQ(field.columns.count(1), 1u);
    ASSERT_EQ(field.columns.at(1).size(), 2u);
    EXPECT_EQ(field.columns.at(1)[1].optName, "1");
    expect_box(field.columns.at(1)[1].box, page1, 130, 320, 20, 10);

    ASSERT_EQ(p.vecAbsenceMark.size(), 1u);
    EXPECT_EQ(p.vecAbsenceMark[0].nID, -1);
    EXPECT_EQ(p.vecAbsenceMark[0].boxType, preinfo::STU_QKBJ);
    expect_box(p.vecAbsenceMark[0].box, page1, 600, 100, 40, 20);
}

TEST_P(ParamJsonContents, FillsChoiceQuestions) {
    const preinfo::PaperTemplateInfo& p = r.pages[0];
    ASSERT_EQ(p.vec_QuestionChoice.size(), 2u);
    const preinfo::_QuestionChoice& single = p.vec_QuestionChoice[0];
    // The question entry takes 100009, its choice record 100010.
    EXPECT_EQ(single.nID, 100010);
    EXPECT_EQ(single.boxType, preinfo::TT_XZT);
    EXPECT_EQ(single.vecIds, std::vector<int32_t>({1}));
    EXPECT_EQ(single.nOptions, 3);
    ASSERT_EQ(single.vecOptions.size(), 3u);
    EXPECT_EQ(single.vecOptions[2].optName, "C");
    EXPECT_DOUBLE_EQ(single.vecOptions[2].box.centerx, -1);  // no box: default, still listed
    // Option C has no box, so the question's box spans only the options that have one: 70 wide
    // with options 30 wide.
    expect_box(single.box, page1, 100, 500, 70, 20);
    EXPECT_DOUBLE_EQ(single.optionWidth, 30 * page1.scale);
    EXPECT_EQ(r.qtNums.at(100010).vecIds, std::vector<int32_t>({1}));

    EXPECT_EQ(p.vec_QuestionChoice[1].boxType, preinfo::TT_XZT_MULTI);
    // Each choice question uses two numbers, so the second one has 100011 for its entry and 100012
    // for its record.
    EXPECT_EQ(p.vec_QuestionChoice[1].nID, 100012);
    ASSERT_EQ(r.pages[1].vec_QuestionChoice.size(), 1u);
    EXPECT_EQ(r.pages[1].vec_QuestionChoice[0].boxType, preinfo::TT_XZT_MULTI);  // type 8
    // The counter runs on from page 1 and does not start again at 100000 for the second page.
    EXPECT_EQ(r.pages[1].vec_QuestionChoice[0].nID, 100026);
    expect_box(r.pages[1].vec_QuestionChoice[0].box, page2, 100, 900, 30, 20);
}

TEST_P(ParamJsonContents, FillsAnswerAreasScoreBoxesAndCutParts) {
    const preinfo::PaperTemplateInfo& p = r.pages[0];
    ASSERT_EQ(p.vecBoxInfo.size(), 6u);
    const preinfo::BoxInfo& area = p.vecBoxInfo[0];
    EXPECT_EQ(area.nID, 100013);
    EXPECT_EQ(area.boxType, preinfo::QUE_NORMAL);
    EXPECT_EQ(area.name, "3_4");
    EXPECT_EQ(area.marktype, 4);
    EXPECT_EQ(area.vecIds, std::vector<int32_t>({3, 4}));
    expect_box(area.box, page1, 50, 600, 900, 300);
    const preinfo::SocringArea& tens = area.scoreBox;
    EXPECT_EQ(tens.scoreType, 2);
    EXPECT_EQ(tens.limit, 30);
    EXPECT_TRUE(tens.halfPoint);
    EXPECT_DOUBLE_EQ(tens.maxscore, 30);
    EXPECT_TRUE(tens.valid);
    // The tens 1 to 3 follow from the limit of 30, the units 0 to 9 come next, and 0.5 is there
    // because of halfPoint. A -1 stands before each of the two runs and holds no score but still
    // counts as a cell: 1 + 3 + 1 + 10 + 1 = 16.
    EXPECT_EQ(tens.vecScore, std::vector<double>({-1, 1, 2, 3, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5}));
    EXPECT_EQ(tens.cellCount, 16);
    expect_box(tens.box, page1, 800, 600, 160, 20);
    EXPECT_EQ(r.scoring.at(100013).vecScore, tens.vecScore);

    ASSERT_EQ(p.vecQuestionCompletion.size(), 2u);
    const preinfo::QuestionCompletion& fill = p.vecQuestionCompletion[0];
    EXPECT_EQ(fill.boxType, preinfo::QUE_COMPLETION);
    EXPECT_EQ(fill.nID, 100014);
    EXPECT_EQ(fill.scoreBox.scoreType, 3);
    EXPECT_EQ(fill.scoreBox.vecScore, std::vector<double>({5, -1, 10, 0.5}));
    EXPECT_DOUBLE_EQ(fill.scoreBox.maxscore, 10.5);
    EXPECT_EQ(fill.marktype, 0);

    // Whole scores without a box: cells but not valid.
    EXPECT_EQ(p.vecBoxInfo[1].scoreBox.vecScore, std::vector<double>({0, 1, 2, 3, 4}));
    EXPECT_FALSE(p.vecBoxInfo[1].scoreBox.valid);

    // Question 12 cut by "smallQtNo" 0 twice, then continued by "isCut"; 13 restarts; 14 numbers
    // itself; 15 ("smallQtNo" 2) continues the counter and announces three parts.
    struct Part {
        bool isCut;
        int32_t partIndex;
    };
    // Row i belongs to vecBoxInfo[i + 1], because entry 0 is the uncut area "3_4", checked after
    // the loop.
    const Part parts[] = {{true, 1}, {true, 2}, {true, 3}, {true, 1}, {true, 2}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.vecBoxInfo[i + 1].isCut, parts[i].isCut) << i;
        EXPECT_EQ(p.vecBoxInfo[i + 1].partIndex, parts[i].partIndex) << i;
    }
    EXPECT_FALSE(p.vecBoxInfo[0].isCut);
    EXPECT_EQ(p.vecQuestionCompletion[1].partIndex, 2);
    // The record of a cut question is kept under the number after the area's own, whereas a
    // choice's record has the choice's own number. "smallQtNo" 2 gives a count of 3.
    EXPECT_EQ(r.qtNums.at(p.vecQuestionCompletion[1].nID + 1).count, 3);
    EXPECT_EQ(r.qtNums.at(p.vecQuestionCompletion[1].nID + 1).vecIds, std::vector<int32_t>({15}));
    // Twelve matches the six answer areas and two completions of this page plus the four
    // optional-question fields of page 2.
    EXPECT_EQ(r.scoring.size(), 12u);
}

TEST_P(ParamJsonContents, FillsOptionalQuestionGroups) {
    const preinfo::PaperTemplateInfo& p = r.pages[1];
    ASSERT_EQ(p.vecSubjectiveChooseField.size(), 4u);
    struct Expected {
        int32_t nID;
        const char* name;
        int32_t groupIndex;
        std::vector<int32_t> ids;
    };
    // A name is the ids joined by underscores, then the group index. A second field for the same
    // ids gets the next index, as "21_22_1" does. The strided question has total 2, so 31 to 36
    // are dealt out in steps of two into 31, 33, 35 and 32, 34, 36; these are different id lists,
    // and each starts at index 0.
    const Expected expected[] = {{100021, "21_22_0", 0, {21, 22}},
                                 {100022, "21_22_1", 1, {21, 22}},
                                 {100023, "31_33_35_0", 0, {31, 33, 35}},
                                 {100024, "32_34_36_0", 0, {32, 34, 36}}};
    for (size_t i = 0; i < 4; ++i) {
        const preinfo::SubjectiveChooseField& f = p.vecSubjectiveChooseField[i];
        EXPECT_EQ(f.nID, expected[i].nID) << i;
        EXPECT_EQ(f.name, expected[i].name) << i;
        EXPECT_EQ(f.boxType, preinfo::QUE_CHOOSE_COMBIN);
        EXPECT_EQ(f.key.groupIndex, expected[i].groupIndex) << i;
        EXPECT_EQ(f.key.vecGroupIds, expected[i].ids) << i;
        EXPECT_EQ(f.vecIds, expected[i].ids) << i;
        EXPECT_EQ(f.key.total, 2);
        EXPECT_EQ(f.key.select, 1);
    }
    EXPECT_EQ(p.vecSubjectiveChooseField[0].key.vecGroupIdTexts, std::vector<std::string>({"21", "22"}));
    EXPECT_EQ(p.vecSubjectiveChooseField[0].scoreBox.vecScore, std::vector<double>({0, 1, 2, 3, 4, 5}));
    expect_box(p.vecSubjectiveChooseField[0].scoreBox.box, page2, 800, 100, 120, 20);

    ASSERT_EQ(p.vec_SubjectiveChooseTt.size(), 2u);
    // Four fields but only two choice records: each shares its number with the first field of its
    // question, 100021 and 100023. The repeated field 100022 and the second column 100024 get
    // none. The options are named after the question ids.
    EXPECT_EQ(p.vec_SubjectiveChooseTt[0].nID, 100021);
    EXPECT_EQ(p.vec_SubjectiveChooseTt[0].nOptions, 2);
    EXPECT_EQ(p.vec_SubjectiveChooseTt[0].boxType, preinfo::TT_XZT);
    EXPECT_EQ(p.vec_SubjectiveChooseTt[0].vecOptions[1].optName, "22");
    expect_box(p.vec_SubjectiveChooseTt[0].box, page2, 700, 100, 50, 20);
    EXPECT_EQ(p.vec_SubjectiveChooseTt[1].nID, 100023);
    EXPECT_EQ(p.vec_SubjectiveChooseTt[1].vecIds, std::vector<int32_t>({31, 33, 35}));

    // The second editor of 21, 22 adds no group; both columns of the strided question do.
    EXPECT_TRUE(r.subjChi.isMerge);
    EXPECT_FALSE(r.subjChi.isSplit);
    ASSERT_EQ(r.subjChi.vecMerge.size(), 3u);
    EXPECT_EQ(r.subjChi.vecMerge[0].vecIds, std::vector<int32_t>({21, 22}));
    EXPECT_FALSE(r.subjChi.vecMerge[1].notFirst);
    // notFirst marks the second column of the strided question. It carries its own ids in vecIds
    // and those of the first column in vecFirstIds, which ties the two columns together.
    EXPECT_TRUE(r.subjChi.vecMerge[2].notFirst);
    EXPECT_EQ(r.subjChi.vecMerge[2].vecIds, std::vector<int32_t>({32, 34, 36}));
    EXPECT_EQ(r.subjChi.vecMerge[2].vecFirstIds, std::vector<int32_t>({31, 33, 35}));
    EXPECT_EQ(r.subjChi.vecMerge[2].total, 2);
    EXPECT_EQ(r.subjChi.vecMerge[2].select, 1);
}

INSTANTIATE_TEST_SUITE_P(CardTypes, ParamJsonContents,
                         ::testing::Values(CardCase{CARD_MARKS_COLOUR, true, false},
                                           CardCase{CARD_RERUN_COLOUR, false, true},
                                           CardCase{CARD_MARKS_GRAY, true, false},
                                           CardCase{CARD_RERUN_GRAY, false, true}),
                         [](const ::testing::TestParamInfo<CardCase>& info) {
                             return "Card" + std::to_string(static_cast<int>(info.param.card));
                         });

TEST(ParamJson, FolderJoinTouchesOnlyThePagesOfTheCall) {
    quarn_test::TempFolder folder;
    const std::string path = folder.write("sheet.json", quarn_test::to_text(quarn_test::full_document()));
    std::map<int, int> types;
    // One page of the caller's is present before the calls, and each call appends two: 1 + 2 + 2 =
    // 5. The second call must leave the names from the first alone; joining them again would put
    // the folder in front of pages[1] twice.
    std::vector<preinfo::PaperTemplateInfo> pages(1);
    pages[0].pageName = "host.jpg";
    preinfo::SubjChiInfo chi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    ASSERT_EQ(api_param_json(CARD_RERUN_COLOUR, path.c_str(), types, pages, chi, scoring, nullptr), 0);
    ASSERT_EQ(api_param_json(CARD_RERUN_GRAY, path.c_str(), types, pages, chi, scoring, nullptr), 0);
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[0].pageName, "host.jpg");
    EXPECT_EQ(pages[1].pageName, folder.path() + "/p1.jpg");
    EXPECT_EQ(pages[3].pageName, folder.path() + "/p1.jpg");
    EXPECT_EQ(pages[4].pageName, folder.path() + "/p2.jpg");
    EXPECT_EQ(chi.vecMerge.size(), 6u);  // appended, not replaced
}

TEST(ParamJson, TypeMapOfAllSubjectiveSheetChangesQuestionKinds) {
    quarn_test::TempFolder folder;
    rapidjson::Document doc = quarn_test::full_document();
    // With this flag set the type map becomes mandatory: an empty one ends in -200 and a type it
    // lacks in -104 or -105, so the map below lists all eight types.
    doc["isAllSubjectCard"].SetInt(1);
    const std::string path = folder.write("sheet.json", quarn_test::to_text(doc));
    // The ignored type 6 becomes an answer area; the type map is not consulted otherwise.
    const ParamResult r = quarn_test::read_template(CARD_RERUN_COLOUR, path,
                                                    {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 1}, {8, 8}});
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.pages.size(), 2u);
    ASSERT_EQ(r.pages[1].vecBoxInfo.size(), 1u);
    EXPECT_EQ(r.pages[1].vecBoxInfo[0].name, "41");
}

// The last argument, the map of question records, may be null; the page and score box counts stay
// those of a reading with it.
TEST(ParamJson, WithoutRecordMapReadsTheSame) {
    quarn_test::TempFolder folder;
    const std::string path = folder.write("sheet.json", quarn_test::to_text(quarn_test::full_document()));
    std::map<int, int> types;
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo chi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    EXPECT_EQ(api_param_json(CARD_MARKS_GRAY, path.c_str(), types, pages, chi, scoring, nullptr), 0);
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(scoring.size(), 12u);
}

TEST(ParamJson, CutCounterNotStartedAndChoiceWithoutValidBubbles) {
    quarn_test::TempFolder folder;
    rapidjson::Document doc = quarn_test::full_document();
    // Members added to the document must come from its own allocator, so that they live as long as
    // it does.
    auto& alloc = doc.GetAllocator();
    // The first cut question of the document numbers itself from the counter, which is still 0.
    doc["pages"][0]["questions"][2].AddMember("smallQtNo", 2, alloc);
    rapidjson::Value noBox(rapidjson::kArrayType);
    noBox.PushBack(rapidjson::Value(rapidjson::kObjectType).Move(), alloc);
    // Assignment in rapidjson moves: noBox is null afterwards and the question owns the array,
    // whose single option is an empty object.
    doc["pages"][1]["questions"][4]["opt"] = noBox;
    const std::string path = folder.write("sheet.json", quarn_test::to_text(doc));

    const ParamResult r = quarn_test::read_template(CARD_MARKS_COLOUR, path);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.pages.size(), 2u);
    const preinfo::BoxInfo& first = r.pages[0].vecBoxInfo[0];
    EXPECT_TRUE(first.isCut);
    // A cut question that takes its part number from a counter not yet started gets 0, while parts
    // otherwise count from 1.
    EXPECT_EQ(first.partIndex, 0);
    EXPECT_EQ(r.qtNums.at(first.nID + 1).count, 3);
    EXPECT_EQ(r.pages[0].vecBoxInfo[1].partIndex, 1);  // "smallQtNo" 0 of other numbers restarts

    const preinfo::_QuestionChoice& choice = r.pages[1].vec_QuestionChoice[0];
    // The option is kept in the list although it has no box.
    ASSERT_EQ(choice.vecOptions.size(), 1u);
    // These are the figures of a box whose left and top edges are 100000 and whose right and
    // bottom edges are 0: the centre is (100000 + 0) / 2 = 50000 and the size 0 - 100000 =
    // -100000. No bubble with a box was there to narrow them, so code that reads a choice's box
    // has to expect a negative size.
    EXPECT_DOUBLE_EQ(choice.box.centerx, 50000);
    EXPECT_DOUBLE_EQ(choice.box.centery, 50000);
    EXPECT_DOUBLE_EQ(choice.box.width, -100000);
    EXPECT_DOUBLE_EQ(choice.box.height, -100000);
}

TEST(ParamJson, VersionIsOneZeroOne) { EXPECT_STREQ(api_get_version(), "1.0.1"); }

}  // namespace
