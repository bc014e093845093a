// The "questions" of a sheet-template page.
#pragma once

#include "common/template_page.h"
#include "template/json_value.h"
#include "template/template_read_state.h"

namespace quarn {

// Reads the "questions" array of `page` into `out` and the host's containers of `state`.
// Returns 0; kTemplateStopReading for a subjective or fill-in question without question
// numbers (the reading ends there with success); or -1, -104 to -108 (template_codes.h).
int read_questions(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out);

}  // namespace quarn
