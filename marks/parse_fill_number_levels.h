// The grey level and the cell rounding that both files of the bubble-field reader use.
#pragma once

namespace quarn::fill_number {

// Pencil marks are darker than this; printed bubble outlines and paper mostly are not.
constexpr int kDarkGray = 200;
// Half a pixel and a little more, so that pitches that land just below a whole pixel round up.
constexpr double kCellRounding = 0.55;

}  // namespace quarn::fill_number
