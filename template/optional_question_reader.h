// Optional questions of a sheet template: the student answers a chosen number of a group.
#pragma once

#include <cstdint>
#include <vector>

#include "common/template_page.h"
#include "template/json_value.h"
#include "template/template_read_state.h"

namespace quarn {

constexpr int32_t kOptionalQuestion = 2;
constexpr int32_t kStridedOptionalQuestion = 4;

// Reads an optional question (qType 2, or 4 for a strided one whose "id" lists rows of "total"
// numbers, one entry of the document per column) whose common part is `subField`: appends its
// answer area with group key and score box to the page, its score box to the score-box map, its
// group to the merged groups (first editor only) and its chosen-question bubbles.
// Returns 0, or -1 when the question stands for no question numbers.
int read_optional_question(const JsonValue& question, int32_t qType, const std::vector<int32_t>& ids,
                           preinfo::SubjectiveItem subField, const preinfo::SocringArea& score,
                           TemplateReadState& state, preinfo::PaperTemplateInfo& out);

}  // namespace quarn
