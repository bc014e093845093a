// Template page images: the printed sheet, before anything is filled in.
#pragma once

#include <opencv2/core.hpp>

#include "tools/sheetgen/sheet_design.h"

namespace quarn::sheetgen {

// Renders template page `page` of the design: 8-bit BGR for colour sheets, 8-bit gray otherwise.
// Deterministic: the same design gives the same pixels.
cv::Mat render_template_page(const SheetDesign& design, int page);

// Drawing helpers shared with the paper filling.
cv::Scalar ink_colour(const cv::Mat& image, int b, int g, int r);
cv::Rect to_rect(const Box& box);
void put_text_centred(cv::Mat& image, const Box& box, const std::string& text, double scale, const cv::Scalar& colour,
                      int thickness = 1);

}  // namespace quarn::sheetgen
