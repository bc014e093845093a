/*
 * Turns the text of a question's "id" into numbers and derives names and column selections from
 * such lists. The functions share no state and write only to the lists passed in.
 */
#include "template/question_ids.h"

#include "common/string_util.h"
#include "template/numeric_text.h"
#include "template/template_codes.h"

namespace quarn {

int read_question_ids(const JsonValue& question, std::vector<int32_t>& ids) {
    std::string text;
    if (!json_string(question, "id", text)) return kTemplateOk;
    for (const std::string& piece : tvk::split(text, ',')) {
        int32_t id = 0;
        // Numbers converted before the bad piece stay in `ids`.
        if (!digits_to_int32(piece, id)) return kTemplateBadIds;
        ids.push_back(id);
    }
    return kTemplateOk;
}

std::string getName(const std::vector<int32_t>& ids) {
    std::string name;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) name += "_";
        name += std::to_string(ids[i]);
    }
    return name;
}

std::string join_ids(const std::vector<int32_t>& ids) {
    std::string text;
    // Boundaries between numbers vanish: 1, 23 and 12, 3 both give "123".
    for (int32_t id : ids) text += std::to_string(id);
    return text;
}

void split_ids_by_stride(const std::vector<int32_t>& all, int32_t total, int32_t k, std::vector<int32_t>& realID,
                         std::vector<int32_t>& firstRealID) {
    realID.clear();
    firstRealID.clear();
    if (total <= 0 || k < 0) return;
    const size_t stride = static_cast<size_t>(total);
    // With 1 to 6 in rows of 3 and k = 1, `realID` becomes 2, 5 and `firstRealID` becomes 1, 4.
    for (size_t i = static_cast<size_t>(k); i < all.size(); i += stride) realID.push_back(all[i]);
    for (size_t i = 0; i < all.size(); i += stride) firstRealID.push_back(all[i]);
}

}  // namespace quarn
