// The rule every box of a template page must keep for a processing entry to read the page: the
// centre, not the left or top edge, must not be negative; width and height must be above 0; the
// right and bottom edges, truncated toward zero, must lie inside the page. Compared in doubles so
// that a huge or non-finite value fails instead of overflowing an int. The library's input check
// refuses a page with such a box (code 20); the host program names the box with the same rule.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/template_items.h"

namespace tvk {

enum class BoxFault {
    kNone,
    kCentreOutside,  // the centre lies left of or above the page
    kNoArea,         // width or height not above 0
    kPastRight,      // the right edge is not inside the page's width
    kPastBottom,     // the bottom edge is not inside the page's height
};

inline BoxFault box_fault(const preinfo::CenterBox& box, int32_t pageWidth, int32_t pageHeight) {
    if (!(box.centerx >= 0 && box.centery >= 0)) return BoxFault::kCentreOutside;
    if (!(box.width > 0 && box.height > 0)) return BoxFault::kNoArea;
    if (!(std::trunc(box.get_left() + box.width) < pageWidth)) return BoxFault::kPastRight;
    if (!(std::trunc(box.get_top() + box.height) < pageHeight)) return BoxFault::kPastBottom;
    return BoxFault::kNone;
}

}  // namespace tvk
