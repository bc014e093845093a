/*
 * Prepares one score box for reading and supplies numeric rules the reader applies to its cells.
 * prepare_score_box thresholds the red channel, splits the box into equal cells, moves their edges
 * onto printed lines when the mode asks for it, and shrinks them. Each edge is searched in a
 * narrow strip: the strip is projected, its runs are scored, and the best run sets the edge. The
 * last three functions work on the counts, mask or crop handed to them, and nothing is kept
 * between calls.
 */
#include "marks/score_box_steps.h"

#include <algorithm>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "common/opencv_util.h"

namespace quarn {

namespace {

// A printed line is at most this many projection entries thick.
constexpr int kMaxLineRun = 5;

enum class Edge { Top, Bottom, Left, Right };

// The best line run of a projection: among runs no thicker than kMaxLineRun, the one with the
// largest sum from its first index up to (not including) its last; -1 when none beats 0.
int best_line_run(const std::vector<int>& proj, const std::vector<cv::Point>& runs) {
    int best = -1;
    long bestScore = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        const cv::Point& run = runs[r];
        if (std::abs(run.y - run.x) > kMaxLineRun) continue;
        long score = 0;
        for (int i = run.x; i < run.y; ++i) score += proj[static_cast<size_t>(i)];
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(r);
        }
    }
    return best;
}

// Searches a strip of half-width h around one edge for a printed line and moves the edge onto
// it. Returns true when a line was found.
bool snap_edge(const cv::Mat& lines, cv::Rect& cell, Edge edge, int h) {
    const bool horizontal = edge == Edge::Top || edge == Edge::Bottom;
    const int e = edge == Edge::Top ? cell.y
                  : edge == Edge::Bottom ? cell.y + cell.height
                  : edge == Edge::Left ? cell.x
                                       : cell.x + cell.width;
    const int lo = e - h > 0 ? e - h : 0;
    const int hi = std::min(e + h, horizontal ? lines.rows : lines.cols);
    const cv::Rect stripRect = horizontal ? cv::Rect(cell.x, lo, cell.width, hi - lo)
                                          : cv::Rect(lo, cell.y, hi - lo, cell.height);
    // The copy keeps the closing away from lines, which the other edges and cells still have to
    // search.
    cv::Mat strip = lines(stripRect).clone();
    // Closing along the line bridges small breaks in the print.
    morph_close(strip, strip, horizontal ? cv::Size(3, 1) : cv::Size(1, cell.height / 4));
    std::vector<int> proj;
    if (horizontal) row_projection(strip, 0, 0, strip.cols, strip.rows, cell.width * 2 / 3, proj);
    else column_projection(strip, 0, 0, strip.cols, strip.rows, cell.height * 2 / 3, proj);
    std::vector<cv::Point> runs;
    projection_segments(proj, runs);
    const int best = best_line_run(proj, runs);
    if (best < 0) return false;
    const cv::Point run = runs[static_cast<size_t>(best)];
    switch (edge) {
    // Run indexes are relative to the strip, so lo is added back. The edge goes to the run's inner
    // end and the height absorbs the move, which keeps the bottom in place: y 0, height 80 and a
    // run from 3 to 6 give y 6, height 74.
    case Edge::Top: {
        const int y = lo + run.y;
        cell.height += cell.y - y;
        cell.y = y;
        break;
    }
    case Edge::Bottom: cell.height = lo + run.x - cell.y; break;
    case Edge::Left: {
        const int x = lo + run.y;
        cell.width += cell.x - x;
        cell.x = x;
        break;
    }
    case Edge::Right: cell.width = lo + run.x - cell.x; break;
    }
    return true;
}

}  // namespace

ScoreBoxWork prepare_score_box(const cv::Mat& boxImg, int n, int mode) {
    ScoreBoxWork w;
    cv::Mat red;
    cv::extractChannel(boxImg, red, 2);
    w.mean = mean_gray(red);
    // Mean 200 and grey threshold 150 give (160 + 180) / 2 = 170; red values up to 170 then become
    // 255 and brighter ones 0.
    const int thr = static_cast<int>((w.mean * 0.8 + get_gray_threshold(red) * 1.2) / 2.0);
    cv::threshold(red, w.binary, thr, 255, cv::THRESH_BINARY_INV);
    w.cells = split_score_cells(boxImg, n);
    if (mode >= 2) {
        const cv::Mat lines = w.binary.clone();
        for (cv::Rect& c : w.cells) snap_cell_edges(lines, c);
    }
    for (const cv::Rect& c : w.cells) {
        cv::Rect r(c.x + kCellInset, c.y + kCellInset, c.width - 2 * kCellInset, c.height - 2 * kCellInset);
        // One entry per cell is kept, even for a tiny cell, because the reader uses the cell
        // number as index.
        w.inner.push_back(clamp_rect_to_mat(boxImg, r));
    }
    return w;
}

std::vector<cv::Rect> split_score_cells(const cv::Mat& box, int n) {
    std::vector<cv::Rect> cells;
    if (n <= 0) return cells;
    const float w = static_cast<float>(box.cols) / static_cast<float>(n);
    // With 100 columns and n = 3, w is 33.33: the cells start at 0, 33 and 66, each 33 wide, and
    // column 99 belongs to none.
    for (int i = 0; i < n; ++i)
        cells.emplace_back(static_cast<int>(static_cast<float>(i) * w), 0, static_cast<int>(w), box.rows);
    return cells;
}

void snap_cell_edges(const cv::Mat& lines, cv::Rect& cell) {
    const int hy = std::max(cell.height / 8, 3);
    const int a0 = std::max(cell.width / 10, 3);
    const int a1 = std::max(cell.width / 6, 3);
    snap_edge(lines, cell, Edge::Top, hy);
    snap_edge(lines, cell, Edge::Bottom, hy);
    // Width 60 tries half-widths 6 and then 9; stopping at the first hit prefers a line close to
    // the edge.
    for (int a = a0; a < a1; a += 3)
        if (snap_edge(lines, cell, Edge::Left, a)) break;
    for (int a = a0; a < a1; a += 3)
        if (snap_edge(lines, cell, Edge::Right, a)) break;
}

std::vector<int> outstanding_counts(std::vector<int> counts, int n) {
    std::sort(counts.begin(), counts.end());
    const size_t m = counts.size();
    long sum = 0;
    // The two smallest and two largest counts stay out of the sum. The divisor comes from n, not
    // from the number of counts, so cells without red lower the average: n = 10 with 40, 42, 45,
    // 50, 300, 320 gives 95 / 6 = 15, the first larger gap is 250, and 300 and 320 remain.
    for (size_t k = 2; k + 2 < m; ++k) sum += counts[k];
    const int d = n - 4 > 0 ? n - 4 : n;
    const long avg = d != 0 ? sum / d : 0;
    size_t first = 0;
    for (size_t k = 0; k + 1 < m; ++k)
        if (std::labs(static_cast<long>(counts[k + 1]) - counts[k]) > avg) {
            first = k + 1;
            break;
        }
    return std::vector<int>(counts.begin() + static_cast<long>(first), counts.end());
}

bool sparse_red_fill(const cv::Mat& redMask) {
    constexpr float kMaxFill = 0.5f;
    cv::Mat closed;
    morph_close(redMask, closed, cv::Size(3, 3));
    const std::vector<cv::Rect> parts = connected_rects(closed);
    if (parts.empty()) return false;
    const cv::Rect* largest = &parts.front();
    for (const cv::Rect& r : parts)
        if (r.area() > largest->area()) largest = &r;
    // White pixels of other components inside the rectangle count too. 80 of them in 20 x 10 give
    // 0.4, which is sparse; exactly half is not.
    const int white = count_white(closed(*largest));
    return static_cast<float>(white) / static_cast<float>(largest->area()) < kMaxFill;
}

cv::Mat stretch_cell_contrast(const cv::Mat& crop, int mean) {
    constexpr double kGain = 1.3;
    constexpr int kTarget = 243;
    cv::Mat out;
    // With mean 200 the shift is 43: 100 becomes 173, while 200 reaches 303 and is cut to 255, so
    // pale paper turns white.
    crop.convertTo(out, -1, kGain, kTarget - mean);
    return out;
}

}  // namespace quarn
