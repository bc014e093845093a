// Option bubbles with their letter printed bold and dark inside (the style of many real sheets).
#pragma once

#include <opencv2/core.hpp>

#include "tools/sheetgen/sheet_design.h"
#include "tools/sheetgen/sheet_layout.h"

namespace quarn::sheetgen {

// Draws the bubble's outline and its label centred in it, at the letters' darkness and stroke.
void draw_bold_letter_bubble(cv::Mat& img, const Bubble& bubble, const BubbleLetters& letters);

}  // namespace quarn::sheetgen
