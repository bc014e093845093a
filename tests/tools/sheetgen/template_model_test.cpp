// The template pages of a design hold the items the layout asked for, and the written document
// describes the same boxes (at half scale, relative to the anchor offset, for printed-mark sheets).
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include "tools/sheetgen/sheet_generator.h"

using namespace quarn::sheetgen;

namespace {

struct Case {
    const char* name;
    bool marks;
};

class TemplateModelTest : public ::testing::TestWithParam<Case> {};

TEST_P(TemplateModelTest, PagesHoldTheRequestedItems) {
    const SheetGenerator gen(GetParam().marks ? printed_mark_layout(true) : standard_layout());
    const TemplateModel model = gen.template_model();
    ASSERT_EQ(model.pages.size(), 2u);
    const auto& p0 = model.pages[0];
    const auto& p1 = model.pages[1];
    EXPECT_EQ(p0.vec_QuestionChoice.size(), 20u);
    EXPECT_EQ(p0.vecCodeInfo.size(), 2u);
    EXPECT_EQ(p0.vecAbsenceMark.size(), 1u);
    ASSERT_EQ(p0.vec_FillStuNumber.size(), 1u);
    EXPECT_EQ(p0.vec_FillStuNumber[0].columnCount, 8);
    EXPECT_EQ(p0.vec_FillStuNumber[0].bubbleCount, 10);
    EXPECT_EQ(p0.vecBoxInfo.size(), 2u);  // question 21 and the first part of 24
    EXPECT_EQ(p0.vecQuestionCompletion.size(), 1u);
    EXPECT_EQ(p1.vecBoxInfo.size(), 2u);  // question 23 and the second part of 24
    ASSERT_EQ(p1.vecSubjectiveChooseField.size(), 1u);
    EXPECT_EQ(p1.vec_SubjectiveChooseTt.size(), 1u);
    EXPECT_EQ(p1.vecSubjectiveChooseField[0].name, "25_26_0");
    ASSERT_EQ(model.subjChi.vecMerge.size(), 1u);
    EXPECT_TRUE(model.subjChi.isMerge);
    EXPECT_EQ(model.scoring.size(), 6u);
    // The two parts of question 24 are numbered across the pages.
    EXPECT_TRUE(p0.vecBoxInfo[1].isCut);
    EXPECT_EQ(p0.vecBoxInfo[1].partIndex, 1);
    EXPECT_EQ(p1.vecBoxInfo[1].partIndex, 2);
    // A tens/units box with half points: -1, 1, 2, -1, 0..9, 0.5.
    EXPECT_EQ(p1.vecBoxInfo[0].scoreBox.cellCount, 15);
    if (GetParam().marks) {
        EXPECT_EQ(p0.vecLocationPoint.size(), 5u);
        EXPECT_EQ(p1.vecLocationPoint.size(), 5u);
        EXPECT_TRUE(p0.vecLocationCrossPoint.empty());
    } else {
        EXPECT_EQ(p0.vecLocationPoint.size(), 4u);
        EXPECT_EQ(p0.vecLocationArea.size(), 2u);
        EXPECT_EQ(p0.vecLocationCrossPoint.size(), 3u);
    }
}

// The box rule of the reader: centre = (x + dx + w / 2, ...), doubled for half-scale sheets.
TEST_P(TemplateModelTest, DocumentBoxesReadBackToTheModel) {
    const bool half = GetParam().marks;
    const SheetGenerator gen(half ? printed_mark_layout(true) : standard_layout());
    const TemplateModel model = gen.template_model();
    rapidjson::Document doc;
    doc.Parse(gen.template_json().c_str());
    ASSERT_TRUE(doc.IsObject());
    const auto& pages = doc["pages"];
    ASSERT_EQ(pages.Size(), 2u);
    for (rapidjson::SizeType p = 0; p < pages.Size(); ++p) {
        const auto& page = pages[p];
        const auto& tp = model.pages[p];
        const double k = half ? 2 : 1;
        EXPECT_EQ(page["imge"]["width"].GetInt() * k, tp.width);
        double minX = tp.width, minY = tp.height;
        for (const auto& a : tp.vecLocationPoint) {
            if (minX > a.box.centerx) minX = a.box.get_left();
            if (minY > a.box.centery) minY = a.box.get_top();
        }
        const double dx = half ? std::trunc(minX / 2) : 0;
        const double dy = half ? std::trunc(minY / 2) : 0;
        auto centre = [&](const rapidjson::Value& b, double ox, double oy) {
            return std::make_pair(k * (b["x"].GetDouble() + ox + b["width"].GetDouble() / 2),
                                  k * (b["y"].GetDouble() + oy + b["height"].GetDouble() / 2));
        };
        const auto& loc = page["location"];
        ASSERT_EQ(loc.Size(), tp.vecLocationPoint.size());
        for (rapidjson::SizeType i = 0; i < loc.Size(); ++i) {
            EXPECT_EQ(centre(loc[i], 0, 0), std::make_pair(tp.vecLocationPoint[i].box.centerx, tp.vecLocationPoint[i].box.centery));
        }
        const auto& questions = page["questions"];
        size_t choice = 0, boxes = 0;
        for (const auto& q : questions.GetArray()) {
            if (q["type"].GetInt() == 0 || q["type"].GetInt() == 5) {
                const auto& opt = tp.vec_QuestionChoice.at(choice++).vecOptions;
                ASSERT_EQ(q["opt"].Size(), opt.size());
                EXPECT_EQ(centre(q["opt"][0], dx, dy), std::make_pair(opt[0].box.centerx, opt[0].box.centery));
            } else if (q["type"].GetInt() == 1) {
                const auto& item = tp.vecBoxInfo.at(boxes++);
                EXPECT_EQ(centre(q["cut"], dx, dy), std::make_pair(item.box.centerx, item.box.centery));
                EXPECT_EQ(centre(q["scorebox"], dx, dy), std::make_pair(item.scoreBox.box.centerx, item.scoreBox.box.centery));
            }
        }
        EXPECT_EQ(choice, tp.vec_QuestionChoice.size());
        EXPECT_EQ(boxes, tp.vecBoxInfo.size());
        if (p == 0) {
            const auto& bar = page["studentcode_bar"]["object"];
            EXPECT_EQ(centre(bar, dx, dy), std::make_pair(tp.vecCodeInfo[0].box.centerx, tp.vecCodeInfo[0].box.centery));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, TemplateModelTest, ::testing::Values(Case{"anchors", false}, Case{"marks", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Printed-mark pages: the middle top mark is nearer the left mark on the first page and nearer
// the right mark on the second, which is how their reader tells the pages apart.
TEST(PrintedMarkLayoutTest, MiddleTopMarkTellsThePagesApart) {
    const SheetGenerator gen(printed_mark_layout(true));
    for (const PageDesign& page : gen.design().pages) {
        ASSERT_EQ(page.anchors.size(), 5u);
        const double gapLeft = page.anchors[1].cx() - page.anchors[0].cx();
        const double gapRight = page.anchors[2].cx() - page.anchors[1].cx();
        EXPECT_EQ(gapLeft < gapRight, page.index == 0);
        EXPECT_EQ(page.width % 2, 0);
        EXPECT_EQ(page.height % 2, 0);
    }
}

// The document sheet is registered by its print alone: on every page four anchor areas (the title
// line, the header block, the head and the total row of the examiner's table), each box tight
// around ink of its own: ink in the first and last twentieth of its width and none in the columns
// just beside it; the two text boxes have none in the rows just above and below either. Nothing
// else registers the page.
TEST(DocumentLayoutTest, AnchorAreasLieOnThePrint) {
    for (bool colour : {true, false}) {
        SheetLayout layout = document_layout();
        layout.colour = colour;
        const SheetGenerator gen(layout);
        EXPECT_EQ(gen.card_type(), colour ? 6 : 10);
        const TemplateModel model = gen.template_model();
        for (int p = 0; p < gen.page_count(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p) + (colour ? " colour" : " gray"));
            const auto& page = model.pages[static_cast<size_t>(p)];
            EXPECT_EQ(page.width, 2480);
            EXPECT_EQ(page.height, 3508);
            EXPECT_TRUE(page.vecLocationPoint.empty());
            EXPECT_TRUE(page.vecLocationCrossPoint.empty());
            ASSERT_EQ(page.vecLocationArea.size(), 4u);
            cv::Mat gray = gen.template_image(p);
            if (gray.channels() == 3) cv::cvtColor(gray, gray, cv::COLOR_BGR2GRAY);
            cv::Mat ink;
            cv::threshold(gray, ink, 160, 255, cv::THRESH_BINARY_INV);
            const cv::Rect all(0, 0, ink.cols, ink.rows);
            auto inked = [&](const cv::Rect& r) { return cv::countNonZero(ink(r & all)) > 0; };
            for (size_t k = 0; k < page.vecLocationArea.size(); ++k) {
                SCOPED_TRACE("area " + std::to_string(k));
                const preinfo::CenterBox& b = page.vecLocationArea[k].box;
                const cv::Rect box(static_cast<int>(b.get_left()), static_cast<int>(b.get_top()), static_cast<int>(b.width),
                                   static_cast<int>(b.height));
                ASSERT_EQ(box & all, box);
                const int edge = box.width / 20;
                EXPECT_TRUE(inked({box.x, box.y, edge, box.height}));
                EXPECT_TRUE(inked({box.x + box.width - edge, box.y, edge, box.height}));
                EXPECT_FALSE(inked({box.x - 3, box.y, 3, box.height}));
                EXPECT_FALSE(inked({box.x + box.width + 1, box.y, 3, box.height}));
                if (k < 2) {
                    EXPECT_FALSE(inked({box.x, box.y - 3, box.width, 3}));
                    EXPECT_FALSE(inked({box.x, box.y + box.height + 1, box.width, 3}));
                }
            }
        }
    }
}

}  // namespace
