/*
 * Compares what the library read from a template (pages and question-number records) with the
 * document's outline and words a warning for each difference or setting that would hurt a batch.
 * The question-number records are first paired with the outline's questions, which gives every
 * read question both a place in the document and an identifier. The checks then look that
 * identifier up in the page's lists: a question found in none of them was dropped. All checks add
 * to one shared verdict, whose lines keep the order in which the checks run.
 */
#include "host/template_mistakes.h"

#include <algorithm>
#include <cstdint>

#include "host/page_images.h"
#include "host/template_boxes.h"
#include "host/template_diagnosis.h"

namespace quarnhost {
namespace {

// These are compared with the outline's type, which is 0 both for a missing "type" and for a text
// without a leading number. A check that acts on a type therefore asks hasType too, or a question
// without a type would pass for a single choice.
constexpr int32_t kSingleChoice = 0;
constexpr int32_t kAnswerArea = 1;
constexpr int32_t kOptionalQuestion = 2;
constexpr int32_t kFillIn = 3;
constexpr int32_t kStridedOptionalQuestion = 4;
constexpr int32_t kMultiChoice = 5;
constexpr int32_t kMultiChoiceOther = 8;

// A batch's code for a call without template pages.
constexpr int kNoTemplatesCode = 4;

bool is_choice(int32_t type) { return type == kSingleChoice || type == kMultiChoice || type == kMultiChoiceOther; }

// A type missing from this test is reported as unknown once its question turns up in no list, so a
// type added to the reader has to be added here and to the wording in question().
bool is_known_type(int32_t type) {
    return is_choice(type) || type == kAnswerArea || type == kFillIn || type == kOptionalQuestion ||
           type == kStridedOptionalQuestion;
}

std::string size_text(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// A question the reader read: where it stands in the document and the identifier its entry took.
struct ReadQuestion {
    // Page and index count from 0 and refer to the outline, not to the pages the library returned,
    // which can be fewer.
    size_t page;
    size_t index;  // in the page's "questions"
    int32_t nID;
};

// The reader writes one question-number record per question it reads, in document order, under
// one above the identifier of the question's entry (quarnhost hands it an empty map): the records
// tell which questions were read and by which identifier their records can be found.
std::vector<ReadQuestion> read_questions(const TemplateDocument& doc, const std::map<int, preinfo::QtNumInfo>& qtNums) {
    // The map is walked in ascending key order side by side with the outline. With keys 1 and 2
    // and the outline's questions being an object, a number and an object, the first object gets
    // nID 0, the number is skipped without using up a record, and the second object gets nID 1.
    std::vector<ReadQuestion> out;
    auto record = qtNums.begin();
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        for (size_t q = 0; q < doc.pages[p].questions.size(); ++q) {
            if (!doc.pages[p].questions[q].isObject) continue;
            // Fewer records than questions means the reader stopped early, so the last entry of
            // the list is the last question it read. question() relies on this to find where the
            // reading ended.
            if (record == qtNums.end()) return out;
            out.push_back({p, q, record->first - 1});
            ++record;
        }
    }
    return out;
}

template <class Item>
const Item* find_item(const std::vector<Item>& items, int32_t nID) {
    // Works for any record type with an nID. The pointer leads into the caller's vector and is
    // null when no record matches.
    for (const Item& item : items)
        if (item.nID == nID) return &item;
    return nullptr;
}

class Checker {
public:
    // The document and the pages are kept by reference and must outlive the checker; the records
    // are needed just here, to build the question list.
    Checker(const TemplateDocument& doc, int cardType, const std::vector<preinfo::PaperTemplateInfo>& pages,
            const std::map<int, preinfo::QtNumInfo>& qtNums)
        : doc_(doc), cardType_(cardType), pages_(pages), questions_(read_questions(doc, qtNums)) {}

    TemplateVerdict run() {
        // The order of these calls is the order of the warnings that check_template promises in
        // its header.
        refused_box();
        for (size_t p = 0; p < pages_.size(); ++p) {
            page_image(p);
            page_anchors(p);
            absence_boxes(p);
        }
        for (size_t k = 0; k < questions_.size(); ++k) question(k);
        score_boxes_in_gray();
        no_pages();
        return verdict_;
    }

private:
    void warn(const std::string& line, bool refuses = false) {
        verdict_.warnings.push_back("warning: " + line);
        // Once set, the refusal stays: a later warning that does not refuse leaves it as it is.
        verdict_.batchRefuses = verdict_.batchRefuses || refuses;
    }

    // The page's place, or its number alone where the outline has no such page.
    std::string page_at(size_t p, const char* key = nullptr) const {
        if (p >= doc_.pages.size()) return "page " + std::to_string(p + 1);
        return page_place(doc_, p) + (key != nullptr ? at_key(doc_.pages[p], key) : std::string());
    }

    std::string question_at(const ReadQuestion& q, const char* key = nullptr) const {
        // The indexes need no range check because read_questions took them from this same outline.
        return question_place(doc_, q.page, q.index) + (key != nullptr ? at_key(outline(q), key) : std::string());
    }

    const QuestionOutline& outline(const ReadQuestion& q) const { return doc_.pages[q.page].questions[q.index]; }

    std::string card() const { return "card type " + std::to_string(cardType_); }

    void refused_box() {
        RefusedBox refused;
        if (find_refused_box(pages_, refused))
            warn("a batch refuses this template with code " + std::to_string(kRefusedTemplateCode) + ": " +
                     describe_refused_box(pages_, refused),
                 true);
    }

    void no_pages() {
        if (!pages_.empty()) return;
        // Tells a missing "pages" key from one that is there but gave no page; the second is
        // reported with its position.
        const auto it = doc_.rootKeys.find("pages");
        warn(std::string("the template has no pages (") +
                 (it == doc_.rootKeys.end() ? "no \"pages\" list" : "\"pages\" at " + describe(it->second)) +
                 "): a batch refuses it with code " + std::to_string(kNoTemplatesCode) + " (no template pages)",
             true);
    }

    // The page matcher decodes every page image of these card types before the first scan.
    bool reads_page_images() const {
        // Either flag alone is enough to skip the images, and page_image then does not open the
        // file at all.
        return !card_has(cardType_, CARD_PRINTED_MARKS) && !card_has(cardType_, CARD_NO_TEMPLATE_IMAGES);
    }

    void page_image(size_t p) {
        if (!reads_page_images()) return;
        const preinfo::PaperTemplateInfo& page = pages_[p];
        const PageImage image = read_page_image(page.pageName);
        if (!image.fault.empty()) {
            warn(page_at(p, "pageName") + ": the page image " + quoted(page.pageName) + " cannot be read (" + image.fault +
                     "): " + card() + " reads every page image before the first scan, and a batch fails there "
                     "(\"BatchConfig pageMatcher.init failed!\", exit status 4)",
                 true);
            // Without a decoded image there is no size to compare with "imge", so the page gets
            // this one warning.
            return;
        }
        // A differing size is a warning without refusal, since the batch still runs and writes
        // pages.
        if (image.width == page.width && image.height == page.height) return;
        warn(page_at(p, "imge") + ": \"imge\" gives " + size_text(page.width, page.height) + " but the page image " +
             quoted(page.pageName) + " is " + size_text(image.width, image.height) +
             ": a batch registers the scans on the image but writes each page at the \"imge\" size, cut off or "
             "padded, and a size far from the image's leaves the scans unregistered (status 8); give \"imge\" the "
             "image's size");
    }

    void page_anchors(size_t p) {
        if (card_has(cardType_, CARD_PRINTED_MARKS)) return;
        const preinfo::PaperTemplateInfo& page = pages_[p];
        // One anchor of whichever kind is enough to pass.
        if (!page.vecLocationPoint.empty() || !page.vecLocationArea.empty() || !page.vecLocationCrossPoint.empty())
            return;
        warn(page_at(p) + ": the page has no anchors (no valid box in \"location\" or \"LocAreas\", nothing in "
                          "\"locCross\"): " + card() + " registers a scan by the anchors of its page, so a batch "
                          "registers this page's scans only by the print it finds on the page image (a scan it "
                          "cannot register fails its paper, status 8), and the hand mode refuses the page (code 10)");
    }

    void absence_boxes(size_t p) {
        const preinfo::PaperTemplateInfo& page = pages_[p];
        for (const preinfo::AbsenceMark& mark : page.vecAbsenceMark) {
            const std::string fault = box_fault_text(mark.box, page);
            // An empty fault text means the box lies inside the page.
            if (fault.empty()) continue;
            warn(page_at(p, "absent") + ": the absence box (" + box_text(mark.box) + ") does not lie inside the page (" +
                 size_text(page.width, page.height) + "): " + fault + "; a batch reads it only where it lies on the "
                 "page, and a paper marked absent reads as not absent");
        }
    }

    void question(size_t k) {
        const ReadQuestion& q = questions_[k];
        const QuestionOutline& doc = outline(q);
        // The reading ends at a subjective question without question numbers: its page and every
        // later one are not appended.
        if (q.page >= pages_.size()) {
            // Several read questions can lie past the returned pages, but the reading ended at the
            // last one, so that one alone is reported. If the second of three pages ends it,
            // pages_ has size 1, the question's page index is 1, and the test above holds.
            if (k + 1 == questions_.size() && doc.hasType && (doc.type == kAnswerArea || doc.type == kFillIn))
                reading_ended(q);
            return;
        }
        const preinfo::PaperTemplateInfo& page = pages_[q.page];
        // Being in one of these lists means the reader kept the question, so nothing is left to
        // warn of.
        if (find_item(page.vecBoxInfo, q.nID) || find_item(page.vecQuestionCompletion, q.nID) ||
            find_item(page.vecSubjectiveChooseField, q.nID))
            return;
        // A choice question's record takes the identifier after its entry's.
        if (const preinfo::_QuestionChoice* choice = find_item(page.vec_QuestionChoice, q.nID + 1)) {
            // The record exists, so the question was not dropped; it merely carries no numbers to
            // file an answer under.
            if (choice->vecIds.empty())
                warn(question_at(q, "id") + ": " + no_numbers(doc) + ": the choice question has no question "
                     "numbers, and no paper's record holds it; give it \"id\" as a text (\"id\": \"2\")");
            return;
        }
        // From here on the question is in no list of its page. Two causes are recognised, and a
        // dropped question that fits neither gets no warning.
        if (doc.hasType && is_choice(doc.type) && !doc.optIsList) {
            warn(question_at(q, "type") + ": a choice question (type " + doc.typeWritten +
                 ") without an \"opt\" list: the reader drops it, and no paper's record holds it; list its option "
                 "bubbles in \"opt\"");
        } else if (doc.hasType && !is_known_type(doc.type)) {
            warn(question_at(q, "type") + ": the \"type\" " + doc.typeWritten + " is none the reader knows (0, 5, 8 "
                 "choice, 1 answer area, 3 fill-in, 2, 4 optional): the reader drops the question" + dropped_parts(doc) +
                 ", and no paper's record holds it");
        }
    }

    static std::string no_numbers(const QuestionOutline& doc) {
        // The number case comes first, as it calls for a different explanation from a text that
        // holds no number.
        if (doc.idIsNumber) return "its \"id\" is a number, not a text";
        if (doc.hasId) return "its \"id\" " + quoted(doc.id) + " holds no question number";
        return "it has no \"id\"";
    }

    static std::string dropped_parts(const QuestionOutline& doc) {
        // Presence of the key is what counts, whatever its value.
        const bool cut = doc.keys.count("cut") != 0;
        const bool score = doc.keys.count("scorebox") != 0;
        if (cut && score) return " with its answer area and its score box";
        if (cut) return " with its answer area";
        if (score) return " with its score box";
        return {};
    }

    void reading_ended(const ReadQuestion& q) {
        const QuestionOutline& doc = outline(q);
        // The caller lets only types 1 and 3 through, so two wordings are enough.
        const char* kind = doc.type == kFillIn ? "a fill-in area (type 3)" : "an answer area (type 1)";
        warn(question_at(q, "id") + ": " + kind + " without question numbers (" + no_numbers(doc) +
             ") ends the reading: this page and every later one are left out (" + std::to_string(pages_.size()) +
             " of " + std::to_string(doc_.pages.size()) + " pages read); give it \"id\" as a text (\"id\": \"21\")");
    }

    void score_boxes_in_gray() {
        if (card_has(cardType_, CARD_COLOUR)) return;
        size_t count = 0;
        // Starts at the largest value so that the first valid score box replaces it. Identifiers
        // grow in document order, so the smallest one marks the earliest question.
        int32_t first = INT32_MAX;
        // The parameter is generic because the three lists hold different record types; each needs
        // an nID and a scoreBox.
        auto count_list = [&](const auto& items) {
            for (const auto& item : items) {
                if (!item.scoreBox.valid) continue;
                ++count;
                first = std::min(first, item.nID);
            }
        };
        for (const preinfo::PaperTemplateInfo& page : pages_) {
            count_list(page.vecBoxInfo);
            count_list(page.vecQuestionCompletion);
            count_list(page.vecSubjectiveChooseField);
        }
        if (count == 0) return;
        std::string where;
        // Turns the identifier back into a place in the document. If no read question has it, the
        // text stays empty and the warning goes out without a place.
        for (const ReadQuestion& q : questions_)
            if (q.nID == first) where = " (the first: " + question_at(q, "scorebox") + ")";
        // The suggested card type is the current one with the gray flag cleared and the colour
        // flag set, all other flags kept.
        warn(card() + " reads the scans in gray, in which no score mark is found: the " + std::to_string(count) +
             " score box(es)" + where + " come back with every cell 0 (\"no score\") for every paper; card type " +
             std::to_string((cardType_ & ~CARD_GRAY) | CARD_COLOUR) + " reads them in colour");
    }

    const TemplateDocument& doc_;
    int cardType_;
    const std::vector<preinfo::PaperTemplateInfo>& pages_;
    std::vector<ReadQuestion> questions_;
    TemplateVerdict verdict_;
};

}  // namespace

TemplateVerdict check_template(const TemplateDocument& doc, int cardType,
                               const std::vector<preinfo::PaperTemplateInfo>& pages,
                               const std::map<int, preinfo::QtNumInfo>& qtNums) {
    // The checker lives for this one call, so the references it holds cannot outlast the
    // arguments.
    return Checker(doc, cardType, pages, qtNums).run();
}

}  // namespace quarnhost
