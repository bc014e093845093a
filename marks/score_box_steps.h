// Steps of the score-box reader, each on the working images of one box.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace quarn {

// The working images and cells of one box image (BGR): the integer mean of its red channel, the
// inverted binary red channel (the reader writes red-ink masks into it), the cells after edge
// snapping (mode >= 2), and each cell shrunk by the inset and clamped to the box.
struct ScoreBoxWork {
    int mean = 0;
    cv::Mat binary;
    std::vector<cv::Rect> cells;
    std::vector<cv::Rect> inner;
};
ScoreBoxWork prepare_score_box(const cv::Mat& boxImg, int n, int mode);

// Cells shrunk by this on every side keep the printed lines out of the crop; smaller than
// kMinCellSide after it, a cell is not read.
constexpr int kCellInset = 2;
constexpr int kMinCellSide = 5;

// n equal cells across the box: cell i starts at trunc(i * w) with w = columns / n (float).
std::vector<cv::Rect> split_score_cells(const cv::Mat& box, int n);

// Moves the cell's edges onto the printed lines of the line image (the inverted binary red
// channel of the box): top and bottom first, then left and right with a growing search width.
void snap_cell_edges(const cv::Mat& lines, cv::Rect& cell);

// The red counts that stand out from the rest: sorted increasingly, the counts after the first
// gap larger than the average of the middle counts (all of them when no gap is that large).
std::vector<int> outstanding_counts(std::vector<int> counts, int n);

// The reader's test that a class-4 cell holds a stroke and not a blot: the largest component of
// the closed red-ink mask fills less than half of its bounding rectangle.
bool sparse_red_fill(const cv::Mat& redMask);

// v * 1.3 + (243 - mean) on every channel, rounded half to even and saturated.
cv::Mat stretch_cell_contrast(const cv::Mat& crop, int mean);

}  // namespace quarn
