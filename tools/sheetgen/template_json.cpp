/*
 * Turns a sheet design into the text of its template document. template_json opens the document
 * and calls write_page for every page, and the helpers stream into one shared JsonWriter, so the
 * order of calls is the order of keys. Boxes go through a BoxWriter made anew for each page, which
 * holds the scale and the current shift. The shift starts at zero and is set in the middle of
 * write_page, so moving a box before or after that point changes its coordinates on half-scale
 * sheets.
 */
#include "tools/sheetgen/template_json.h"

#include <cmath>

#include "tools/sheetgen/json_writer.h"
#include "tools/sheetgen/template_model.h"

namespace quarn::sheetgen {

namespace {

// Writes boxes in document coordinates: unchanged for ordinary sheets; halved, and after the
// anchors shifted by the anchor offset, for half-scale sheets.
class BoxWriter {
public:
    BoxWriter(JsonWriter& w, bool half) : w_(w), half_(half) {}

    // The offset is in document units, that is, already halved; members subtracts it after
    // scaling. Widths and heights are never shifted.
    void set_offset(double dx, double dy) {
        dx_ = dx;
        dy_ = dy;
    }

    void number(double v) {
        // Whole values are written as integers, 12.0 as 12, while 12.5 stays a decimal. The 1e9
        // limit keeps the cast within the range of a 32-bit int.
        if (v == std::floor(v) && std::fabs(v) < 1e9) {
            w_.Int(static_cast<int>(v));
        } else {
            w_.Double(v);
        }
    }

    // Does not round: 25 becomes 12.5 on a half-scale sheet.
    double scaled(double v) const { return half_ ? v / 2 : v; }

    // Writes into an object the caller has already opened, so bubbles and score boxes can put
    // their own keys beside the box. At half scale with dx 50, an x of 300 becomes 150 - 50 = 100.
    void members(const Box& b) {
        w_.Key("x");
        number(scaled(b.x) - dx_);
        w_.Key("y");
        number(scaled(b.y) - dy_);
        w_.Key("width");
        number(scaled(b.w));
        w_.Key("height");
        number(scaled(b.h));
    }

    void object(const Box& b) {
        w_.StartObject();
        members(b);
        w_.EndObject();
    }

private:
    JsonWriter& w_;
    bool half_;
    double dx_ = 0;
    double dy_ = 0;
};

// The reader's anchor offset for half-scale sheets: the running minimum over the anchor boxes
// (compared by centre, stored as the edge), halved and truncated.
void anchor_offset(const PageDesign& page, double& dx, double& dy) {
    // Starts from the page size, so any anchor centred inside the page replaces it. Without
    // anchors the offset is half the page size.
    double minX = page.width;
    double minY = page.height;
    for (const Box& a : page.anchors) {
        // The result depends on the order of the anchors. After one with x 100, another with x 90
        // and width 40 has its centre at 110, which is not below 100, so 100 stays although 90 is
        // smaller.
        if (minX > a.cx()) minX = a.x;
        if (minY > a.cy()) minY = a.y;
    }
    // Truncation drops the half: a minimum of 101 gives 50, not 50.5.
    dx = std::trunc(minX / 2);
    dy = std::trunc(minY / 2);
}

// numericLabel is set for the student-number columns, whose labels are written as JSON integers.
// std::stoi throws on a label that does not begin with a number.
void write_bubbles(JsonWriter& w, BoxWriter& bw, const char* key, const std::vector<Bubble>& bubbles, bool numericLabel) {
    put_array(w, key, bubbles, [&](const Bubble& b) {
        w.StartObject();
        w.Key("optName");
        if (numericLabel) {
            w.Int(std::stoi(b.label));
        } else {
            w.String(b.label.c_str());
        }
        bw.members(b.box);
        w.EndObject();
    });
}

void write_score_box(JsonWriter& w, BoxWriter& bw, const ScoreBoxDesign& s) {
    // Without a score box the key is left out altogether.
    if (!s.present) return;
    w.Key("scorebox");
    w.StartObject();
    put_int(w, "type", s.scoreType);
    w.Key("maxscore");
    // A score and not a length, so it goes to number directly and is not halved.
    bw.number(s.maxscore);
    // Type 3 carries a list of scores under "Score" instead of a limit; scoring_area in the
    // template model sets the limit to -1 for the same case.
    if (s.scoreType != 3) {
        put_int(w, "limit", s.limit);
    }
    put_int(w, "point", s.halfPoint ? 1 : 2);
    if (s.scoreType == 3) {
        put_array(w, "Score", s.listed, [&w](const std::string& t) { w.String(t.c_str()); });
    }
    bw.members(s.box);
    w.EndObject();
}

// Choices come before subjective areas, the same order in which build_template_model hands out
// identifiers. Changing one without the other would break the match.
void write_questions(JsonWriter& w, BoxWriter& bw, const PageDesign& page) {
    w.Key("questions");
    w.StartArray();
    for (const ChoiceDesign& q : page.choices) {
        w.StartObject();
        put_int(w, "type", q.multi ? kChoiceMulti : kChoiceSingle);
        put_string(w, "id", std::to_string(q.number));
        write_bubbles(w, bw, "opt", q.options, false);
        w.EndObject();
    }
    for (const SubjectiveDesign& sub : page.subjective) {
        w.StartObject();
        // A strided area is written with its own type and documentIds, while the test for
        // kOptional below still looks at sub.type.
        put_int(w, "type", sub.strided ? kStridedOptional : sub.type);
        put_int(w, "marktype", sub.marktype);
        put_string(w, "id", join_numbers(sub.strided ? sub.documentIds : sub.numbers, ","));
        // The key is written with 0 for every part; the part number is not in the document. The
        // template model counts it from the order of the areas.
        if (sub.multiPart) {
            put_int(w, "smallQtNo", 0);
        }
        if (sub.type == kOptional) {
            put_int(w, "select", sub.select);
            // A total of 0 falls back to the number of questions, so three numbers give 3.
            // add_subjective applies the same rule.
            put_int(w, "total", sub.total > 0 ? sub.total : static_cast<int>(sub.numbers.size()));
            if (!sub.editor.empty()) {
                put_string(w, "editorId", sub.editor);
            }
            write_bubbles(w, bw, "selectqts", sub.chooseBubbles, false);
        }
        w.Key("cut");
        bw.object(sub.area);
        write_score_box(w, bw, sub.score);
        w.EndObject();
    }
    w.EndArray();
}

void write_page(JsonWriter& w, const SheetDesign& design, const PageDesign& page, const std::string& name) {
    const bool half = design.half_scale();
    BoxWriter bw(w, half);
    w.StartObject();
    put_int(w, "pageNo", page.index + 1);
    put_string(w, "pageName", name);
    w.Key("imge");
    w.StartObject();
    put_int(w, "width", half ? page.width / 2 : page.width);
    put_int(w, "height", half ? page.height / 2 : page.height);
    w.EndObject();
    put_array(w, "locCross", page.crosses, [&](const CrossMark& c) {
        // Cross marks are read as they stand, never halved.
        w.StartObject();
        w.Key("x");
        bw.number(c.cx);
        w.Key("y");
        bw.number(c.cy);
        put_int(w, "sign", c.sign);
        w.EndObject();
    });
    put_array(w, "LocAreas", page.anchorAreas, [&bw](const AnchorArea& a) { bw.object(a.box); });
    // Written while the shift is still zero: anchors are halved but stay relative to the page.
    put_array(w, "location", page.anchors, [&bw](const Box& a) { bw.object(a); });
    // From here on the boxes of a half-scale page are relative to the anchor offset, so this must
    // stay after "location" and before the first field box.
    if (half) {
        double dx = 0, dy = 0;
        anchor_offset(page, dx, dy);
        bw.set_offset(dx, dy);
    }
    if (page.hasBarcode) {
        w.Key("studentcode_bar");
        w.StartObject();
        w.Key("object");
        bw.object(page.barcode);
        w.EndObject();
    }
    if (!page.studentColumns.empty()) {
        w.Key("studentcode_fill");
        w.StartObject();
        put_array(w, "object", page.studentColumns, [&](const std::vector<Bubble>& column) {
            w.StartObject();
            write_bubbles(w, bw, "group", column, true);
            w.EndObject();
        });
        w.EndObject();
    }
    if (page.hasAbsence) {
        w.Key("absent");
        bw.object(page.absence);
    }
    if (page.hasQrcode) {
        w.Key("QrCode");
        bw.object(page.qrcode);
    }
    write_questions(w, bw, page);
    w.EndObject();
}

}  // namespace

std::string template_json(const SheetDesign& design, const std::vector<std::string>& pageNames) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.SetIndent(' ', 1);
    w.StartObject();
    put_int(w, "isAllSubjectCard", 0);
    // The name is looked up by page.index and not by the page's place in the list.
    put_array(w, "pages", design.pages,
              [&](const PageDesign& page) { write_page(w, design, page, page_name(pageNames, page.index)); });
    w.EndObject();
    return finished_document(buffer);
}

}  // namespace quarn::sheetgen
