// Option-bubble reader: the page's fill level. The fills of all options of a page are split into
// a lower group (unfilled paper with its printed outline) and an upper group (marks) at the split
// that gives the smallest sum of the two groups' variances.
#include <algorithm>
#include <cmath>

#include "marks/choice_analysis.h"

namespace newtry {

namespace {

// A mark-like value added to the fills so that a page with no mark at all still has an upper group.
constexpr double kMarkFill = 0.85;

// Gap rule: a jump of more than kMinGap between neighbouring fills, looked for up to kGapReach
// values below the split, moves the split down to it.
constexpr double kMinGap = 0.055;
constexpr double kMaxGapRef = 0.1;
constexpr int kGapReach = 5;

// Nothing-filled tie: when splitting off the extra value alone is nearly as good as the best split.
constexpr double kTieVariance = 9e-05;

// Fill level assumed when the lower group does not stand apart from the lowest fill.
constexpr double kDefaultLevel = 0.35;
constexpr double kLevelSpread = 1.5;

// Implausible measurements: the lower group reaches dark fills, or the level is that of marks.
constexpr double kMaxBlankFill = 0.799999;
constexpr double kMaxLevel = 0.65555;
constexpr double kHighLowestFill = 0.4999;
constexpr double kFlatVariance = 9.9e-06;
constexpr double kFlatStep = 0.049999;
constexpr double kHighSplitFill = 0.79999;

// Print measures darker on a scan than on the template image (blur, toner and the warp spread
// its edges below the threshold; by about a third on the generated scans of bench_readers): by
// the median ratio of scan to template dark counts over the options of the lower group, which
// hold no pencil. 1 when no option of the lower group has print on the template.
double print_scale(const std::vector<AnalyseResult::itemResult*>& items, double maxBlankFill) {
    std::vector<double> ratios;
    for (const AnalyseResult::itemResult* item : items)
        if (item->nPrintDark > 0 && item->fill <= maxBlankFill)
            ratios.push_back(static_cast<double>(item->nDark) / item->nPrintDark);
    if (ratios.empty())
        return 1.0;
    const auto mid = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), mid, ratios.end());
    return *mid;
}

}  // namespace

double ChoiceAnalysis::segment_variance(const std::vector<double>& values, int n, bool front) {
    n = std::min<int>(n, static_cast<int>(values.size()));
    if (n <= 0)
        return 0.0;
    const size_t begin = front ? 0 : values.size() - n;
    double mean = 0;
    for (size_t i = begin; i < begin + n; ++i)
        mean += values[i];
    mean /= n;
    double sq = 0;
    for (size_t i = begin; i < begin + n; ++i)
        sq += (values[i] - mean) * (values[i] - mean);
    return sq / n;
}

std::vector<std::vector<double>> ChoiceAnalysis::split_variance_profiles(const std::vector<double>& values) {
    const int n = static_cast<int>(values.size());
    std::vector<std::vector<double>> profiles(3);
    for (int i = 0; i < n; ++i) {
        profiles[0].push_back(segment_variance(values, i + 1, true));
        profiles[1].push_back(segment_variance(values, i + 1, false));
    }
    for (int j = 0; j + 2 <= n; ++j)
        profiles[2].push_back(profiles[0][j] + profiles[1][n - j - 2]);
    return profiles;
}

int ChoiceAnalysis::decide_fill_level(AnalyseResult& result) {
    std::vector<AnalyseResult::itemResult*> items;
    for (const std::vector<int>& ids : result.vecQtItemIds)
        for (int id : ids)
            items.push_back(&result.arrItems[id]);
    if (items.empty())
        return -1;

    std::vector<double> F;
    F.reserve(items.size() + 1);
    for (const AnalyseResult::itemResult* item : items)
        F.push_back(item->fill);
    F.push_back(kMarkFill);
    std::sort(F.begin(), F.end());
    const int N = static_cast<int>(F.size());
    const std::vector<double> P = split_variance_profiles(F)[2];
    int dis = static_cast<int>(std::min_element(P.begin(), P.end()) - P.begin());

    // A clear gap just below the split is the better border between paper and marks.
    for (int i = dis; i > std::max(1, dis - kGapReach); --i) {
        const double g = F[i] - F[i - 1];
        if (g > kMinGap && g > std::min(kMaxGapRef, F[std::min(N - 1, dis + 1)] - F[dis]))
            dis = i - 1;
    }

    // All options blank: the best split may still fall inside the blank fills, while the only real
    // gap is the one below the extra mark value.
    if (dis != N - 2 && std::fabs(P[N - 2] - P[dis]) < kTieVariance) {
        const double d1 = F[std::min(dis + 1, N - 1)] - F[dis];
        const double d2 = F[N - 1] - F[std::max(0, N - 2)];
        if (d2 > 2 * d1 && d2 > kMinGap)
            dis = N - 2;
    }

    double level = kDefaultLevel;
    if (F[dis] > F[0] && F[N - 1] > kLevelSpread * F[0]) {
        double sum = 0;
        int count = 0;
        for (int i = 0; i < result.nItems && i < N && F[i] < F[dis]; ++i) {
            sum += F[i];
            ++count;
        }
        if (count > 0)
            level = sum / count;
    }
    // The level is the page's; an option whose own print is darker than that (a bold letter in
    // the bubble) takes its print as its blank reference, so that print alone never reads as a mark.
    const double printScale = print_scale(items, F[dis]);
    for (AnalyseResult::itemResult* item : items) {
        item->printRef = item->nPrintDark < 0 ? -1.0f : static_cast<float>(item->nPrintDark * printScale);
        item->blankRef = static_cast<float>(std::max<double>(item->area * level, item->printRef));
    }

    if (F[dis] > kMaxBlankFill)
        return 1;
    if (level > kMaxLevel)
        return 1;
    if (F[0] > kHighLowestFill) {
        if (dis >= 2 && std::fabs(P[dis - 1] - P[dis]) < kFlatVariance)
            return 1;
        if (dis + 1 <= N - 2 && std::fabs(P[dis + 1] - P[dis]) < kFlatVariance)
            return 1;
        if (dis + 1 < N && std::fabs(F[dis + 1] - F[dis]) < kFlatStep && F[dis] > kHighSplitFill)
            return 1;
    }
    return 0;
}

}  // namespace newtry
