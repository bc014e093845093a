// Bubble-field reader: single mark boxes (absence, chosen-question marks, a row of cells) and the
// selection lists of the chosen questions of a group.
#include <algorithm>

#include "marks/parse_fill_number.h"
#include "marks/parse_fill_number_levels.h"

namespace {

using quarn::fill_number::kCellRounding;
using quarn::fill_number::kDarkGray;

// An absence mark is filled when more than half of its box is dark.
constexpr double kFilledShare = 0.5;
// A chosen-question mark counts as a hit above this ratio.
constexpr double kHitRatio = 0.1;

}  // namespace

double CParseFillNumber::get_fill_ratio(const cv::Mat& imgGray, const cv::Rect& box) {
    // The share is taken of the whole box: the part of a box beyond the page edge holds no mark.
    if (box.width <= 0 || box.height <= 0)
        return 0.0;
    int mean = 0;
    return static_cast<double>(count_dark_pixels(imgGray, box, mean, kDarkGray)) / box.area();
}

bool CParseFillNumber::is_filled(const cv::Mat& imgGray, const cv::Rect& box) {
    return get_fill_ratio(imgGray, box) > kFilledShare;
}

int CParseFillNumber::get_filled_index(const cv::Mat& imgGray, const cv::Rect& row, int count, cv::Size cell,
                                       double fraction) {
    if (count < 2)
        return -1;
    const double pitch = static_cast<double>(row.width - cell.width) / (count - 1);
    const int limit = static_cast<int>(cell.area() * fraction);
    int best = -1, bestCount = 0;
    for (int i = 0; i < count; ++i) {
        const cv::Rect r(static_cast<int>(row.x + i * pitch + kCellRounding), row.y, cell.width, cell.height);
        int mean = 0;
        const int dark = count_dark_pixels(imgGray, r, mean, kDarkGray);
        if (dark > limit && (best < 0 || dark > bestCount)) {
            best = i;
            bestCount = dark;
        }
    }
    return best;
}

void CParseFillNumber::select_filled_indexes(const std::vector<double>& ratios, int expected, std::vector<int>& out) {
    std::vector<int> hits;
    for (size_t i = 0; i < ratios.size(); ++i)
        if (ratios[i] > kHitRatio)
            hits.push_back(static_cast<int>(i));
    const int k = static_cast<int>(hits.size());
    if (k > expected) {
        // More marks than questions to choose: the strongest marks are the student's choice, the
        // weaker ones erasures or smudges. They are kept in index order.
        std::stable_sort(hits.begin(), hits.end(), [&](int a, int b) { return ratios[a] > ratios[b]; });
        hits.resize(std::max(0, expected));
        std::sort(hits.begin(), hits.end());
        out.insert(out.end(), hits.begin(), hits.end());
        return;
    }
    out.insert(out.end(), hits.begin(), hits.end());
    // Too few marks: the first indexes stand in (repeats are repaired by complete_selected_indexes).
    for (int i = 0; i < expected - k; ++i)
        out.push_back(i);
}

void CParseFillNumber::complete_selected_indexes(std::vector<int>& picks, int total, int expected) {
    auto free_indexes = [&]() {
        std::vector<int> free;
        for (int i = 0; i < total; ++i)
            if (std::find(picks.begin(), picks.end(), i) == picks.end())
                free.push_back(i);
        return free;
    };
    const int valid = static_cast<int>(std::count_if(picks.begin(), picks.end(), [](int v) { return v != -1; }));
    std::vector<int> free = free_indexes();
    size_t next = 0;
    if (expected != valid) {
        for (int& pick : picks)
            if (pick == -1 && next < free.size())
                pick = free[next++];
    }
    free = free_indexes();
    next = 0;
    for (size_t k = 0; k < picks.size(); ++k) {
        for (size_t l = 0; l < picks.size(); ++l) {
            if (next >= free.size())
                return;  // no index left to give: the rest keeps its repeats
            if (k != l && picks[l] == picks[k])
                picks[l] = free[next++];
        }
    }
}
