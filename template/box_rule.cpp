/*
 * Turns rectangles given by edge and size into centre boxes. pfGetPos shifts, centres and, under
 * CARD_PRINTED_MARKS, doubles one rectangle. read_option_bubbles calls it for each option and
 * gathers the outer edges of the results, so the question's box is already shifted and doubled and
 * must not be scaled again.
 */
#include "template/box_rule.h"

#include <algorithm>
#include <cmath>

namespace quarn {
namespace {

// Starting values of the extremes over a question's option bubbles; a question without a valid
// bubble keeps them, which gives a box of size -100000 around (50000, 50000).
constexpr double kStartMinEdge = 100000;
constexpr double kStartMaxEdge = 0;

}  // namespace

bool pfGetPos(const JsonValue& obj, double dx, double dy, CARD_TYPE cardType, preinfo::CenterBox& box) {
    double x = 0, y = 0, width = 0, height = 0;
    if (!json_number(obj, "x", x) || !json_number(obj, "y", y) || !json_number(obj, "width", width) ||
        !json_number(obj, "height", height))
        return false;
    preinfo::CenterBox read;
    read.centerx = x + std::trunc(dx) + width / 2;
    read.centery = y + std::trunc(dy) + height / 2;
    read.width = width;
    read.height = height;
    // Doubling comes after the shift, so offsets count in undoubled units: x 10, width 4 and dx
    // 3.7 give the centre 10 + 3 + 2 = 15, stored as 30 with width 8.
    if (card_has(cardType, CARD_PRINTED_MARKS)) {
        read.centerx *= 2;
        read.centery *= 2;
        read.width *= 2;
        read.height *= 2;
    }
    box = read;
    return true;
}

void read_option_bubbles(const JsonValue& options, double dx, double dy, CARD_TYPE cardType,
                         preinfo::_QuestionChoice& question) {
    question.nOptions = static_cast<int32_t>(options.Size());
    double minLeft = kStartMinEdge, minTop = kStartMinEdge;
    double maxRight = kStartMaxEdge, maxBottom = kStartMaxEdge;
    for (const JsonValue& element : options.GetArray()) {
        preinfo::TtItem bubble;
        json_string(element, "optName", bubble.optName);
        if (pfGetPos(element, dx, dy, cardType, bubble.box)) {
            const double left = bubble.box.get_left();
            const double top = bubble.box.get_top();
            minLeft = std::min(minLeft, left);
            minTop = std::min(minTop, top);
            maxRight = std::max(maxRight, left + bubble.box.width);
            maxBottom = std::max(maxBottom, top + bubble.box.height);
            question.optionWidth = bubble.box.width;
            question.optionHeight = bubble.box.height;
        }
        // An option without a valid box is appended too, which keeps vecOptions in step with
        // nOptions and with the positions in the array.
        question.vecOptions.push_back(bubble);
    }
    question.box.centerx = (minLeft + maxRight) / 2;
    question.box.centery = (minTop + maxBottom) / 2;
    question.box.width = maxRight - minLeft;
    question.box.height = maxBottom - minTop;
}

}  // namespace quarn
