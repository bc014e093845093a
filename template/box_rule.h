// The box rule shared by every key of the sheet template that describes a rectangle.
#pragma once

#include "common/card_types.h"
#include "common/template_items.h"
#include "template/json_value.h"

namespace quarn {

// Reads "x", "y", "width" and "height" (left and top edge, size) of `obj` into a centre box,
// adding the anchor offsets (truncated toward zero) to the edges; with card flag 1 all four
// values are then doubled. Returns false, leaving `box` unchanged, when one of the four is
// missing or not a number.
bool pfGetPos(const JsonValue& obj, double dx, double dy, CARD_TYPE cardType, preinfo::CenterBox& box);

// Reads an array of option bubbles ("opt" of a choice question, "selectqts" of an optional
// question) into `question`: one bubble per element in order (an element without a valid box
// keeps the default box), nOptions, the size of the last valid bubble and the box around all
// valid bubbles.
void read_option_bubbles(const JsonValue& options, double dx, double dy, CARD_TYPE cardType,
                         preinfo::_QuestionChoice& question);

}  // namespace quarn
