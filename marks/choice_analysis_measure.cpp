// Option-bubble reader: the order of the steps, the background estimate and the measurement of
// one option box.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/opencv_util.h"
#include "marks/choice_analysis.h"

namespace newtry {

namespace {

// The measuring threshold sits this far below the paper's grey, but never below the floor: on a
// greyish scan a lower threshold would miss pencil marks that are only a little darker.
constexpr int kBackgroundMargin = 30;
constexpr int kMinMeasureThreshold = 200;
// The second pass takes the page's own histogram threshold, with this floor.
constexpr int kMinSecondPassThreshold = 175;

// Paper samples: only pixels brighter than this count as paper, and a box whose mean paper grey
// is not above kMinBoxPaperGray contributes nothing.
constexpr int kPaperGray = 160;
constexpr int kMinBoxPaperGray = 100;

// Edge test: a mid-grey pixel (above kEdgeMidGray, below the threshold) with a pixel at least
// kEdgeContrast darker within kEdgeRadius lies on the rim of a dark mark, not inside it.
constexpr int kEdgeMidGray = 128;
constexpr int kEdgeContrast = 70;
constexpr int kEdgeRadius = 2;

// Width of the light band just below the threshold and of the darkest band above the darkest
// pixel, in grey levels.
constexpr int kLightBand = 40;
constexpr int kDarkestBand = 40;
constexpr double kMaxBlur = 5.0;

// True when a pixel below limit lies within kEdgeRadius of (r, c), the image border cut off.
bool has_darker_neighbour(const cv::Mat& img, int r, int c, int limit) {
    const int r0 = std::max(0, r - kEdgeRadius), r1 = std::min(img.rows - 1, r + kEdgeRadius);
    const int c0 = std::max(0, c - kEdgeRadius), c1 = std::min(img.cols - 1, c + kEdgeRadius);
    for (int rr = r0; rr <= r1; ++rr) {
        const uchar* row = img.ptr<uchar>(rr);
        for (int cc = c0; cc <= c1; ++cc) {
            if (row[cc] < limit)
                return true;
        }
    }
    return false;
}

int count_edge_pixels(const cv::Mat& img, const cv::Rect& box, int thr) {
    int count = 0;
    for (int r = box.y; r < box.y + box.height; ++r) {
        const uchar* row = img.ptr<uchar>(r);
        for (int c = box.x; c < box.x + box.width; ++c) {
            const int v = row[c];
            if (v > kEdgeMidGray && v < thr && has_darker_neighbour(img, r, c, v - kEdgeContrast))
                ++count;
        }
    }
    return count;
}

// Adds the bright pixels of one paper sample row to sum and count; a row outside the image adds
// nothing.
void add_paper_row(const cv::Mat& img, int row, int left, int right, int& sum, int& count) {
    if (row < 0 || row >= img.rows)
        return;
    const uchar* p = img.ptr<uchar>(row);
    for (int c = left; c <= right; ++c) {
        if (p[c] > kPaperGray) {
            sum += p[c];
            ++count;
        }
    }
}

// Pixels below thr in the region that measure_item reads for rect (the box with its right column
// and bottom row, clipped): the template's share of nDark.
int count_print_dark(const cv::Mat& img, const cv::Rect& rect, int thr) {
    if (rect.width <= 0 || rect.height <= 0)
        return 0;
    const cv::Rect region = cv::Rect(rect.x, rect.y, rect.width + 1, rect.height + 1) & cv::Rect(0, 0, img.cols, img.rows);
    int count = 0;
    for (int r = region.y; r < region.y + region.height; ++r) {
        const uchar* row = img.ptr<uchar>(r);
        for (int c = region.x; c < region.x + region.width; ++c)
            count += row[c] < thr;
    }
    return count;
}

void widen(cv::Rect& box, const cv::Rect& r, int& right, int& bottom) {
    box.x = std::min(box.x, r.x);
    box.y = std::min(box.y, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
}

}  // namespace

ChoiceAnalysis::ChoiceAnalysis() = default;
ChoiceAnalysis::~ChoiceAnalysis() = default;

AnalyseResult ChoiceAnalysis::analyse(const ChoiceNeedInfo& needInfo) {
    AnalyseResult result;
    result.nItems = 0;
    const cv::Mat& img = needInfo.imgGray;
    if (img.empty() || img.type() != CV_8UC1) {
        result.nRefGray = -1;
        imgResult.release();
        return result;
    }

    const int bg = get_background_gray(img, needInfo.vecQuestionRects);
    result.nRefGray = bg;
    cv::Rect unionBox;
    measure_all(needInfo, std::max(bg - kBackgroundMargin, kMinMeasureThreshold), result, &unionBox);

    if (decide_fill_level(result) == 1) {
        // Implausible fills (most options dark): the background estimate was fooled, so measure
        // again from the histogram of the area that holds the questions.
        const cv::Mat region = img(unionBox & cv::Rect(0, 0, img.cols, img.rows));
        const int thr2 = get_gray_threshold(region);
        AnalyseResult second;
        second.nItems = 0;
        second.nRefGray = thr2;
        measure_all(needInfo, std::max(thr2, kMinSecondPassThreshold), second, nullptr);
        result = second;
        decide_fill_level(result);
    }

    classify_and_draw(img, result);
    return result;
}

void ChoiceAnalysis::measure_all(const ChoiceNeedInfo& needInfo, int thr, AnalyseResult& result,
                                 cv::Rect* unionBox) {
    // Only as many questions as every input list describes; a shorter list ends the page.
    const size_t count = std::min({needInfo.vecQuestionRects.size(), needInfo.vecOptionRects.size(),
                                   needInfo.vecMulti.size(), needInfo.vecQtNums.size()});
    cv::Rect box(INT_MAX, INT_MAX, 0, 0);
    int right = INT_MIN, bottom = INT_MIN;
    const cv::Mat& tpl = needInfo.imgTemplate;
    const bool withPrint = !tpl.empty() && tpl.type() == CV_8UC1 && tpl.size() == needInfo.imgGray.size();
    for (size_t i = 0; i < count; ++i) {
        widen(box, needInfo.vecQuestionRects[i], right, bottom);
        const int num = needInfo.vecQtNums[i];
        const bool multi = needInfo.vecMulti[i];
        const std::vector<cv::Rect>& options = needInfo.vecOptionRects[i];
        result.vecQtNums.push_back(num);
        result.vecQtMulti.push_back(multi);
        result.vecQtMarks.emplace_back();
        std::vector<int>& ids = result.vecQtItemIds.emplace_back();
        // A question that does not fit into the fixed records is refused as a whole: a question
        // read with some of its options missing would give a wrong answer.
        if (options.size() > static_cast<size_t>(AnalyseResult::kMaxItems - result.nItems))
            continue;
        for (const cv::Rect& option : options) {
            measure_item(needInfo.imgGray, option, thr, result.arrItems[result.nItems]);
            if (withPrint)
                result.arrItems[result.nItems].nPrintDark = count_print_dark(tpl, option, thr);
            ids.push_back(result.nItems);
            ++result.nItems;
        }
        result.mapItemIds.emplace(num, ids);
        result.mapMulti.emplace(num, multi);
    }
    if (unionBox) {
        if (right > box.x && bottom > box.y)
            *unionBox = cv::Rect(box.x, box.y, right - box.x, bottom - box.y);
        else
            *unionBox = cv::Rect();
    }
}

int ChoiceAnalysis::get_background_gray(const cv::Mat& imgGray, const std::vector<cv::Rect>& vecQuestionRects) {
    if (imgGray.empty() || vecQuestionRects.empty())
        return -1;
    int pageSum = 0, pageCount = 0;
    for (const cv::Rect& q : vecQuestionRects) {
        // One row a quarter of the box height above and one below the box.
        const int e = (q.height + 2) / 4;
        const int left = std::max(0, q.x);
        const int right = std::min(imgGray.cols - 1, q.x + q.width);
        int sum = 0, count = 0;
        add_paper_row(imgGray, std::max(0, q.y - e), left, right, sum, count);
        add_paper_row(imgGray, std::min(imgGray.rows - 1, q.y + q.height + e), left, right, sum, count);
        const int value = count > 0 ? sum / count : 0;
        if (value > kMinBoxPaperGray) {
            pageSum += value;
            ++pageCount;
        }
    }
    return pageCount > 0 ? pageSum / pageCount : 0;
}

void ChoiceAnalysis::measure_item(const cv::Mat& imgGray, const cv::Rect& rect, int thr,
                                  AnalyseResult::itemResult& item) {
    item = AnalyseResult::itemResult{};
    item.rect = rect;
    item.meanGray = 255;
    if (rect.width <= 0 || rect.height <= 0 || imgGray.empty())
        return;  // a box without area reads as blank paper

    // The region includes the box's right column and bottom row; both are clipped to the image.
    const cv::Rect bounds(0, 0, imgGray.cols, imgGray.rows);
    const cv::Rect inner = rect & bounds;
    const cv::Rect region = cv::Rect(rect.x, rect.y, rect.width + 1, rect.height + 1) & bounds;
    item.nEdge = count_edge_pixels(imgGray, inner, thr);

    int hist[256] = {0};
    for (int r = region.y; r < region.y + region.height; ++r) {
        const uchar* row = imgGray.ptr<uchar>(r);
        for (int c = region.x; c < region.x + region.width; ++c)
            ++hist[row[c]];
    }
    item.area = region.area();
    if (item.area == 0)
        return;

    int first = 0;
    while (first < 256 && hist[first] == 0)
        ++first;
    if (first == 256)
        first = 0;

    const int darkEnd = std::min(thr, 256);
    int64_t weighted = 0;
    for (int b = first; b < darkEnd; ++b) {
        item.nDark += hist[b];
        weighted += static_cast<int64_t>(b) * hist[b];
    }
    if (item.nDark > 0)
        item.meanGray = static_cast<int>(static_cast<float>(weighted) / static_cast<float>(item.nDark));

    for (int b = std::min(thr - 1, 255); b > thr - kLightBand && b > kEdgeMidGray; --b)
        item.nLight += hist[b];
    for (int b = first; b < darkEnd && b < first + kDarkestBand; ++b)
        item.nDarkest += hist[b];

    const double light = item.nLight, darkest = item.nDarkest;
    const double mid = std::max(0, item.nDark - item.nDarkest - item.nLight);
    if (item.nDarkest == 0)
        item.mo_hu_du = item.nLight > 0 ? kMaxBlur : 0.0;
    else
        item.mo_hu_du = std::clamp(((light + mid) / darkest + light / (darkest + mid)) / 2, 0.0, kMaxBlur);
    item.fill = static_cast<double>(item.nDark) / item.area;
}

}  // namespace newtry
