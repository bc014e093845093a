// Pieces of the search for printed marks that the top-mark search, the bottom-mark search and
// their tests share: the candidate extraction in one region, the three-in-a-row test, the strip
// geometry derived from the template marks and the bottom regions of a found row.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace quarn {

// Size limits of a mark candidate, from the expected mark size.
constexpr double kMarkMaxRatio = 1.25;
constexpr double kMarkMinRatio = 0.75;
// A mark is solid: at least this share of its box is dark after thresholding.
constexpr double kMarkMinDarkShare = 0.6;

// Bounds that a candidate's width and height must keep, and the dark count it must reach.
struct MarkLimits {
    int maxW = 0;
    int minW = 0;
    int maxH = 0;
    int minH = 0;
    int minDark = 0;
};
MarkLimits mark_limits(const cv::Size& expected);

// Mark candidates of one region (boxes in region coordinates, in component order). The region is
// thresholded inverted at grayThresh (dark marks become 255), closed with a 5 x 5 rectangle and,
// with removeFine, freed of thin strokes such as printed text (the white top-hat of the threshold).
// bin receives the final thresholded region. An empty region, or one that is not 8-bit
// single-channel, gives no candidates and an empty bin.
std::vector<cv::Rect> extract_mark_candidates(const cv::Mat& region, int grayThresh, bool removeFine,
                                              const cv::Size& expected, cv::Mat& bin);

// Three-in-a-row test on candidates sorted along their strip (ascending y when turned, else
// ascending x). extent is the scan's extent along the strip (rows when turned, else columns);
// templateSpread the template's spread of its upper marks. On success writes the first
// candidate, the single middle candidate on the line through the ends, and the last one.
bool three_in_a_row(const std::vector<cv::Rect>& sorted, bool turned, int extent,
                    float templateSpread, std::vector<cv::Rect>& row);

// Orders rectangles along a strip: ascending y when turned, else ascending x (stable).
void sort_along_strip(std::vector<cv::Rect>& rects, bool turned);

// The search geometry of a scan of `cols` x `rows` against the template marks and template size.
struct StripGeometry {
    bool valid = false;           // the template has upper and lower marks and a size
    bool turned = false;          // the scan's longer side runs across the template's
    float scale = 0.f;            // F: scan pixels per template pixel
    int depth = 0;                // E: strip depth in scan pixels
    float templateSpread = 0.f;   // spread of the upper marks over the template width
    cv::Size markSize;            // expected mark size on the scan (exchanged when turned)
    std::vector<cv::Rect> upper;  // upper template marks, ascending x
    cv::Rect strips[2];           // strip 0 (top or left), strip 1 (bottom or right)
};
StripGeometry strip_geometry(const std::vector<cv::Rect>& templateMarks, const cv::Size& templateSize,
                             int cols, int rows);

// The two regions, in the strip opposite band, where the bottom marks of a row of three (first and
// last given) lie. Not clipped to the scan.
std::vector<cv::Rect> bottom_regions(int band, const cv::Rect& first, const cv::Rect& last, int depth,
                                     int cols, int rows);

// Mean width and mean height of the marks (integer division); (0, 0) for none.
cv::Size mean_mark_size(const std::vector<cv::Rect>& marks);

// Centre of a rectangle as a float point.
inline cv::Point2f rect_center(const cv::Rect& r) {
    return cv::Point2f(static_cast<float>(r.x + r.width / 2.0), static_cast<float>(r.y + r.height / 2.0));
}

}  // namespace quarn
