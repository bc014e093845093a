#include "tools/sheetgen/bubble_letters.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "tools/sheetgen/page_render.h"

namespace quarn::sheetgen {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
// The letter's height as a share of the bubble's: large enough to be read at a glance, as such
// sheets print it, and clear of the outline.
constexpr double kLetterHeight = 0.62;
constexpr int kOutlineGray = 70;

}  // namespace

void draw_bold_letter_bubble(cv::Mat& img, const Bubble& bubble, const BubbleLetters& letters) {
    const Box& b = bubble.box;
    const int gray = std::clamp(letters.gray, 0, 255);
    const int stroke = std::max(1, letters.stroke);
    const cv::Point centre(static_cast<int>(b.cx()), static_cast<int>(b.cy()));
    const cv::Size axes(static_cast<int>(b.w / 2), static_cast<int>(b.h / 2));
    cv::ellipse(img, centre, axes, 0, 0, 360, ink_colour(img, kOutlineGray, kOutlineGray, kOutlineGray), 1, cv::LINE_AA);
    if (bubble.label.empty()) return;
    int baseline = 0;
    const cv::Size unit = cv::getTextSize(bubble.label, kFont, 1.0, stroke, &baseline);
    const double scale = kLetterHeight * b.h / std::max(1, unit.height);
    const cv::Size size = cv::getTextSize(bubble.label, kFont, scale, stroke, &baseline);
    const cv::Point origin(static_cast<int>(b.cx() - size.width / 2.0), static_cast<int>(b.cy() + size.height / 2.0));
    cv::putText(img, bubble.label, origin, kFont, scale, ink_colour(img, gray, gray, gray), stroke, cv::LINE_AA);
}

}  // namespace quarn::sheetgen
