/*
 * Finds the first template box that breaks the library's rule and words it for the host's output.
 * write_refused_box starts from a processing code: it calls find_refused_box, which runs a
 * PageWalk over one page after another until one reports a refusal, and hands the filled
 * RefusedBox to describe_refused_box. The geometry is judged by tvk::box_fault; the walk adds the
 * identifier check, the order and the item names. An empty text from box_fault_text means that the
 * box keeps the rule, and the walk relies on that.
 */
#include "host/template_boxes.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "common/template_box_rule.h"
#include "host/template_report.h"

namespace quarnhost {
namespace {

// Default stream formatting keeps six significant digits and drops trailing zeros: 118.0 becomes
// 118 and 12345.67 becomes 12345.7.
std::string number_text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

std::string box_fault_text(const preinfo::CenterBox& box, const preinfo::PaperTemplateInfo& page) {
    switch (tvk::box_fault(box, page.width, page.height)) {
        case tvk::BoxFault::kNone: return {};
        case tvk::BoxFault::kNoArea: return "its width or height is not above 0";
        case tvk::BoxFault::kPastLeft: return "its left edge " + number_text(box.get_left()) + " lies left of the page (below 0)";
        case tvk::BoxFault::kPastTop: return "its top edge " + number_text(box.get_top()) + " lies above the page (below 0)";
        case tvk::BoxFault::kPastRight:
            // The edge is left plus width, cut to a whole number: left 118 and width 1300.7 make
            // 1418.7, shown as 1418.
            return "its right edge " + number_text(std::trunc(box.get_left() + box.width)) +
                   " is not inside the page's width " + std::to_string(page.width);
        case tvk::BoxFault::kPastBottom:
            return "its bottom edge " + number_text(std::trunc(box.get_top() + box.height)) +
                   " is not inside the page's height " + std::to_string(page.height);
    }
    // Reached only by a value that no case above names; such a box counts as having no fault.
    return {};
}

std::string box_text(const preinfo::CenterBox& box) {
    return "left " + number_text(box.get_left()) + ", top " + number_text(box.get_top()) + ", width " +
           number_text(box.width) + ", height " + number_text(box.height);
}

namespace {

// Walks the boxes of one page in the library's order until `visit` returns true.
class PageWalk {
public:
    PageWalk(const preinfo::PaperTemplateInfo& page, size_t index, RefusedBox& out) : page_(page), index_(index), out_(out) {}

    bool refused() {
        // The chain stops at the first check that refuses, so the order of its terms decides which
        // box is named when several are at fault. Score boxes come last, after the number bubbles,
        // although the items that own them were walked at the start.
        return items(page_.vecBoxInfo, "answer area") || items(page_.vecLocationPoint, "anchor point") ||
               items(page_.vecLocationArea, "anchor area") || items(page_.vecCodeInfo, "code box") ||
               items(page_.vecQuestionCompletion, "fill-in area") ||
               items(page_.vecSubjectiveChooseField, "optional-question area") ||
               options(page_.vec_QuestionChoice, "choice question") ||
               options(page_.vec_SubjectiveChooseTt, "the chosen-question bubbles of optional question") || number_fields() ||
               score_boxes(page_.vecBoxInfo, "answer area") || score_boxes(page_.vecQuestionCompletion, "fill-in area") ||
               score_boxes(page_.vecSubjectiveChooseField, "optional-question area");
    }

private:
    // Returns true every time, so that a check can record its finding and stop the walk in one
    // statement.
    bool refuse(const std::string& item, const preinfo::CenterBox& box, const std::string& why) {
        out_ = {index_, item, box, why};
        return true;
    }

    template <class Item>
    static std::string name_of(const char* kind, const Item& item, size_t k) {
        // The question numbers name an item that has them; otherwise its place in the list does,
        // counted from 1. With k = 2, no numbers and nID 7 the name is "answer area #3 (item 7)".
        return std::string(kind) + " " +
               (item.vecIds.empty() ? "#" + std::to_string(k + 1) : join_numbers(item.vecIds)) + " (item " +
               std::to_string(item.nID) + ")";
    }

    template <class Item>
    bool items(const std::vector<Item>& list, const char* kind) {
        for (size_t k = 0; k < list.size(); ++k) {
            const std::string fault = box_fault_text(list[k].box, page_);
            if (!fault.empty()) return refuse(name_of(kind, list[k], k), list[k].box, fault);
            // Tested only once the box has passed, so an item with both faults is reported for its
            // box.
            if (list[k].nID <= 0) return refuse(name_of(kind, list[k], k), list[k].box, "its identifier is not above 0");
        }
        return false;
    }

    // Only the bubbles are checked here; the question's own nID appears in the name but is not
    // tested.
    template <class Question>
    bool options(const std::vector<Question>& list, const char* kind) {
        for (size_t k = 0; k < list.size(); ++k) {
            for (size_t o = 0; o < list[k].vecOptions.size(); ++o) {
                const preinfo::TtItem& bubble = list[k].vecOptions[o];
                const std::string fault = box_fault_text(bubble.box, page_);
                if (!fault.empty())
                    return refuse("option " + (bubble.optName.empty() ? "#" + std::to_string(o + 1) : bubble.optName) +
                                      " of " + name_of(kind, list[k], k),
                                  bubble.box, fault);
            }
        }
        return false;
    }

    bool number_fields() {
        for (const preinfo::_FillStuNumber& field : page_.vec_FillStuNumber) {
            // Columns count from 0 in the data and from 1 in the text, so column 0 is reported as
            // column 1.
            for (const auto& [column, bubbles] : field.columns) {
                for (size_t b = 0; b < bubbles.size(); ++b) {
                    const std::string fault = box_fault_text(bubbles[b].box, page_);
                    if (!fault.empty())
                        return refuse("bubble " + (bubbles[b].optName.empty() ? "#" + std::to_string(b + 1) : bubbles[b].optName) +
                                          " of student-number column " + std::to_string(column + 1),
                                      bubbles[b].box, fault);
                }
            }
        }
        return false;
    }

    // Only a score box that was read counts.
    template <class Item>
    bool score_boxes(const std::vector<Item>& list, const char* kind) {
        for (size_t k = 0; k < list.size(); ++k) {
            if (!list[k].scoreBox.valid) continue;
            const std::string fault = box_fault_text(list[k].scoreBox.box, page_);
            // The identifier needs no test here, since refused() has already run items() over the
            // same three lists.
            if (!fault.empty()) return refuse("score box of " + name_of(kind, list[k], k), list[k].scoreBox.box, fault);
        }
        return false;
    }

    // The page and the result are held by reference and must outlive the walk; find_refused_box
    // uses the walk as a temporary within one expression.
    const preinfo::PaperTemplateInfo& page_;
    size_t index_;
    RefusedBox& out_;
};

}  // namespace

bool find_refused_box(const std::vector<preinfo::PaperTemplateInfo>& pages, RefusedBox& out) {
    // One page is walked to its end before the next begins, so a bad score box on page 1 is
    // reported ahead of a bad answer area on page 2. `out` is left as it was when nothing is
    // refused.
    for (size_t i = 0; i < pages.size(); ++i)
        if (PageWalk(pages[i], i, out).refused()) return true;
    return false;
}

std::string describe_refused_box(const std::vector<preinfo::PaperTemplateInfo>& pages, const RefusedBox& r) {
    // r.page is used as an index without a range check, so `pages` must be the list in which the
    // box was found.
    const preinfo::PaperTemplateInfo& page = pages[r.page];
    return "page " + std::to_string(r.page + 1) + " (" + std::to_string(page.width) + " x " + std::to_string(page.height) +
           "): " + r.item + ", " + box_text(r.box) + ": " + r.why;
}

void write_refused_box(std::ostream& out, int code, const std::vector<preinfo::PaperTemplateInfo>& pages) {
    RefusedBox refused;
    // The code is compared first, so the pages are not walked for any other code.
    if (code == kRefusedTemplateCode && find_refused_box(pages, refused))
        out << "  refused: " << describe_refused_box(pages, refused) << '\n';
}

}  // namespace quarnhost
