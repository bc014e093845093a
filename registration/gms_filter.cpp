#include "registration/gms_filter.h"

#include <array>
#include <cmath>

namespace quarn {
namespace {

// Cells per side of the first image's grid; 20 x 20 is the published choice, fine enough to
// separate motions and coarse enough that a cell holds several matches at a few thousand
// features per image.
constexpr int kGridCells = 20;

// Second-grid refinements tried with scale handling: a page shown at half or double size keeps
// its cell motions on a grid half or twice as fine.
constexpr double kScaleRatios[] = {1.0, 0.5, 0.70710678118654752, 1.4142135623730951, 2.0};

// The 3 x 3 neighbourhood in reading order (0 top-left, 4 the cell itself, 8 bottom-right) and
// its outer ring in circular order; turning the ring by one step is a 45-degree turn.
constexpr int kRing[8] = {0, 1, 2, 5, 8, 7, 6, 3};
constexpr int kCentre = 4;

using Neighbourhood = std::array<int, 9>;

// A grid over an image with normalised coordinates in [0, 1).
struct Grid {
    int cols = 0;
    int rows = 0;
    std::vector<Neighbourhood> neighbours;  // cell indices, -1 outside the grid

    Grid(int c, int r) : cols(c), rows(r), neighbours(static_cast<size_t>(c) * r) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                Neighbourhood& nb = neighbours[static_cast<size_t>(y) * cols + x];
                for (int j = 0; j < 9; ++j) {
                    const int nx = x + j % 3 - 1;
                    const int ny = y + j / 3 - 1;
                    nb[j] = (nx < 0 || ny < 0 || nx >= cols || ny >= rows) ? -1 : ny * cols + nx;
                }
            }
        }
    }
    int cells() const { return cols * rows; }

    // Cell of a point, the grid shifted by half a cell in x (shift bit 1) and y (bit 2). The
    // half cells a shift leaves at the borders belong to no cell.
    int cell_of(const cv::Point2f& p, int shift) const {
        const bool sx = (shift & 1) != 0;
        const bool sy = (shift & 2) != 0;
        const int x = static_cast<int>(std::floor(p.x * cols + (sx ? 0.5 : 0.0)));
        const int y = static_cast<int>(std::floor(p.y * rows + (sy ? 0.5 : 0.0)));
        if (x < (sx ? 1 : 0) || y < (sy ? 1 : 0) || x >= cols || y >= rows) return -1;
        return y * cols + x;
    }
};

// Neighbour k of the first image corresponds to neighbour pattern[k] of the second.
Neighbourhood rotation_pattern(int steps) {
    Neighbourhood pattern{};
    pattern[kCentre] = kCentre;
    for (int p = 0; p < 8; ++p) pattern[kRing[p]] = kRing[(p - steps + 8) % 8];
    return pattern;
}

// One pass of the statistics over one first-grid shift and one second grid: which matches it
// keeps under each rotation pattern is OR-ed into masks.
class MotionStatistics {
public:
    MotionStatistics(const Grid& left, const Grid& right, double factor)
        : left_(left), right_(right), factor_(factor),
          counts_(static_cast<size_t>(left.cells()) * right.cells(), 0) {}

    void run(const std::vector<int>& leftCell, const std::vector<int>& rightCell,
             const std::vector<Neighbourhood>& patterns, std::vector<std::vector<char>>& masks) {
        count_pairs(leftCell, rightCell);
        std::vector<int> cellPair(left_.cells());
        for (size_t k = 0; k < patterns.size(); ++k) {
            for (int i = 0; i < left_.cells(); ++i) {
                const int r = bestRight_[i];
                cellPair[i] = (r >= 0 && verified(i, r, patterns[k])) ? r : -1;
            }
            for (size_t m = 0; m < leftCell.size(); ++m) {
                const int l = leftCell[m];
                if (l >= 0 && rightCell[m] >= 0 && cellPair[l] == rightCell[m]) masks[k][m] = 1;
            }
        }
        for (size_t m = 0; m < leftCell.size(); ++m) {
            if (leftCell[m] >= 0 && rightCell[m] >= 0) at(leftCell[m], rightCell[m]) = 0;
        }
    }

private:
    int& at(int l, int r) { return counts_[static_cast<size_t>(l) * right_.cells() + r]; }

    // Counts the matches of every cell pair and finds for every first-grid cell the second-grid
    // cell that receives most of its matches (the lowest index among equals).
    void count_pairs(const std::vector<int>& leftCell, const std::vector<int>& rightCell) {
        pointsLeft_.assign(left_.cells(), 0);
        bestRight_.assign(left_.cells(), -1);
        std::vector<int> bestCount(left_.cells(), 0);
        for (size_t m = 0; m < leftCell.size(); ++m) {
            if (leftCell[m] < 0 || rightCell[m] < 0) continue;
            ++at(leftCell[m], rightCell[m]);
            ++pointsLeft_[leftCell[m]];
        }
        for (size_t m = 0; m < leftCell.size(); ++m) {
            const int l = leftCell[m];
            const int r = rightCell[m];
            if (l < 0 || r < 0) continue;
            const int c = at(l, r);
            if (c > bestCount[l] || (c == bestCount[l] && r < bestRight_[l])) {
                bestCount[l] = c;
                bestRight_[l] = r;
            }
        }
    }

    // The matches of the 3 x 3 neighbourhood that follow the motion l -> r against
    // factor * sqrt(mean matches per neighbouring cell).
    bool verified(int l, int r, const Neighbourhood& pattern) {
        const Neighbourhood& nbLeft = left_.neighbours[l];
        const Neighbourhood& nbRight = right_.neighbours[r];
        long score = 0;
        long points = 0;
        int pairs = 0;
        for (int j = 0; j < 9; ++j) {
            const int ll = nbLeft[j];
            const int rr = nbRight[pattern[j]];
            if (ll < 0 || rr < 0) continue;
            score += at(ll, rr);
            points += pointsLeft_[ll];
            ++pairs;
        }
        return static_cast<double>(score) >=
               factor_ * std::sqrt(static_cast<double>(points) / pairs);
    }

    const Grid& left_;
    const Grid& right_;
    double factor_;
    std::vector<int> counts_;
    std::vector<int> pointsLeft_;
    std::vector<int> bestRight_;
};

// Keypoint position divided by its image size; false when the index or the point is outside.
bool normalised(const std::vector<cv::KeyPoint>& keypoints, int index, const cv::Size& size,
                cv::Point2f& out) {
    if (index < 0 || static_cast<size_t>(index) >= keypoints.size()) return false;
    const cv::Point2f& p = keypoints[index].pt;
    out = cv::Point2f(p.x / size.width, p.y / size.height);
    // Written so that a NaN position fails too.
    return out.x >= 0.f && out.x < 1.f && out.y >= 0.f && out.y < 1.f;
}

}  // namespace

void match_gms(const cv::Size& size1, const cv::Size& size2,
               const std::vector<cv::KeyPoint>& keypoints1,
               const std::vector<cv::KeyPoint>& keypoints2,
               const std::vector<cv::DMatch>& matches1to2, std::vector<cv::DMatch>& matchesGMS,
               bool withRotation, bool withScale, double thresholdFactor) {
    matchesGMS.clear();
    if (size1.width <= 0 || size1.height <= 0 || size2.width <= 0 || size2.height <= 0) return;
    const size_t n = matches1to2.size();
    if (n == 0) return;

    std::vector<cv::Point2f> p1(n);
    std::vector<cv::Point2f> p2(n);
    std::vector<char> valid(n);
    for (size_t m = 0; m < n; ++m) {
        valid[m] = normalised(keypoints1, matches1to2[m].queryIdx, size1, p1[m]) &&
                   normalised(keypoints2, matches1to2[m].trainIdx, size2, p2[m]);
    }

    std::vector<Neighbourhood> patterns;
    for (int k = 0; k < (withRotation ? 8 : 1); ++k) patterns.push_back(rotation_pattern(k));
    const int scaleCount = withScale ? static_cast<int>(std::size(kScaleRatios)) : 1;

    const Grid left(kGridCells, kGridCells);
    std::vector<char> best(n, 0);
    size_t bestKept = 0;
    std::vector<int> leftCell(n);
    std::vector<int> rightCell(n);
    for (int s = 0; s < scaleCount; ++s) {
        const int side = static_cast<int>(kGridCells * kScaleRatios[s]);
        const Grid right(side, side);
        for (size_t m = 0; m < n; ++m) rightCell[m] = valid[m] ? right.cell_of(p2[m], 0) : -1;

        std::vector<std::vector<char>> masks(patterns.size(), std::vector<char>(n, 0));
        MotionStatistics stats(left, right, thresholdFactor);
        for (int shift = 0; shift < 4; ++shift) {
            for (size_t m = 0; m < n; ++m) leftCell[m] = valid[m] ? left.cell_of(p1[m], shift) : -1;
            stats.run(leftCell, rightCell, patterns, masks);
        }
        // Strictly more, so that among equals the plainest hypothesis (no scale, no turn) wins.
        for (auto& mask : masks) {
            size_t kept = 0;
            for (char c : mask) kept += c ? 1 : 0;
            if (kept > bestKept) {
                bestKept = kept;
                best.swap(mask);
            }
        }
    }

    matchesGMS.reserve(bestKept);
    for (size_t m = 0; m < n; ++m) {
        if (best[m]) matchesGMS.push_back(matches1to2[m]);
    }
}

}  // namespace quarn
