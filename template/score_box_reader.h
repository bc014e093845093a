// The "scorebox" of a sheet-template question.
#pragma once

#include "common/template_page.h"
#include "template/json_value.h"
#include "template/template_read_state.h"

namespace quarn {

// Reads a "scorebox" object into `score`: kind, full marks, limit, half point, the cell values
// and the box (with the anchor offsets of `state`).
// Returns 0, or -108 when "type" is neither an integer nor a number text, when "maxscore" or an
// entry of "Score" is a text that does not convert, or when "limit" asks for more cells than
// kMaxScoreLimit allows.
int read_score_box(const JsonValue& scorebox, const TemplateReadState& state, preinfo::SocringArea& score);

// Highest "limit" a score box of whole scores or of tens and units may have. A box of more cells
// than this could not be read (its cells would be narrower than a pixel), and without a bound a
// broken document could ask for billions of cells.
constexpr int32_t kMaxScoreLimit = 1000;

}  // namespace quarn
