// One page of a sheet template.
#pragma once

#include "common/template_page.h"
#include "template/json_value.h"
#include "template/template_read_state.h"

namespace quarn {

// Reads one element of "pages" into `out`: number, image name and size, marks and questions.
// Returns 0; kTemplateStopReading; or -102, -103 and the question codes (template_codes.h).
int read_page(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out);

}  // namespace quarn
