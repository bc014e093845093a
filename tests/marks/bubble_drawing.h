// Small drawn pages for the mark-reader tests: white paper, printed bubble outlines, pencil fills.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace quarn::test {

constexpr int kOutlineGray = 110;

inline cv::Mat white_page(int width, int height, int paper = 250) {
    return cv::Mat(height, width, CV_8UC1, cv::Scalar(paper));
}

// The printed outline of a bubble: a thin ellipse inside the box.
inline void draw_outline(cv::Mat& page, const cv::Rect& box) {
    const cv::Point centre(box.x + box.width / 2, box.y + box.height / 2);
    cv::ellipse(page, centre, cv::Size(box.width / 2 - 1, box.height / 2 - 1), 0, 0, 360, cv::Scalar(kOutlineGray), 1,
                cv::LINE_8);
}

// A pencil fill of the given grey over `coverage` (0..1) of the bubble's ellipse.
inline void draw_fill(cv::Mat& page, const cv::Rect& box, int gray, double coverage = 1.0) {
    const cv::Point centre(box.x + box.width / 2, box.y + box.height / 2);
    const double s = std::sqrt(coverage);
    cv::ellipse(page, centre, cv::Size(int(box.width / 2 * s), int(box.height / 2 * s)), 0, 0, 360, cv::Scalar(gray),
                cv::FILLED, cv::LINE_8);
}

}  // namespace quarn::test
