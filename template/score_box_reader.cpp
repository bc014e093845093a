/*
 * Turns a score box into a flat list of cell values plus the position of the box. The kind decides
 * where the cells come from: the document's own list, or a row generated from "limit". Fields are
 * filled as they are read, so `score` may be partly written after an error code.
 */
#include "template/score_box_reader.h"

#include <cmath>
#include <string>

#include "template/box_rule.h"
#include "template/numeric_text.h"
#include "template/template_codes.h"

namespace quarn {
namespace {

constexpr int32_t kWholeScores = 1;
constexpr int32_t kTensAndUnits = 2;
constexpr int32_t kListedScores = 3;
// Marks a cell that carries no score; it keeps its place in the list and counts towards
// `cellCount`.
constexpr double kNotAScore = -1;
constexpr double kHalfPoint = 0.5;

bool read_kind(const JsonValue& scorebox, int32_t& kind) {
    const JsonValue* type = json_member(scorebox, "type");
    if (type == nullptr) return false;
    if (type->IsInt()) {
        kind = type->GetInt();
        return true;
    }
    return type->IsString() && text_to_int(json_text(*type), kind);
}

// Full marks: a number text, a floating number or an integer; -1 when absent. The text
// conversion reads "nan" and "inf" as numbers, which no score can be: they are refused like a
// number out of range.
bool read_max_score(const JsonValue& scorebox, double& maxscore) {
    maxscore = -1.0;
    const JsonValue* value = json_member(scorebox, "maxscore");
    if (value == nullptr) return true;
    if (value->IsString()) return text_to_double(json_text(*value), maxscore) && std::isfinite(maxscore);
    // A value of another JSON type, such as a boolean, leaves -1 and is accepted.
    if (value->IsNumber()) maxscore = value->GetDouble();
    return true;
}

bool read_half_point(const JsonValue& scorebox) {
    const JsonValue* point = json_member(scorebox, "point");
    if (point == nullptr) return false;
    // Only the integer 1 or the exact text "1" turns the half point on; 1.0 does not.
    if (point->IsInt()) return point->GetInt() == 1;
    return point->IsString() && json_text(*point) == "1";
}

bool read_listed_scores(const JsonValue& scorebox, std::vector<double>& cells) {
    const JsonValue* listed = json_array(scorebox, "Score");
    if (listed == nullptr) return true;
    for (const JsonValue& entry : listed->GetArray()) {
        // Entries that are not text add no cell: a bare 3 is dropped, while "3" becomes one.
        if (!entry.IsString()) continue;
        const std::string text = json_text(entry);
        int32_t value = 0;
        if (text.empty()) {
            cells.push_back(kNotAScore);
        } else if (text_to_int(text, value)) {
            cells.push_back(value);
        } else {
            return false;
        }
    }
    return true;
}

void whole_score_cells(int32_t limit, std::vector<double>& cells) {
    for (int32_t v = 0; v <= limit; ++v) cells.push_back(v);
}

// A separator, the tens 1 .. limit / 10, a separator and the units 0 .. 9.
void tens_and_units_cells(int32_t limit, std::vector<double>& cells) {
    cells.push_back(kNotAScore);
    // A limit of 25 gives -1, 1, 2, -1, 0 .. 9, which is 14 cells; a limit below 10 gives no tens.
    for (int32_t v = 1; v <= limit / 10; ++v) cells.push_back(v);
    cells.push_back(kNotAScore);
    for (int32_t v = 0; v <= 9; ++v) cells.push_back(v);
}

}  // namespace

int read_score_box(const JsonValue& scorebox, const TemplateReadState& state, preinfo::SocringArea& score) {
    int32_t kind = 0;
    if (!read_kind(scorebox, kind)) return kTemplateBadScoreBox;
    // A kind other than 1 or 3 is treated as tens and units.
    score.scoreType = kind == kListedScores ? kListedScores : kind == kWholeScores ? kWholeScores : kTensAndUnits;
    if (!read_max_score(scorebox, score.maxscore)) return kTemplateBadScoreBox;
    json_int(scorebox, "limit", score.limit);
    score.halfPoint = read_half_point(scorebox);

    score.vecScore.clear();
    if (score.scoreType == kListedScores) {
        if (!read_listed_scores(scorebox, score.vecScore)) return kTemplateBadScoreBox;
    } else {
        // Checked before any cell is built; listed scores skip it, as their count comes from the
        // document.
        if (score.limit > kMaxScoreLimit) return kTemplateBadScoreBox;
        if (score.scoreType == kWholeScores)
            whole_score_cells(score.limit, score.vecScore);
        else
            tens_and_units_cells(score.limit, score.vecScore);
    }
    // Goes last: whole scores with limit 3 give 0, 1, 2, 3, 0.5 and a count of 5.
    if (score.halfPoint) score.vecScore.push_back(kHalfPoint);
    score.cellCount = static_cast<int32_t>(score.vecScore.size());

    // The result of reading the position goes into `valid` and does not change the return code.
    score.valid = pfGetPos(scorebox, state.dx, state.dy, state.cardType, score.box);
    return kTemplateOk;
}

}  // namespace quarn
