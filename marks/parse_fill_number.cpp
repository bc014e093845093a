// Bubble-field reader: construction, the dark count, and the two student-number fields (a regular
// grid and listed bubbles per column).
#include <algorithm>
#include <array>
#include <cstdint>

#include "marks/parse_fill_number.h"
#include "marks/parse_fill_number_levels.h"

namespace {

using quarn::fill_number::kCellRounding;
using quarn::fill_number::kDarkGray;

// A grid cell wins its strip when its count above the position's baseline exceeds this share of
// the bubble area.
constexpr double kGridMarkShare = 0.2;
// Listed bubbles: the paper threshold never goes above kMaxPaperThreshold; a bubble is marked when
// its count above the baseline exceeds kListedMarkShare of the area left above the baseline.
constexpr int kMaxPaperThreshold = 230;
constexpr double kListedMarkShare = 0.2;
constexpr int kNoBaseline = 10000;

cv::Rect item_rect(const preinfo::CenterBox& box) {
    return cv::Rect(static_cast<int>(box.get_left()), static_cast<int>(box.get_top()), static_cast<int>(box.width),
                    static_cast<int>(box.height));
}

// Adds the pixels of one row over the columns of box to sum and count; nothing outside the page.
void add_row(const cv::Mat& img, int row, const cv::Rect& box, int64_t& sum, int& count) {
    if (row < 0 || row >= img.rows)
        return;
    const int c0 = std::max(0, box.x), c1 = std::min(img.cols, box.x + box.width);
    const uchar* p = img.ptr<uchar>(row);
    for (int c = c0; c < c1; ++c) {
        sum += p[c];
        ++count;
    }
}

}  // namespace

CParseFillNumber::CParseFillNumber(cv::Mat _img, int x, int y, int width, int height, int direction, int countX,
                                   int countY, int optionWidth, int optionHeight, bool stepsGiven, double stepX,
                                   double stepY)
    : img(_img),
      rcArea(x, y, width, height),
      szOption(optionWidth, optionHeight),
      nDirection(direction),
      nCountX(countX),
      nCountY(countY),
      nStrips(direction != 0 ? countX : countY),
      nPerStrip(direction != 0 ? countY : countX) {
    if (_img.channels() != 1)
        cv::error(cv::Error::StsAssert, "_img.channels() == 1", "CParseFillNumber::CParseFillNumber", __FILE__,
                  __LINE__);
    if (stepsGiven) {
        dStepX = stepX;
        dStepY = stepY;
    } else {
        dStepX = countX == 1 ? 0.0 : static_cast<double>(width - optionWidth) / (countX - 1);
        dStepY = countY == 1 ? 0.0 : static_cast<double>(height - optionHeight) / (countY - 1);
    }
}

CParseFillNumber create_parse_fill_number() { return CParseFillNumber(); }

int CParseFillNumber::count_dark_pixels(const cv::Mat& imgGray, const cv::Rect& box, int& mean, int threshold) {
    const cv::Rect r = box & cv::Rect(0, 0, imgGray.cols, imgGray.rows);
    int count = 0;
    int64_t sum = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uchar* p = imgGray.ptr<uchar>(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            sum += p[x];
            count += p[x] < threshold;
        }
    }
    mean = r.area() > 0 ? static_cast<int>(sum / r.area()) : 255;
    return count;
}

void CParseFillNumber::parse_by_grid() {
    if (img.empty() || nStrips <= 0 || nPerStrip <= 0)
        return;
    const bool byColumns = nDirection != 0;
    std::vector<cv::Rect> cells;
    cells.reserve(static_cast<size_t>(nStrips) * nPerStrip);
    for (int s = 0; s < nStrips; ++s) {
        cv::Rect strip = rcArea;
        if (nStrips > 1) {
            strip = byColumns ? cv::Rect(static_cast<int>(rcArea.x + s * dStepX + kCellRounding), rcArea.y,
                                         szOption.width, rcArea.height)
                              : cv::Rect(rcArea.x, static_cast<int>(rcArea.y + s * dStepY + kCellRounding),
                                         rcArea.width, szOption.height);
        }
        for (int k = 0; k < nPerStrip; ++k) {
            if (nPerStrip == 1)
                cells.push_back(strip);
            else if (byColumns)
                cells.emplace_back(strip.x, static_cast<int>(strip.y + k * dStepY + kCellRounding), szOption.width,
                                   szOption.height);
            else
                cells.emplace_back(static_cast<int>(strip.x + k * dStepX + kCellRounding), strip.y, szOption.width,
                                   szOption.height);
        }
    }

    const int area = szOption.area();
    std::vector<int> counts(cells.size());
    std::vector<int> baseline(nPerStrip, area);
    for (size_t i = 0; i < cells.size(); ++i) {
        int mean = 0;
        counts[i] = count_dark_pixels(img, cells[i], mean, kDarkGray);
        baseline[i % nPerStrip] = std::min(baseline[i % nPerStrip], counts[i]);
    }
    if (nStrips == 1) {
        // One strip has no other strips to compare a position with, and against itself every
        // cell would net 0: its lightest cell is the reference instead (none when it has one cell).
        const int lightest = nPerStrip > 1 ? *std::min_element(counts.begin(), counts.end()) : 0;
        std::fill(baseline.begin(), baseline.end(), lightest);
    }

    for (int s = 0; s < nStrips; ++s) {
        int winner = -1, best = 0;
        for (int k = 0; k < nPerStrip; ++k) {
            const int net = counts[static_cast<size_t>(s) * nPerStrip + k] - baseline[k];
            if (net > kGridMarkShare * area && (winner < 0 || net > best)) {
                winner = k;
                best = net;
            }
        }
        strResult += winner < 0 ? std::string(" ") : std::to_string(winner);
    }
}

int CParseFillNumber::parse_by_items(const cv::Mat& imgGray, const preinfo::_FillStuNumber& field) {
    // Columns in the order of the map, at most columnCount of them, each with at most bubbleCount
    // bubbles; even and odd columns are printed apart and keep separate references.
    const int columnCount = std::max(0, field.columnCount);
    const int bubbleCount = std::max(0, field.bubbleCount);
    std::vector<std::vector<cv::Rect>> columns;
    for (const auto& entry : field.columns) {
        if (static_cast<int>(columns.size()) == columnCount)
            break;
        std::vector<cv::Rect>& rects = columns.emplace_back();
        for (const preinfo::TtItem& bubble : entry.second) {
            if (static_cast<int>(rects.size()) == bubbleCount)
                break;
            rects.push_back(item_rect(bubble.box));
        }
    }

    // The paper between neighbouring bubbles of a column gives the parity's grey threshold.
    int64_t backGray[2] = {0, 0};
    int backCount[2] = {1, 1};
    for (size_t c = 0; c < columns.size(); ++c) {
        const int p = c % 2;
        for (size_t k = 1; k < columns[c].size(); ++k) {
            const int b = columns[c][k - 1].y + columns[c][k - 1].height;
            const int row = static_cast<int>(b + (columns[c][k].y - b) / 2.0);
            add_row(imgGray, row, columns[c][k], backGray[p], backCount[p]);
        }
    }
    const int threshold[2] = {static_cast<int>(std::min<int64_t>(kMaxPaperThreshold, backGray[0] / backCount[0])),
                              static_cast<int>(std::min<int64_t>(kMaxPaperThreshold, backGray[1] / backCount[1]))};

    int refArea = 0;  // the area of the field's first bubble
    for (const std::vector<cv::Rect>& rects : columns) {
        if (!rects.empty()) {
            refArea = rects[0].area();
            break;
        }
    }
    std::vector<std::vector<int>> counts(columns.size()), means(columns.size());
    std::array<std::vector<int>, 2> minPix = {std::vector<int>(bubbleCount, kNoBaseline),
                                              std::vector<int>(bubbleCount, kNoBaseline)};
    for (size_t c = 0; c < columns.size(); ++c) {
        const int p = c % 2;
        for (size_t k = 0; k < columns[c].size(); ++k) {
            int mean = 0;
            counts[c].push_back(count_dark_pixels(imgGray, columns[c][k], mean, threshold[p]));
            means[c].push_back(mean);
            minPix[p][k] = std::min(minPix[p][k], counts[c][k]);
        }
    }
    // A digit marked in every column of a parity would raise its own baseline to a mark's count;
    // the largest baseline therefore takes the second largest value.
    for (std::vector<int>& base : minPix) {
        if (base.empty())
            continue;
        std::vector<int> sorted = base;
        std::sort(sorted.rbegin(), sorted.rend());
        const int largest = sorted[0], second = sorted.size() > 1 ? sorted[1] : 0;
        std::replace(base.begin(), base.end(), largest, second);
    }

    for (int c = 0; c < columnCount; ++c) {
        int answer = -1;
        if (c < static_cast<int>(columns.size())) {
            const int p = c % 2;
            for (size_t k = 0; k < columns[c].size(); ++k) {
                const int base = minPix[p][k];
                const int net = counts[c][k] - base;
                if (net <= static_cast<int>((refArea - base) * kListedMarkShare))
                    continue;
                // Several marked: the darkest is the mark, the others are erasures or smudges.
                if (answer < 0 || means[c][k] < means[c][answer])
                    answer = static_cast<int>(k);
            }
        }
        strResult += answer < 0 ? std::string(" ") : std::to_string(answer);
    }
    return 0;
}
