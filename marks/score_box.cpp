// The score-box reader: finds the red ink of every cell, keeps the cells with enough of it,
// drops outliers, asks the network about the strongest candidates and keeps the marked cells.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/opencv_util.h"
#include "marks/score_box_steps.h"
#include "marks/score_infer.h"

namespace {

// A cell needs more red-ink pixels than this to be a candidate.
constexpr int kMinRedCount = 30;
// The outlier rule needs more than this many red counts.
constexpr size_t kMinCountsForOutliers = 4;
// One cell at a time: at most this many cells reach the network.
constexpr size_t kMaxAsked = 3;
// A "marked" answer close to "blank" on a cell with far more red than a stroke leaves (a blot,
// a red print run) is not trusted.
constexpr float kMinMarkedLead = 0.2f;
constexpr int kMaxRedPerDiag = 8;
// A class-4 answer is accepted below this score (with "marked" second and a sparse red mask).
constexpr float kMaxBlotScore = 0.92518217758724f;
// Below this many classes the reader's class roles do not exist in the network.
constexpr size_t kMinClasses = 5;

// The classes of the network that the reader gives a role (the model folder's network: 0 blank,
// 1 blue or black ink, 2 smudge, 3 red mark, 4 red blot).
constexpr int kClassBlank = 0;
constexpr int kClassOtherInk = 1;  // with "marked" second: asked again on a contrast-stretched crop
constexpr int kClassMarked = 3;
constexpr int kClassBlot = 4;

struct Candidate {
    int cell;
    cv::Mat crop;
};

struct Answer {
    int cell;
    CnnRes res;
};

void check_answer(const CnnRes& res) {
    if (res.vecClassIds.size() < kMinClasses)
        CV_Error(cv::Error::StsBadSize, cv::format("score network gives %d classes, the reader needs %d",
                                                   static_cast<int>(res.vecClassIds.size()),
                                                   static_cast<int>(kMinClasses)));
}

// Cells with a non-zero value by falling value, ties by increasing cell number.
std::vector<int> cells_by_count(const std::vector<int>& out, int n) {
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (out[static_cast<size_t>(i)] != 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return out[static_cast<size_t>(a)] > out[static_cast<size_t>(b)]; });
    return order;
}

// All candidates in one forward pass, in cell order.
std::vector<Answer> ask_all(CScoreInfer& reader, const std::vector<Candidate>& cands, int net) {
    std::vector<cv::Mat> crops;
    for (const Candidate& c : cands) crops.push_back(c.crop);
    const std::vector<CnnRes> res = reader.infer_batch(crops, net);
    std::vector<Answer> answers;
    for (size_t k = 0; k < res.size() && k < cands.size(); ++k) answers.push_back({cands[k].cell, res[k]});
    return answers;
}

// The candidates one at a time, strongest red first: the first trusted "marked" answer ends the
// reading and at most kMaxAsked cells are asked; every cell not asked is cleared in out.
std::vector<Answer> ask_strongest(CScoreInfer& reader, const std::vector<Candidate>& cands, std::vector<int>& out,
                                  int n, int net, int mean, int diag) {
    std::vector<Answer> answers;
    const std::vector<int> order = cells_by_count(out, n);
    bool stop = false;
    for (size_t k = 0; k < order.size(); ++k) {
        const int cell = order[k];
        int& v = out[static_cast<size_t>(cell)];
        if (stop) {
            v = 0;
            continue;
        }
        const cv::Mat& crop =
            std::find_if(cands.begin(), cands.end(), [&](const Candidate& c) { return c.cell == cell; })->crop;
        CnnRes res = reader.infer(crop, net);
        check_answer(res);
        if (res.vecClassIds[0] == kClassMarked) {
            if (res.vecClassIds[1] == kClassBlank && res.vecScores[0] - res.vecScores[1] < kMinMarkedLead &&
                v > kMaxRedPerDiag * diag)
                v = 0;
            else
                stop = true;
        } else if (res.vecClassIds[0] == kClassOtherInk && res.vecClassIds[1] == kClassMarked) {
            CnnRes again = reader.infer(quarn::stretch_cell_contrast(crop, mean), net);
            check_answer(again);
            if (again.vecClassIds[0] == kClassMarked) res = again;
        }
        answers.push_back({cell, res});
        if (k + 1 >= kMaxAsked) stop = true;
    }
    return answers;
}

}  // namespace

int CScoreInfer::infer_score_box(cv::Mat& page, cv::Rect box, unsigned int index, int n, int mode, int batch,
                                 std::vector<int>& out) {
    if (n <= 0 || out.size() < static_cast<size_t>(n)) return -1;
    try {
        cv::Mat region = page(box);
        if (region.empty() || region.channels() != 3) return 2;
        const cv::Mat boxImg = region.clone();

        quarn::ScoreBoxWork work = quarn::prepare_score_box(boxImg, n, mode);
        const int mean = work.mean;
        cv::Mat& binary = work.binary;

        int diag = 0;
        std::vector<int> counts;
        std::vector<Candidate> cands;
        for (int i = 0; i < n; ++i) {
            const cv::Rect& r = work.inner[static_cast<size_t>(i)];
            if (r.width < quarn::kMinCellSide || r.height < quarn::kMinCellSide) continue;
            if (diag == 0) diag = static_cast<int>(std::sqrt(static_cast<double>(r.width) * r.width + r.height * r.height));
            cv::Mat mask = binary(r);
            const int count = color_img(boxImg(r), mask);
            if (count != 0) counts.push_back(count);
            if (count > kMinRedCount) {
                out[static_cast<size_t>(i)] = count;
                cands.push_back({i, boxImg(r).clone()});
            } else {
                out[static_cast<size_t>(i)] = 0;
            }
        }

        if (counts.size() > kMinCountsForOutliers && counts.size() > static_cast<size_t>(n / 3) && mode % 2 == 0) {
            const std::vector<int> keep = quarn::outstanding_counts(counts, n);
            std::vector<Candidate> kept;
            for (Candidate& c : cands) {
                int& v = out[static_cast<size_t>(c.cell)];
                if (std::find(keep.begin(), keep.end(), v) != keep.end()) kept.push_back(std::move(c));
                else v = 0;
            }
            cands = std::move(kept);
        }
        if (cands.empty()) return 0;

        const int net = static_cast<int>(index);
        const std::vector<Answer> answers =
            batch != 0 ? ask_all(*this, cands, net) : ask_strongest(*this, cands, out, n, net, mean, diag);
        if (answers.empty()) return 0;
        for (const Answer& a : answers) check_answer(a.res);

        if (mode != 0 && n == 1 && answers.front().res.vecClassIds[0] != kClassMarked) out[0] = 0;

        for (const Answer& a : answers) {
            int& v = out[static_cast<size_t>(a.cell)];
            const int top = a.res.vecClassIds[0];
            if (top == kClassMarked) continue;
            if (top == kClassBlot && a.res.vecScores[0] < kMaxBlotScore && a.res.vecClassIds[1] == kClassMarked &&
                quarn::sparse_red_fill(binary(work.inner[static_cast<size_t>(a.cell)])))
                continue;
            v = 0;
        }
        return 0;
    } catch (...) {
        // A red count left in a cell would read as a mark: a failed box marks nothing.
        std::fill(out.begin(), out.begin() + n, 0);
        return -1;
    }
}
