#include "template/mark_reader.h"

#include <string>

#include "template/box_rule.h"

namespace quarn {
namespace {

void read_cross_marks(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    const JsonValue* crosses = json_array(page, "locCross");
    if (crosses == nullptr) return;
    for (const JsonValue& element : crosses->GetArray()) {
        if (!element.IsObject()) continue;
        preinfo::LocationCrossPoint cross;
        cross.nID = state.take_id();
        // Cross marks keep their JSON coordinates: no offsets, no doubling.
        json_number(element, "x", cross.box.centerx);
        json_number(element, "y", cross.box.centery);
        double sign = 0;
        int32_t truncated = 0;
        if (json_number(element, "sign", sign) && truncate_to_int32(sign, truncated)) cross.sign = truncated;
        out.vecLocationCrossPoint.push_back(cross);
    }
}

void read_anchor_areas(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    const JsonValue* areas = json_array(page, "LocAreas");
    if (areas == nullptr) return;
    for (const JsonValue& element : areas->GetArray()) {
        if (!element.IsObject()) continue;
        preinfo::LocationArea area;
        area.nID = state.take_id();  // also an invalid area uses up its identifier
        if (pfGetPos(element, 0, 0, state.cardType, area.box)) out.vecLocationArea.push_back(area);
    }
}

// Appends the valid anchor points and lowers the running minimum: the test is against the
// point's centre, the stored value is its edge.
void read_anchor_points(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out,
                        double& minX, double& minY) {
    const JsonValue* points = json_array(page, "location");
    if (points == nullptr) return;
    for (const JsonValue& element : points->GetArray()) {
        if (!element.IsObject()) continue;
        preinfo::LocationPoint point;
        point.nID = state.take_id();
        if (!pfGetPos(element, 0, 0, state.cardType, point.box)) continue;
        if (minX > point.box.centerx) minX = point.box.get_left();
        if (minY > point.box.centery) minY = point.box.get_top();
        out.vecLocationPoint.push_back(point);
    }
}

// A code box (bar code or QR code): the identifier is taken only when the box is valid.
void read_code_item(const JsonValue* box, preinfo::BOX_TYPE type, TemplateReadState& state,
                   preinfo::PaperTemplateInfo& out) {
    if (box == nullptr) return;
    preinfo::CodeInfo code;
    if (!pfGetPos(*box, state.dx, state.dy, state.cardType, code.box)) return;
    code.boxType = type;
    code.nID = state.take_id();
    out.vecCodeInfo.push_back(code);
}

void read_bar_code(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    const JsonValue* bar = json_object(page, "studentcode_bar");
    read_code_item(bar == nullptr ? nullptr : json_object(*bar, "object"), preinfo::STU_BARCODE, state, out);
}

void read_number_field(const JsonValue& page, const TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    const JsonValue* fill = json_object(page, "studentcode_fill");
    const JsonValue* columns = fill == nullptr ? nullptr : json_array(*fill, "object");
    if (columns == nullptr || columns->Empty()) return;
    preinfo::_FillStuNumber field;
    field.columnCount = static_cast<int32_t>(columns->Size());
    int32_t column = 0;
    // Every element is a column, also one that holds no bubbles.
    for (const JsonValue& element : columns->GetArray()) {
        const JsonValue* group = json_array(element, "group");
        if (group != nullptr) {
            field.bubbleCount = static_cast<int32_t>(group->Size());
            std::vector<preinfo::TtItem> bubbles;
            for (const JsonValue& entry : group->GetArray()) {
                preinfo::TtItem bubble;
                int32_t digit = 0;
                if (json_int(entry, "optName", digit)) bubble.optName = std::to_string(digit);
                pfGetPos(entry, state.dx, state.dy, state.cardType, bubble.box);
                bubbles.push_back(bubble);
            }
            field.columns[column] = std::move(bubbles);
        }
        ++column;
    }
    out.vec_FillStuNumber.push_back(std::move(field));
}

void read_absence_mark(const JsonValue& page, const TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    const JsonValue* absent = json_object(page, "absent");
    if (absent == nullptr) return;
    preinfo::AbsenceMark mark;  // takes no identifier
    if (!pfGetPos(*absent, state.dx, state.dy, state.cardType, mark.box)) return;
    mark.boxType = preinfo::STU_QKBJ;
    out.vecAbsenceMark.push_back(mark);
}

void read_qr_code(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    read_code_item(json_object(page, "QrCode"), preinfo::STU_QRCODE, state, out);
}

}  // namespace

void read_page_marks(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    read_cross_marks(page, state, out);
    read_anchor_areas(page, state, out);

    double minX = out.width;
    double minY = out.height;
    read_anchor_points(page, state, out, minX, minY);
    // Layout-only sheets place their boxes relative to the top-left anchor; the minimum is in
    // doubled coordinates, the offsets are added before doubling. A sheet without valid anchor
    // points gets half the doubled page size.
    if (state.doubled()) {
        state.dx = minX / 2;
        state.dy = minY / 2;
    } else {
        state.dx = 0;
        state.dy = 0;
    }

    read_bar_code(page, state, out);
    read_number_field(page, state, out);
    read_absence_mark(page, state, out);
    read_qr_code(page, state, out);
}

}  // namespace quarn
