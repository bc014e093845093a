/*
 * Validates the arguments of a processing call and reduces them to one return code, stopping at
 * the first failure. The three check_input entries share check_arguments, which tests the cheap
 * things first (names, empty lists, image count) and then walks the template pages through
 * page_fits. The hand entry adds its anchor-list tests after those. Nothing is stored between
 * calls, so the result depends on the arguments alone.
 */
#include "common/input_checks.h"

#include "common/template_box_rule.h"

namespace tvk {
namespace {

bool is_empty_text(const char* text) { return text == nullptr || text[0] == '\0'; }

// The image-count rule differs: a batch holds any whole number of papers, a re-processing call
// exactly one, so that image i always has template page i.
enum class ImageCount { Multiple, Exact };

int check_arguments(const char* batch, const char* savePath, const std::vector<preinfo::PaperTemplateInfo>& templates,
                    const std::vector<std::string>& images, ImageCount rule) {
    if (is_empty_text(batch)) return kEmptyBatchName;
    if (is_empty_text(savePath)) return kEmptySavePath;
    if (templates.empty()) return kNoTemplates;
    if (images.empty()) return kNoImages;
    // The modulo needs a non-empty template list, which the return for kNoTemplates above ensures.
    // With 2 pages, 6 images pass as Multiple (three papers) but not as Exact; 5 images fail both.
    const bool countOk = rule == ImageCount::Multiple ? images.size() % templates.size() == 0
                                                      : images.size() == templates.size();
    if (!countOk) return kImageCountMismatch;
    return check_template_boxes(templates);
}

bool box_fits(const preinfo::CenterBox& box, int32_t pageWidth, int32_t pageHeight) {
    // The kind of fault is dropped here, so callers learn that a box was refused but not why.
    return box_fault(box, pageWidth, pageHeight) == BoxFault::kNone;
}

template <typename Item>
bool items_fit(const std::vector<Item>& items, const preinfo::PaperTemplateInfo& page) {
    for (const Item& item : items) {
        // An identifier of 0 or below refuses the page even when the box fits. An empty list
        // passes, as in the other list checks.
        if (!box_fits(item.box, page.width, page.height) || item.nID <= 0) return false;
    }
    return true;
}

// Tests the box alone; sending bubbles through items_fit would also demand a positive identifier.
bool bubbles_fit(const std::vector<preinfo::TtItem>& bubbles, const preinfo::PaperTemplateInfo& page) {
    for (const preinfo::TtItem& bubble : bubbles) {
        if (!box_fits(bubble.box, page.width, page.height)) return false;
    }
    return true;
}

// Score boxes carry no identifier. Only a valid box is read; an item without one keeps the
// default box, which must not refuse the template.
template <typename Item>
bool score_boxes_fit(const std::vector<Item>& items, const preinfo::PaperTemplateInfo& page) {
    for (const Item& item : items) {
        if (item.scoreBox.valid && !box_fits(item.scoreBox.box, page.width, page.height)) return false;
    }
    return true;
}

template <typename Question>
bool options_fit(const std::vector<Question>& questions, const preinfo::PaperTemplateInfo& page) {
    for (const Question& question : questions) {
        if (!bubbles_fit(question.vecOptions, page)) return false;
    }
    return true;
}

bool fields_fit(const std::vector<preinfo::_FillStuNumber>& fields, const preinfo::PaperTemplateInfo& page) {
    for (const preinfo::_FillStuNumber& field : fields) {
        for (const auto& column : field.columns) {
            // Only the column's bubble list is tested, not the key it is stored under.
            if (!bubbles_fit(column.second, page)) return false;
        }
    }
    return true;
}

bool page_fits(const preinfo::PaperTemplateInfo& page) {
    // The order of these tests cannot change the outcome, since any failure becomes the same
    // kBadTemplateBox.
    return items_fit(page.vecBoxInfo, page) && items_fit(page.vecLocationPoint, page) &&
           items_fit(page.vecLocationArea, page) && items_fit(page.vecCodeInfo, page) &&
           items_fit(page.vecQuestionCompletion, page) && items_fit(page.vecSubjectiveChooseField, page) &&
           options_fit(page.vec_QuestionChoice, page) && options_fit(page.vec_SubjectiveChooseTt, page) &&
           fields_fit(page.vec_FillStuNumber, page) && score_boxes_fit(page.vecBoxInfo, page) &&
           score_boxes_fit(page.vecQuestionCompletion, page) && score_boxes_fit(page.vecSubjectiveChooseField, page);
}

// The kinds count alike: one point, one area and one cross make 3, which meets kMinAnchorsPerPage.
size_t anchor_count(const analysis::LocationResult& anchors) {
    return anchors.vecLocationPoint.size() + anchors.vecLocationArea.size() + anchors.vecLocationCrossPoint.size();
}

}  // namespace

int check_template_boxes(const std::vector<preinfo::PaperTemplateInfo>& templates) {
    for (const preinfo::PaperTemplateInfo& page : templates) {
        if (!page_fits(page)) return kBadTemplateBox;
    }
    return kInputOk;
}

int check_input(const char* batch, const char* savePath, const std::vector<preinfo::PaperTemplateInfo>& templates,
                const std::vector<std::string>& images) {
    return check_arguments(batch, savePath, templates, images, ImageCount::Multiple);
}

int check_input_eapi(const char* batch, const char* savePath,
                     const std::vector<preinfo::PaperTemplateInfo>& templates,
                     const std::vector<std::string>& images) {
    return check_arguments(batch, savePath, templates, images, ImageCount::Exact);
}

int check_input_eapi_hand(const char* batch, const char* savePath,
                          const std::vector<preinfo::PaperTemplateInfo>& templates,
                          const std::vector<std::string>& images,
                          const std::vector<analysis::LocationResult>& scanAnchors,
                          const std::vector<analysis::LocationResult>& templateAnchors) {
    const int code = check_input_eapi(batch, savePath, templates, images);
    // Past this line templates is not empty, so two empty anchor lists fail the size comparison
    // below instead of passing.
    if (code != kInputOk) return code;
    // The registration reads entry i of both lists for image i: each must cover every page.
    if (scanAnchors.size() != templateAnchors.size() || scanAnchors.size() != templates.size()) {
        return kAnchorListSize;
    }
    // The equal sizes established above keep templateAnchors[i] in range; the loop bound looks at
    // scanAnchors only.
    for (size_t i = 0; i < scanAnchors.size(); ++i) {
        if (anchor_count(scanAnchors[i]) < kMinAnchorsPerPage || anchor_count(templateAnchors[i]) < kMinAnchorsPerPage) {
            return kTooFewAnchors;
        }
    }
    return kInputOk;
}

}  // namespace tvk
