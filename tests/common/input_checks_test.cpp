/*
 * Table-driven tests that pin the return codes of the three input checks and of the template box
 * check. For each row a valid fixture is built afresh, the row's change function damages it, and
 * the code that comes back is compared with the one in the row; 0 means accepted and 20 means a
 * box was refused. Input rows that damage two things at once show which check answers first. The
 * rows index straight into the lists that valid_page and Inputs fill, so a list dropped or
 * shortened there makes those rows read past its end.
 */
#include "common/input_checks.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Takes the centre and the full size, not the left and top edges: box_at(10, 40, 20, 10) spans x 0
// to 20 and y 35 to 45. The edge values in the tables below are worked out this way.
preinfo::CenterBox box_at(double cx, double cy, double w, double h) {
    preinfo::CenterBox b;
    b.centerx = cx;
    b.centery = cy;
    b.width = w;
    b.height = h;
    return b;
}

// Works for list types that have both a box and an nID. The default id is one the checks accept,
// so a row that wants an id refused has to set it itself, as the rows with -1 and 0 do.
template <typename Item>
Item item(const preinfo::CenterBox& box, int32_t id = 100000) {
    Item it;
    it.box = box;
    it.nID = id;
    return it;
}

preinfo::TtItem bubble(const preinfo::CenterBox& box) {
    preinfo::TtItem b;
    b.box = box;
    b.optName = "A";
    return b;
}

// A 1000 x 800 page with one valid box in every tested list.
preinfo::PaperTemplateInfo valid_page(int index) {
    preinfo::PaperTemplateInfo page;
    page.index = index;
    page.width = 1000;
    page.height = 800;
    // Spans x 80 to 120 and y 90 to 110, well inside the page, so a refusal can only come from
    // what a row changed.
    const preinfo::CenterBox ok = box_at(100, 100, 40, 20);
    page.vecBoxInfo.push_back(item<preinfo::BoxInfo>(ok));
    page.vecLocationPoint.push_back(item<preinfo::LocationPoint>(ok));
    page.vecLocationArea.push_back(item<preinfo::LocationArea>(ok));
    page.vecCodeInfo.push_back(item<preinfo::CodeInfo>(ok));
    page.vecQuestionCompletion.push_back(item<preinfo::QuestionCompletion>(ok));
    page.vecSubjectiveChooseField.push_back(item<preinfo::SubjectiveChooseField>(ok));
    preinfo::_QuestionChoice q;  // option bubbles carry no identifier
    // Two bubbles, so that rows can break the second one and show that the walk does not stop
    // after a good first bubble.
    q.vecOptions = {bubble(ok), bubble(ok)};
    page.vec_QuestionChoice.push_back(q);
    preinfo::_SubjectiveChooseTt tt;
    tt.vecOptions = {bubble(ok)};
    page.vec_SubjectiveChooseTt.push_back(tt);
    preinfo::_FillStuNumber field;
    // Both counts agree with the columns filled below, two columns of one bubble each. Rows break
    // columns[1][0], which a walk that stopped after the first column would miss.
    field.columnCount = 2;
    field.bubbleCount = 1;
    field.columns[0] = {bubble(ok)};
    field.columns[1] = {bubble(ok)};
    page.vec_FillStuNumber.push_back(field);
    return page;
}

// Marks the score box as present and places it. The valid flag is what makes the box count: the
// "no score box" row moves the box to 5000, 5000 without setting the flag and still expects 0.
template <typename Item>
void set_score_box(Item& item, const preinfo::CenterBox& box) {
    item.scoreBox.valid = true;
    item.scoreBox.cellCount = 4;
    item.scoreBox.box = box;
}

// Builds a result of default-constructed entries, since these tests vary only how many there are.
// The three lists count together: the accepted fixtures hold 3+0+0, 1+1+1, 0+3+0 and 4+0+0, while
// 0+1+1 gives code 10. Counts must not be negative, because the cast would turn them into huge
// sizes.
analysis::LocationResult anchors(int points, int areas, int crosses) {
    analysis::LocationResult r;
    r.vecLocationPoint.resize(static_cast<size_t>(points));
    r.vecLocationArea.resize(static_cast<size_t>(areas));
    r.vecLocationCrossPoint.resize(static_cast<size_t>(crosses));
    return r;
}

// Unchanged, this passes all three checks: two pages and two images make one paper, and each
// anchor list has one entry per image with at least three anchors in it.
struct Inputs {
    std::string batch = "batch01";
    std::string savePath = "/tmp/out";
    // A std::string cannot stand for a null pointer, so null has its own flag. Clearing the string
    // instead gives a non-null pointer to an empty text, and both forms are tested.
    bool nullBatch = false;
    bool nullSavePath = false;
    std::vector<preinfo::PaperTemplateInfo> templates = {valid_page(0), valid_page(1)};
    std::vector<std::string> images = {"a.jpg", "b.jpg"};
    std::vector<analysis::LocationResult> scanAnchors = {anchors(3, 0, 0), anchors(1, 1, 1)};
    std::vector<analysis::LocationResult> templateAnchors = {anchors(0, 3, 0), anchors(4, 0, 0)};

    // Points into the member string, so it has to be taken after the row's change has run and used
    // while this object is alive.
    const char* batch_arg() const { return nullBatch ? nullptr : batch.c_str(); }
    const char* save_arg() const { return nullSavePath ? nullptr : savePath.c_str(); }
};

// One change, judged by three entry points. The codes part where the rules differ: four images for
// two pages are two papers, fine for the batch check (0) but 6 for the other two. Codes 9 and 10
// appear only in the last column, because only that check is given the anchor lists.
struct InputCase {
    const char* name;
    std::function<void(Inputs&)> change;
    int batchCode;  // check_input
    int selfCode;   // check_input_eapi
    int handCode;   // check_input_eapi_hand
};

// Each case breaks one more thing than the next check looks at, so the code shows the order.
const InputCase kInputCases[] = {
    {"valid one paper", [](Inputs&) {}, 0, 0, 0},
    {"empty batch name beats empty save path",
     [](Inputs& in) {
         in.batch.clear();
         in.savePath.clear();
     },
     2, 2, 2},
    {"null batch name", [](Inputs& in) { in.nullBatch = true; }, 2, 2, 2},
    {"empty save path beats no templates",
     [](Inputs& in) {
         in.savePath.clear();
         in.templates.clear();
     },
     3, 3, 3},
    {"null save path", [](Inputs& in) { in.nullSavePath = true; }, 3, 3, 3},
    {"no templates beats no images",
     [](Inputs& in) {
         in.templates.clear();
         in.images.clear();
     },
     4, 4, 4},
    {"no images beats a bad box",
     [](Inputs& in) {
         in.images.clear();
         // Would give 20 if the boxes were looked at before the images.
         in.templates[0].vecBoxInfo[0].nID = -1;
     },
     5, 5, 5},
    {"three images for two pages beats a bad box",
     [](Inputs& in) {
         // Three images do not divide into papers of two pages. The zero width would give 20, so 6
         // shows that the image count is tested first.
         in.images.push_back("c.jpg");
         in.templates[1].vecCodeInfo[0].box.width = 0;
     },
     6, 6, 6},
    // A batch may hold several papers; a re-processing call holds exactly one.
    {"two papers", [](Inputs& in) { in.images = {"a", "b", "c", "d"}; }, 0, 6, 6},
    {"bad box", [](Inputs& in) { in.templates[1].vecLocationPoint[0].nID = -1; }, 20, 20, 20},
    {"bad box beats anchor lists of different sizes",
     [](Inputs& in) {
         in.templates[0].vecLocationArea[0].box.centerx = -1;
         in.scanAnchors.pop_back();
     },
     20, 20, 20},
    {"anchor lists of different sizes beat too few anchors",
     [](Inputs& in) {
         // Leaves one scan entry against two template entries, and the next line leaves a template
         // entry with only two anchors. Code 9 rather than 10 shows that list sizes are compared
         // before entries are counted.
         in.scanAnchors.pop_back();
         in.templateAnchors[0] = anchors(2, 0, 0);
     },
     0, 0, 9},
    // Equal sizes are not enough: image i reads entry i of both lists.
    {"anchor lists shorter than the pages",
     [](Inputs& in) {
         in.scanAnchors.pop_back();
         in.templateAnchors.pop_back();
     },
     0, 0, 9},
    {"anchor lists longer than the pages",
     [](Inputs& in) {
         in.scanAnchors.push_back(anchors(3, 0, 0));
         in.templateAnchors.push_back(anchors(3, 0, 0));
     },
     0, 0, 9},
    {"scan-side entry with two anchors", [](Inputs& in) { in.scanAnchors[1] = anchors(2, 0, 0); }, 0, 0, 10},
    {"template-side entry with two anchors", [](Inputs& in) { in.templateAnchors[1] = anchors(0, 1, 1); }, 0, 0,
     10},
    {"empty anchor entries", [](Inputs& in) { in.scanAnchors[0] = in.templateAnchors[0] = anchors(0, 0, 0); }, 0,
     0, 10},
};

TEST(InputChecks, CodesInTheOrderTheChecksApply) {
    for (const InputCase& c : kInputCases) {
        // Built inside the loop so that no row sees the damage of an earlier one.
        Inputs in;
        c.change(in);
        EXPECT_EQ(tvk::check_input(in.batch_arg(), in.save_arg(), in.templates, in.images), c.batchCode) << c.name;
        EXPECT_EQ(tvk::check_input_eapi(in.batch_arg(), in.save_arg(), in.templates, in.images), c.selfCode)
            << c.name;
        EXPECT_EQ(tvk::check_input_eapi_hand(in.batch_arg(), in.save_arg(), in.templates, in.images, in.scanAnchors,
                                             in.templateAnchors),
                  c.handCode)
            << c.name;
    }
}

TEST(InputChecks, BatchTakesAnyWholeNumberOfPapers) {
    Inputs in;
    in.templates = {valid_page(0), valid_page(1), valid_page(2), valid_page(3)};
    // Six images over four pages leave two over, so the code is 6; eight make two whole papers.
    // Six would pass if the check assumed two pages per paper.
    in.images.assign(6, "x.jpg");
    EXPECT_EQ(tvk::check_input(in.batch_arg(), in.save_arg(), in.templates, in.images), 6);
    in.images.assign(8, "x.jpg");
    EXPECT_EQ(tvk::check_input(in.batch_arg(), in.save_arg(), in.templates, in.images), 0);
}

// Like InputCase, but the change gets a single page and there is one expected code.
struct BoxCase {
    const char* name;
    std::function<void(preinfo::PaperTemplateInfo&)> change;
    int expected;
};

// Every ordered comparison with NaN is false, so a check that only asks whether an edge is below 0
// or past the page would let it through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Converting an infinite or far too large double to an integer is undefined in C++, so such edges
// have to be refused before any truncation. The 1e300 width covers the same rule with a finite
// value.
const double kInf = std::numeric_limits<double>::infinity();

// Edges are the centre minus or plus half the size. Centre 5 with width 20 puts the left edge at
// -5; 980.5 + 19.4 puts the right edge at 999.9, and 980.5 + 19.5 at 1000.0. The far edges are
// exclusive: centre y 790 with height 20 ends at 800, the page height, and is refused. For the
// score boxes, 980 + 40 = 1020 passes the right edge and 795 + 8 = 803 the bottom.
const BoxCase kBoxCases[] = {
    {"valid page", [](preinfo::PaperTemplateInfo&) {}, 0},
    // Every edge must lie inside the page: a centre inside does not let the left edge out.
    {"left edge -5, centre inside", [](preinfo::PaperTemplateInfo& p) { p.vecBoxInfo[0].box = box_at(5, 40, 20, 10); },
     20},
    {"anchor area at left -100",
     [](preinfo::PaperTemplateInfo& p) { p.vecLocationArea[0].box = box_at(-100 + 300.0 / 2, 40, 300, 20); }, 20},
    {"negative centre x", [](preinfo::PaperTemplateInfo& p) { p.vecBoxInfo[0].box = box_at(-1, 40, 20, 10); }, 20},
    {"negative centre y", [](preinfo::PaperTemplateInfo& p) { p.vecCodeInfo[0].box = box_at(40, -0.5, 2, 2); }, 20},
    {"zero width", [](preinfo::PaperTemplateInfo& p) { p.vecLocationArea[0].box.width = 0; }, 20},
    {"zero height", [](preinfo::PaperTemplateInfo& p) { p.vecCodeInfo[0].box.height = 0; }, 20},
    {"negative height", [](preinfo::PaperTemplateInfo& p) { p.vecQuestionCompletion[0].box.height = -3; }, 20},
    // Right edge 999.9 truncates to 999, inside a 1000-wide page; 1000.0 does not.
    {"right edge 999.9",
     [](preinfo::PaperTemplateInfo& p) { p.vecBoxInfo[0].box = box_at(980.5 + 19.4 / 2, 40, 19.4, 10); }, 0},
    {"right edge 1000.0",
     [](preinfo::PaperTemplateInfo& p) { p.vecBoxInfo[0].box = box_at(980.5 + 19.5 / 2, 40, 19.5, 10); }, 20},
    {"bottom edge at the page height",
     [](preinfo::PaperTemplateInfo& p) { p.vecSubjectiveChooseField[0].box = box_at(50, 790, 10, 20); }, 20},
    {"default answer area", [](preinfo::PaperTemplateInfo& p) { p.vecBoxInfo[0].box = preinfo::CenterBox(); }, 20},
    {"anchor point id -1", [](preinfo::PaperTemplateInfo& p) { p.vecLocationPoint[0].nID = -1; }, 20},
    {"optional area id 0", [](preinfo::PaperTemplateInfo& p) { p.vecSubjectiveChooseField[0].nID = 0; }, 20},
    {"option bubble outside",
     [](preinfo::PaperTemplateInfo& p) { p.vec_QuestionChoice[0].vecOptions[1].box = box_at(1200, 40, 10, 10); },
     20},
    {"chosen-question bubble without box",
     [](preinfo::PaperTemplateInfo& p) { p.vec_SubjectiveChooseTt[0].vecOptions[0].box = preinfo::CenterBox(); },
     20},
    {"student-number bubble below the page",
     [](preinfo::PaperTemplateInfo& p) { p.vec_FillStuNumber[0].columns[1][0].box = box_at(50, 900, 10, 10); }, 20},
    {"NaN centre", [](preinfo::PaperTemplateInfo& p) { p.vecCodeInfo[0].box.centerx = kNaN; }, 20},
    {"NaN width", [](preinfo::PaperTemplateInfo& p) { p.vecCodeInfo[0].box.width = kNaN; }, 20},
    {"infinite centre", [](preinfo::PaperTemplateInfo& p) { p.vecLocationPoint[0].box.centery = kInf; }, 20},
    {"huge width", [](preinfo::PaperTemplateInfo& p) { p.vecLocationPoint[0].box.width = 1e300; }, 20},
    // Lists the checks leave to their readers.
    {"cross mark outside",
     [](preinfo::PaperTemplateInfo& p) {
         // Pushed here because valid_page leaves this list empty. The centre is negative and the
         // size zero, either of which gives 20 in a checked list.
         preinfo::LocationCrossPoint c;
         c.box = box_at(-50, -50, 0, 0);
         p.vecLocationCrossPoint.push_back(c);
     },
     0},
    {"absence mark outside",
     [](preinfo::PaperTemplateInfo& p) { p.vecAbsenceMark.push_back(preinfo::AbsenceMark()); }, 0},
    {"host-filled choice question outside",
     [](preinfo::PaperTemplateInfo& p) { p.vecQuestionChoice.push_back(preinfo::QuestionChoice()); }, 0},
    {"question box of a choice question",
     [](preinfo::PaperTemplateInfo& p) { p.vec_QuestionChoice[0].box = preinfo::CenterBox(); }, 0},
    // Score boxes are tested like the other boxes, when the item has one.
    {"score box inside", [](preinfo::PaperTemplateInfo& p) { set_score_box(p.vecBoxInfo[0], box_at(60, 60, 80, 16)); },
     0},
    {"no score box", [](preinfo::PaperTemplateInfo& p) { p.vecBoxInfo[0].scoreBox.box = box_at(5000, 5000, 10, 10); },
     0},
    {"score box past the right edge",
     [](preinfo::PaperTemplateInfo& p) { set_score_box(p.vecBoxInfo[0], box_at(980, 60, 80, 16)); }, 20},
    {"fill-in score box below the page",
     [](preinfo::PaperTemplateInfo& p) { set_score_box(p.vecQuestionCompletion[0], box_at(60, 795, 80, 16)); }, 20},
    {"optional-question score box with a negative centre",
     [](preinfo::PaperTemplateInfo& p) { set_score_box(p.vecSubjectiveChooseField[0], box_at(-2, 60, 80, 16)); },
     20},
    {"score box of zero height",
     [](preinfo::PaperTemplateInfo& p) { set_score_box(p.vecBoxInfo[0], box_at(60, 60, 80, 0)); }, 20},
    {"score box with the default box",
     [](preinfo::PaperTemplateInfo& p) { set_score_box(p.vecBoxInfo[0], preinfo::CenterBox()); }, 20},
};

// Every kind of box the check covers, as the page holds it.
struct BoxKind {
    const char* name;
    // Returns a reference into the page, so the test can overwrite the box in place. The lambdas
    // spell out their return type because a deduced one would be a copy, and the page would stay
    // unchanged.
    std::function<preinfo::CenterBox&(preinfo::PaperTemplateInfo&)> box;
};

const BoxKind kBoxKinds[] = {
    {"answer area", [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vecBoxInfo[0].box; }},
    {"anchor point", [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vecLocationPoint[0].box; }},
    {"anchor area", [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vecLocationArea[0].box; }},
    {"code box", [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vecCodeInfo[0].box; }},
    {"fill-in area", [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vecQuestionCompletion[0].box; }},
    {"optional area", [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vecSubjectiveChooseField[0].box; }},
    {"option bubble",
     [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vec_QuestionChoice[0].vecOptions[1].box; }},
    {"chosen-question bubble",
     [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vec_SubjectiveChooseTt[0].vecOptions[0].box; }},
    {"student-number bubble",
     [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& { return p.vec_FillStuNumber[0].columns[1][0].box; }},
    {"score box",
     [](preinfo::PaperTemplateInfo& p) -> preinfo::CenterBox& {
         // valid_page gives no item a score box, so it has to be switched on first; otherwise the
         // box written by the test would be ignored and the rows expecting 20 would get 0.
         set_score_box(p.vecQuestionCompletion[0], box_at(60, 60, 80, 16));
         return p.vecQuestionCompletion[0].scoreBox.box;
     }},
};

TEST(CheckTemplateBoxes, EveryKindOfBoxKeepsItsLeftAndTopEdgesInsideThePage) {
    struct Edge {
        const char* name;
        preinfo::CenterBox box;  // 20 x 10
        int expected;
    };
    // With a size of 20 x 10 the limits are centre x 10 and centre y 5. The other three edges stay
    // well inside the page in each row, so only the named edge decides.
    const Edge edges[] = {
        {"left edge 0", box_at(10, 40, 20, 10), 0},
        {"top edge 0", box_at(40, 5, 20, 10), 0},
        // The next double below 0: the edge is compared as it stands, not truncated to 0.
        {"left edge just below 0", box_at(std::nextafter(10.0, 0.0), 40, 20, 10), 20},
        {"top edge just below 0", box_at(40, std::nextafter(5.0, 0.0), 20, 10), 20},
        {"left edge -1", box_at(9, 40, 20, 10), 20},
        {"top edge -1", box_at(40, 4, 20, 10), 20},
    };
    // Crosses the ten kinds with the six edges, so a kind of box that is tested by a looser rule
    // than the others shows up by name.
    for (const BoxKind& kind : kBoxKinds) {
        for (const Edge& edge : edges) {
            // Fresh pages for each pair, because the box written for one edge would otherwise
            // remain. The damage goes into the second page, behind a good first one.
            std::vector<preinfo::PaperTemplateInfo> pages = {valid_page(0), valid_page(1)};
            kind.box(pages[1]) = edge.box;
            EXPECT_EQ(tvk::check_template_boxes(pages), edge.expected) << kind.name << ", " << edge.name;
        }
    }
}

TEST(CheckTemplateBoxes, BoxRules) {
    for (const BoxCase& c : kBoxCases) {
        std::vector<preinfo::PaperTemplateInfo> pages = {valid_page(0), valid_page(1)};
        c.change(pages[1]);  // the walk goes on past a good first page
        EXPECT_EQ(tvk::check_template_boxes(pages), c.expected) << c.name;
    }
}

}  // namespace
