// Template boxes as integer rectangles on a warped page.
#pragma once

#include <opencv2/core.hpp>

#include "common/template_items.h"

namespace quarn {

// Left, top, width and height of the box, each truncated toward zero.
inline cv::Rect to_rect(const preinfo::CenterBox& box) {
    return cv::Rect(static_cast<int>(box.get_left()), static_cast<int>(box.get_top()), static_cast<int>(box.width),
                    static_cast<int>(box.height));
}

// The part of rect that lies on the image; empty when none does.
inline cv::Rect clip_rect(const cv::Rect& rect, const cv::Mat& img) {
    return rect & cv::Rect(0, 0, img.cols, img.rows);
}

}  // namespace quarn
