// The host names the box for which a processing entry refuses the template pages with code 20:
// for one fault in each list the library checks, and for each part of the rule, the library's
// check and the host's search agree, and the host names that box and no earlier one.
#include "host/template_boxes.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/input_checks.h"

namespace {

using Page = preinfo::PaperTemplateInfo;

// Puts one fault at a time into otherwise sound template pages and checks that the library's check
// and the host's search give the same verdict. sound_pages() builds two equal pages, a case spoils
// the second, and both sides then judge the same pages. Where they refuse, the host's description
// must name the page, the box and the reason. Boxes are given by centre and size, so {100, 100,
// 20, 10} spans 90 to 110 across and 95 to 105 down.
preinfo::CenterBox fine() { return {100, 100, 20, 10}; }

// Two pages of 1000 x 1400 with one sound item in every list the check walks.
std::vector<Page> sound_pages() {
    Page p;
    p.width = 1000;
    p.height = 1400;
    // Identifiers start well above 0 and count on through the lists, because an identifier that is
    // not above 0 is itself a ground for refusal.
    int32_t id = 100000;
    // The lists hold different types that share box, nID and vecIds, hence the generic parameter.
    // The question number 7 given here is the 7 in the expected names, such as "code box 7".
    auto item = [&](auto& list) {
        list.emplace_back();
        list.back().box = fine();
        list.back().nID = id++;
        list.back().vecIds = {7};
    };
    item(p.vecBoxInfo);
    item(p.vecLocationPoint);
    item(p.vecLocationArea);
    item(p.vecCodeInfo);
    item(p.vecQuestionCompletion);
    item(p.vecSubjectiveChooseField);
    item(p.vec_QuestionChoice);
    p.vec_QuestionChoice[0].vecOptions = {{fine(), "A"}, {fine(), "B"}};
    item(p.vec_SubjectiveChooseTt);
    p.vec_SubjectiveChooseTt[0].vecOptions = {{fine(), "7"}};
    p.vec_FillStuNumber.emplace_back();
    // Column index 0 is named "student-number column 1" in the description, while a bubble goes by
    // its label, here "0" or "1".
    p.vec_FillStuNumber[0].columns[0] = {{fine(), "0"}, {fine(), "1"}};
    // A score box is checked only when it is marked valid, so without this line the score box case
    // would spoil a box that nobody looks at.
    p.vecBoxInfo[0].scoreBox.valid = true;
    p.vecBoxInfo[0].scoreBox.box = fine();
    return {p, p};
}

struct Case {
    const char* what;
    std::function<void(Page&)> spoil;  // applied to the second page
    const char* item;                 // what the host names, empty when nothing is refused
    const char* why;
};

TEST(TemplateBoxes, HostAndLibraryAgreeOnTheRefusedBoxAndTheHostNamesIt) {
    // The far edge must stay below the page size: centre 990 and width 20 give a right edge of
    // 1000, which is refused on a page 1000 wide, while 989.9 gives 999.9 and passes. The near
    // edge may be exactly 0 but nothing less: the double just below 10, minus half the width, is
    // about -1.8e-15 and is refused, so there is no tolerance.
    const Case cases[] = {
        {"sound", [](Page&) {}, "", ""},
        {"answer area past the right edge", [](Page& p) { p.vecBoxInfo[0].box = {990, 100, 20, 10}; },
         "answer area 7", "its right edge 1000 is not inside the page's width 1000"},
        {"edge truncated inside", [](Page& p) { p.vecBoxInfo[0].box = {989.9, 100, 20, 10}; }, "", ""},
        {"anchor point above the page", [](Page& p) { p.vecLocationPoint[0].box.centery = -1; }, "anchor point 7",
         "its top edge -6 lies above the page (below 0)"},
        {"anchor area left of the page, centre inside", [](Page& p) { p.vecLocationArea[0].box = {50, 100, 300, 20}; },
         "anchor area 7", "its left edge -100 lies left of the page (below 0)"},
        {"left edge 0", [](Page& p) { p.vecCodeInfo[0].box = {10, 100, 20, 10}; }, "", ""},
        {"top edge 0", [](Page& p) { p.vecCodeInfo[0].box = {100, 5, 20, 10}; }, "", ""},
        {"left edge just below 0", [](Page& p) { p.vecCodeInfo[0].box = {std::nextafter(10.0, 0.0), 100, 20, 10}; },
         "code box 7", "its left edge -1.77636e-15 lies left of the page (below 0)"},
        {"top edge just below 0", [](Page& p) { p.vecCodeInfo[0].box = {100, std::nextafter(5.0, 0.0), 20, 10}; },
         "code box 7", "its top edge -8.88178e-16 lies above the page (below 0)"},
        {"anchor area without an identifier", [](Page& p) { p.vecLocationArea[0].nID = 0; }, "anchor area 7",
         "its identifier is not above 0"},
        {"code box of no width", [](Page& p) { p.vecCodeInfo[0].box.width = 0; }, "code box 7",
         "its width or height is not above 0"},
        {"fill-in area below the page", [](Page& p) { p.vecQuestionCompletion[0].box.centery = 1395; },
         "fill-in area 7", "its bottom edge 1400 is not inside the page's height 1400"},
        {"optional area", [](Page& p) { p.vecSubjectiveChooseField[0].box.height = -3; }, "optional-question area 7",
         "its width or height"},
        {"option bubble", [](Page& p) { p.vec_QuestionChoice[0].vecOptions[1].box.centerx = 2000; },
         "option B of choice question 7", "right edge"},
        {"chosen-question bubble", [](Page& p) { p.vec_SubjectiveChooseTt[0].vecOptions[0].box.centerx = -5; },
         "option 7 of the chosen-question bubbles of optional question 7", "left edge -15"},
        {"student-number bubble", [](Page& p) { p.vec_FillStuNumber[0].columns[0][1].box.centery = 5000; },
         "bubble 1 of student-number column 1", "bottom edge"},
        {"score box", [](Page& p) { p.vecBoxInfo[0].scoreBox.box.centerx = 995; }, "score box of answer area 7",
         "right edge"},
        {"score box that was not read", [](Page& p) {
             // The right edge would be 995 + 10 = 1005, past the page, yet nothing is refused
             // because the score box is not valid.
             p.vecBoxInfo[0].scoreBox.box.centerx = 995;
             p.vecBoxInfo[0].scoreBox.valid = false;
         },
         "", ""},
        {"the first of two faults", [](Page& p) {
             // The code box is spoiled first, but the anchor point must be named: the order in
             // which the lists are walked decides, not the order of the faults here.
             p.vecCodeInfo[0].box.width = 0;
             p.vecLocationPoint[0].box.width = 0;
         },
         "anchor point 7", "width"},
    };
    for (const Case& c : cases) {
        std::vector<Page> pages = sound_pages();
        // Page 1 stays sound, so the search has to get past a whole page without a finding before
        // it meets the fault.
        c.spoil(pages[1]);
        const bool libraryRefuses = tvk::check_template_boxes(pages) == tvk::kBadTemplateBox;
        quarnhost::RefusedBox refused;
        const bool hostRefuses = quarnhost::find_refused_box(pages, refused);
        EXPECT_EQ(hostRefuses, libraryRefuses) << c.what;
        // An empty item stands for a page that must be accepted. This ties the shared verdict to
        // the expected one, since both sides could agree and still be wrong.
        EXPECT_EQ(libraryRefuses, c.item[0] != '\0') << c.what;
        if (!hostRefuses) continue;
        // The index counts from 0, while the description checked below says "page 2" for the same
        // page.
        EXPECT_EQ(refused.page, 1u) << c.what;
        const std::string said = quarnhost::describe_refused_box(pages, refused);
        EXPECT_EQ(said.rfind("page 2 (1000 x 1400): " + std::string(c.item), 0), 0u) << c.what << ": " << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << c.what << ": " << said;
    }
    // The host has its own constant for the refusal code, and this keeps it equal to the
    // library's.
    EXPECT_EQ(quarnhost::kRefusedTemplateCode, tvk::kBadTemplateBox);
}

}  // namespace
