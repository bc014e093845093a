// The rule every box of a template page must keep for a processing entry to read the page: width
// and height above 0, and all four edges inside the page. The left and top edges must not be
// negative; the right and bottom edges, truncated toward zero, must be less than the page's width
// and height. Compared in doubles so that a huge or non-finite value fails instead of overflowing
// an int. The library's input check refuses a page with such a box (code 20); the host program
// names the box with the same rule.
//
// The left and top edges are compared as they stand, not truncated: truncation toward zero would
// let a box start up to a pixel left of the page, while on the right it lets none past (for a
// whole page width, trunc(r) < W exactly when r < W). A box whose edge in the document (offsets
// added) lies on or inside the page keeps its edge at 0 or more here: the reader's centre is that
// edge plus half the width, and rounding never takes the centre less half the width below 0. An
// anchor area of the document sheet moved to a left edge of -100 once passed (its centre was
// inside) and registered 3 of 20 papers wrongly.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/template_items.h"

namespace tvk {

enum class BoxFault {
    kNone,
    kNoArea,      // width or height not above 0
    kPastLeft,    // the left edge lies left of the page (below 0)
    kPastTop,     // the top edge lies above the page (below 0)
    kPastRight,   // the right edge is not inside the page's width
    kPastBottom,  // the bottom edge is not inside the page's height
};

inline BoxFault box_fault(const preinfo::CenterBox& box, int32_t pageWidth, int32_t pageHeight) {
    if (!(box.width > 0 && box.height > 0)) return BoxFault::kNoArea;
    if (!(box.get_left() >= 0)) return BoxFault::kPastLeft;
    if (!(box.get_top() >= 0)) return BoxFault::kPastTop;
    if (!(std::trunc(box.get_left() + box.width) < pageWidth)) return BoxFault::kPastRight;
    if (!(std::trunc(box.get_top() + box.height) < pageHeight)) return BoxFault::kPastBottom;
    return BoxFault::kNone;
}

}  // namespace tvk
