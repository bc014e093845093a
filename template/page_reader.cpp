#include "template/page_reader.h"

#include <cstdint>

#include "template/mark_reader.h"
#include "template/question_reader.h"
#include "template/template_codes.h"

namespace quarn {
namespace {

// A page dimension: truncated toward zero, doubled for layout-only sheets. A value that is not a
// number or does not fit an int32 leaves the field as it is.
void read_dimension(const JsonValue& image, const char* name, bool doubled, int32_t& field) {
    double value = 0;
    int32_t truncated = 0;
    if (!json_number(image, name, value) || !truncate_to_int32(value, truncated)) return;
    const int64_t size = doubled ? int64_t{truncated} * 2 : int64_t{truncated};
    if (size < INT32_MIN || size > INT32_MAX) return;
    field = static_cast<int32_t>(size);
}

}  // namespace

int read_page(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    int32_t pageNo = 0;
    if (!json_int(page, "pageNo", pageNo) || pageNo == INT32_MIN) return kTemplatePageNoNumber;
    out.index = pageNo - 1;
    json_string(page, "pageName", out.pageName);

    const JsonValue* image = json_object(page, "imge");
    if (image == nullptr) return kTemplatePageNoImage;
    read_dimension(*image, "width", state.doubled(), out.width);
    read_dimension(*image, "height", state.doubled(), out.height);

    read_page_marks(page, state, out);
    return read_questions(page, state, out);
}

}  // namespace quarn
