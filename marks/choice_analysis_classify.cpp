// Option-bubble reader: the classification of each question's options. A cascade of rules gives
// every option a first state from its own dark count against the page's blank reference and the
// question's other options; post-rules then settle competing marks within the question.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "marks/choice_analysis.h"

namespace newtry {

namespace {

constexpr int kMaxOptions = 64;  // options classified per question

enum State { BLANK = 0, UNCERTAIN = 1, FILLED = 2 };

// An option is blank when its dark count stays below this many times its blank reference, or
// this many pixels above it, whichever is more.
constexpr double kBlankRatio = 1.3;
constexpr double kBlankMargin = 35;

// One option as the rules see it.
struct Opt {
    double D, L, K, E, A, R, G, blur;
    double P;  // the option's print as the page shows it; below 0 without a template
};

// The question's largest, second largest and smallest dark count.
struct DarkStats {
    double Dmax = -1, D2 = -1, Dmin = 16777215;
};

DarkStats dark_stats(const Opt* o, int n) {
    DarkStats s;
    for (int i = 0; i < n; ++i) {
        const double D = o[i].D;
        if (D > s.Dmax) {
            if (s.Dmax > 0)
                s.D2 = s.Dmax;
            s.Dmax = D;
        } else if (D > s.D2) {
            s.D2 = D;
        }
        if (D < s.Dmin)
            s.Dmin = D;
    }
    return s;
}

// First state of one option. The thresholds were tuned on pencil marks of school answer sheets:
// a mark clearly darker than the page's blank level is filled outright; a moderate one only when it
// also stands well above the question's lightest option and close to its darkest.
State cascade(double D, double A, double R, double Dmin, double Dmax) {
    const double aMinusR = static_cast<float>(static_cast<float>(A) - static_cast<float>(R));
    const double spread = Dmax - Dmin;
    if (D < 0.2 * A)
        return BLANK;
    if (D > 0.9 * A)
        return FILLED;
    if (D > std::min(R + 350, R + aMinusR * 0.35))
        return FILLED;
    if (D > R + aMinusR * 0.28 && D - Dmin >= 0.18 * A && Dmax - D < 0.18 * A)
        return FILLED;
    if (D < std::max(kBlankRatio * R, R + kBlankMargin))
        return BLANK;
    if (D < std::max(1.2 * R, R + 35))
        return UNCERTAIN;
    if (D > 0.3 * A && spread > 0.5 * A && D > Dmax - 0.2 * A)
        return FILLED;
    if (D > 0.3 * A && spread > 0.3 * A && D > Dmax - 0.28 * A)
        return FILLED;
    if (D > 0.3 * A && spread > 0.2 * A && D > Dmax - 0.23 * A)
        return FILLED;
    if (Dmax - D > 0.2 * A)
        return BLANK;
    return UNCERTAIN;
}

// An option whose blank reference is its print (a bold letter in the bubble) and that is not
// darker than that print by the cascade's blank margin. The faint-only and darkest-core rules
// compare an option with the question's others only, and a heavy letter beside lighter ones would
// pass them: they must not fill such an option.
bool print_only(const Opt& o) {
    return o.P > 0 && o.P >= o.R && o.D < std::max(kBlankRatio * o.P, o.P + kBlankMargin);
}

int count_filled(const State* st, int n) {
    return static_cast<int>(std::count(st, st + n, FILLED));
}

// A weakly filled option whose dark count (less its rim pixels) is close to a blank one's is the
// same printed outline with a little more dirt, not a mark.
void clear_weak_beside_blank(const Opt* o, State* st, int n) {
    for (int i = 0; i < n; ++i) {
        if (st[i] != FILLED || o[i].D > 0.7 * o[i].A)
            continue;
        const double di = o[i].D - o[i].E;
        if (di >= 0.45 * o[i].A)
            continue;
        for (int j = 0; j < n; ++j) {
            if (st[j] != BLANK)
                continue;
            const double dj = o[j].D - o[j].E;
            if ((o[i].D < 1.5 * dj && di < 1.3 * dj) || o[i].D < std::max(1.2 * o[j].D, o[j].D + 35)) {
                st[i] = BLANK;
                break;
            }
        }
    }
}

// Nothing filled, yet one option clearly darker than the rest and sharp (not a smudge): a faint mark.
void fill_faint_only(const Opt* o, State* st, int n, const DarkStats& s) {
    if (count_filled(st, n) != 0 || !(s.Dmax > 1.7 * s.Dmin && s.Dmax > s.Dmin + 100))
        return;
    for (int i = 0; i < n; ++i)
        if (o[i].D > 0.35 * o[i].A && o[i].blur < 2.0 && o[i].D > 1.4 * s.D2 && o[i].D > 1.6 * s.Dmin &&
            !print_only(o[i]))
            st[i] = FILLED;
}

// A single-answer question with several filled options keeps the strongest when it stands out.
void settle_single_answer(const Opt* o, State* st, int n, const DarkStats& s) {
    if (count_filled(st, n) < 2)
        return;
    // The strongest is looked for among the filled options only: a blank option must never be
    // the one that all filled options are measured against.
    int best = -1;
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED && (best < 0 || o[i].D - o[i].L > o[best].D - o[best].L))
            best = i;
    const Opt& b = o[best];
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED && o[i].D - o[i].L < 0.62 * b.D && o[i].D - o[i].L < (b.D - b.L) - 40)
            st[i] = BLANK;
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED && s.Dmax - o[i].D > 0.2 * o[i].A)
            st[i] = BLANK;
    double gmin = 255;
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED)
            gmin = std::min(gmin, o[i].G);
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED && o[i].G > 2 * gmin)
            st[i] = BLANK;
    // Still not one: only the strongest may stay (none, when the rules above cleared it).
    if (count_filled(st, n) != 1)
        for (int i = 0; i < n; ++i)
            if (i != best && st[i] == FILLED)
                st[i] = BLANK;
}

// Of several filled options, one whose dark count without rim pixels is less than half the
// strongest one's is a stray stroke through the bubble.
void clear_low_edge_contrast(const Opt* o, State* st, int n) {
    if (count_filled(st, n) < 2)
        return;
    float emax = 0;
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED)
            emax = std::max(emax, static_cast<float>(o[i].D - o[i].E));
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED && 2 * (o[i].D - o[i].E) < emax)
            st[i] = BLANK;
}

// Of several filled options, one much lighter than the darkest is an erasure.
void clear_light_marks(const Opt* o, State* st, int n, bool multi) {
    if (count_filled(st, n) < 2)
        return;
    float gmin = 999;
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED)
            gmin = std::min(gmin, static_cast<float>(o[i].G));
    const double margin = multi ? 50 : 25;
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED && o[i].G - margin > gmin)
            st[i] = BLANK;
}

void keep_darkest(const Opt* o, State* st, int n) {
    int best = -1;
    for (int i = 0; i < n; ++i)
        if (st[i] == FILLED && (best < 0 || o[i].D > o[best].D))
            best = i;
    for (int i = 0; i < n; ++i)
        if (i != best && st[i] == FILLED)
            st[i] = BLANK;
}

// Nothing filled: an option whose darkest pixels cover a large share of it, well above the
// others, is a mark in a lighter pen.
void fill_darkest_core(const Opt* o, State* st, int n) {
    if (count_filled(st, n) != 0)
        return;
    double v[kMaxOptions];
    double sum = 0;
    int best = -1;
    for (int i = 0; i < n; ++i) {
        v[i] = o[i].A > 0 ? o[i].K / o[i].A : 0.0;
        sum += v[i];
        if (v[i] > 0 && (best < 0 || v[i] > v[best]))
            best = i;
    }
    if (best < 0)
        return;
    const double others = (sum - v[best]) / std::max(1, n - 1);
    if (v[best] > std::max(2 * others, 0.5) && !print_only(o[best]))
        st[best] = FILLED;
}

}  // namespace

int ChoiceAnalysis::first_state(double D, double A, double R, double Dmin, double Dmax) {
    return cascade(D, A, R, Dmin, Dmax);
}

std::vector<bool> ChoiceAnalysis::classify_question(const AnalyseResult& result, const std::vector<int>& ids,
                                                    bool multi) {
    const int n = std::min(kMaxOptions, static_cast<int>(ids.size()));
    Opt o[kMaxOptions] = {};
    State st[kMaxOptions] = {};
    for (int i = 0; i < n; ++i) {
        const AnalyseResult::itemResult& r = result.arrItems[ids[i]];
        o[i] = Opt{double(r.nDark), double(r.nLight), double(r.nDarkest), double(r.nEdge), double(r.area),
                   double(r.blankRef), double(r.meanGray), r.mo_hu_du, double(r.printRef)};
    }
    const DarkStats stats = dark_stats(o, n);
    for (int i = 0; i < n; ++i)
        st[i] = cascade(o[i].D, o[i].A, o[i].R, stats.Dmin, stats.Dmax);

    // Every option of a single-answer question dark: the student marked them all (a spoiled
    // answer the caller reports as such), so all stay marked and nothing is drawn.
    if (!multi && count_filled(st, n) == n)
        return std::vector<bool>(n, true);

    clear_weak_beside_blank(o, st, n);
    fill_faint_only(o, st, n, stats);
    if (!multi)
        settle_single_answer(o, st, n, stats);
    clear_low_edge_contrast(o, st, n);
    clear_light_marks(o, st, n, multi);
    if (!multi)
        keep_darkest(o, st, n);
    fill_darkest_core(o, st, n);

    static const cv::Scalar kColours[] = {cv::Scalar(0, 255, 0), cv::Scalar(255, 0, 0), cv::Scalar(0, 0, 255)};
    std::vector<bool> marks(n);
    for (int i = 0; i < n; ++i) {
        cv::rectangle(imgResult, result.arrItems[ids[i]].rect, kColours[st[i]], 2, cv::LINE_8);
        marks[i] = st[i] == FILLED;
    }
    return marks;
}

void ChoiceAnalysis::classify_and_draw(cv::Mat imgGray, AnalyseResult& result) {
    if (imgGray.empty())
        imgResult.release();
    else
        cv::cvtColor(imgGray, imgResult, cv::COLOR_GRAY2BGR);
    const size_t count = std::min(result.vecQtItemIds.size(), result.vecQtMulti.size());
    result.vecQtMarks.assign(count, {});
    for (size_t p = 0; p < count; ++p) {
        const std::vector<int>& ids = result.vecQtItemIds[p];
        result.vecQtMarks[p] = classify_question(result, ids, result.vecQtMulti[p]);
        // The maps hold the question that listed the number first (its index list is this one);
        // a refused question (empty list) is in them only when that question had no options either.
        const int num = p < result.vecQtNums.size() ? result.vecQtNums[p] : 0;
        const auto listed = result.mapItemIds.find(num);
        if (listed != result.mapItemIds.end() && listed->second == ids)
            result.mapMarks.emplace(num, result.vecQtMarks[p]);
    }
}

}  // namespace newtry
