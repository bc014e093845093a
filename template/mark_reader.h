// The page keys of the sheet template up to "QrCode": registration marks, codes, the
// student-number field and the absence mark.
#pragma once

#include "common/template_page.h"
#include "template/json_value.h"
#include "template/template_read_state.h"

namespace quarn {

// Reads "locCross", "LocAreas" and "location" of `page` into `out`, sets the anchor offsets of
// `state` from the anchor points, then reads "studentcode_bar", "studentcode_fill", "absent" and
// "QrCode" with those offsets. Expects `out.width` and `out.height` to be set already.
void read_page_marks(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out);

}  // namespace quarn
