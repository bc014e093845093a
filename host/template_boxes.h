// Which box of the template pages makes a processing entry refuse them with code 20, so that the
// host can name it. The rule is the library's own (common/template_box_rule.h); the order of the
// boxes is its input check's, which tests/host/template_boxes_test.cpp keeps in step.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "quarncore.h"

namespace quarnhost {

// The code of a template box outside its page or with a bad identifier.
constexpr int kRefusedTemplateCode = 20;

struct RefusedBox {
    size_t page = 0;               // index in the template pages
    std::string item;              // "answer area 21", "option B of choice question 5", ...
    preinfo::CenterBox box;
    std::string why;               // which part of the rule it breaks
};

// What the box breaks of the library's rule ("its right edge 1418 is not inside the page's width
// 1240"); empty when it keeps it.
std::string box_fault_text(const preinfo::CenterBox& box, const preinfo::PaperTemplateInfo& page);

// "left 118, top 756, width 1300, height 343".
std::string box_text(const preinfo::CenterBox& box);

// The first box, in the order the library checks them, that breaks the rule. False when none does.
bool find_refused_box(const std::vector<preinfo::PaperTemplateInfo>& pages, RefusedBox& out);

// "page 1 (1240 x 1754): answer area 21, left 118, top 756, width 1300, height 343: its right edge
// 1418 is not inside the page's width 1240".
std::string describe_refused_box(const std::vector<preinfo::PaperTemplateInfo>& pages, const RefusedBox& refused);

// For code 20, a line "  refused: " and the box; nothing for other codes, or when no box breaks
// the rule (an answer-area name a host filled in that would leave its folder).
void write_refused_box(std::ostream& out, int code, const std::vector<preinfo::PaperTemplateInfo>& pages);

}  // namespace quarnhost
