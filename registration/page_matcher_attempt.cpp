// One identification attempt, a template page in one orientation, in steps: the size and shape
// tests, the pairs of each anchor source, and the estimation over all pairs.
#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "common/logger.h"
#include "registration/fixed_rng.h"
#include "registration/identify_attempt.h"
#include "registration/page_matcher.h"

namespace {

// A page whose long/short ratio is within this of 1 may lie either way round in the scan.
constexpr double kSquareTolerance = 0.15;

void copy_affine(const cv::Mat& m, double (&out)[6]) {
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) out[r * 3 + c] = m.at<double>(r, c);
    }
}

template <class T>
void append(std::vector<T>& to, std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

void append_found(analysis::LocationResult& to, analysis::LocationResult& from) {
    append(to.vecLocationPoint, from.vecLocationPoint);
    append(to.vecLocationArea, from.vecLocationArea);
    append(to.vecLocationCrossPoint, from.vecLocationCrossPoint);
}

}  // namespace

int CPageMatcher::begin_attempt(const cv::Mat& gray, int page, int code, bool full, Attempt& a) {
    const preinfo::PaperTemplateInfo& tp = vecTpPages.at(page);
    const int sizeCheck = check_image_size(gray, tp);
    if (sizeCheck != 0) return sizeCheck;

    const double W = tp.width;
    const double H = tp.height;
    // A clearly oblong page shows its long side along the scan's long side when upright or upside
    // down, across it when turned.
    if (std::fabs(1.0 - std::max(W, H) / std::min(W, H)) > kSquareTolerance) {
        const bool wide = W > H;
        const bool expectWide = (code & 5) ? gray.cols > gray.rows : gray.cols < gray.rows;
        if (wide != expectWide) return 1;
    }
    a.page = page;
    a.code = code;
    a.full = full;
    a.scale = std::sqrt(static_cast<double>(gray.rows) * gray.rows + static_cast<double>(gray.cols) * gray.cols) /
              std::sqrt(W * W + H * H);
    a.anchors[Attempt::kPoints] = static_cast<int>(tp.vecLocationPoint.size());
    a.anchors[Attempt::kAreas] = static_cast<int>(page_features(vecAreaFeatures, tp.index).size());
    a.anchors[Attempt::kBlocks] = full ? static_cast<int>(page_features(vecBlockFeatures, tp.index).size()) : 0;
    a.anchors[Attempt::kCrosses] = static_cast<int>(tp.vecLocationCrossPoint.size());
    // Plain mode searches no text blocks.
    a.done[Attempt::kBlocks] = !full;
    return 0;
}

void CPageMatcher::run_source(const cv::Mat& gray, Attempt& a, int source) {
    const preinfo::PaperTemplateInfo& tp = vecTpPages.at(a.page);
    Attempt::Pairs& p = a.pairs[source];
    analysis::LocationResult& found = a.found[source];
    const int base = a.base(source);
    switch (source) {
        case Attempt::kPoints:
            match_lc_points(gray, tp, a.scale, a.code, p.key, p.value, p.label, found.vecLocationPoint, base);
            break;
        case Attempt::kAreas:
            if (a.areasSearched < a.anchors[source]) {
                const size_t k = static_cast<size_t>(a.areasSearched++);
                match_lc_area(gray, tp, vecAreaFeatures, k, a.scale, a.code, p.key, p.value, p.label,
                              found.vecLocationArea, base);
            }
            if (a.areasSearched < a.anchors[source]) return;
            break;
        case Attempt::kBlocks:
            if (a.full) {
                match_text_blocks(gray, tp, vecBlockFeatures, a.scale, a.code, p.key, p.value, p.label,
                                  found.vecLocationArea, base);
            }
            break;
        default:
            match_location_crosses(gray, tp, a.scale, a.code, p.key, p.value, p.label,
                                   found.vecLocationCrossPoint, base);
            break;
    }
    a.done[source] = true;
}

int CPageMatcher::finish_attempt(Attempt& a, analysis::MatchResult& out) {
    std::vector<cv::Point2d> key;
    std::vector<cv::Point2d> value;
    std::vector<int> label;
    for (const Attempt::Pairs& p : a.pairs) {
        key.insert(key.end(), p.key.begin(), p.key.end());
        value.insert(value.end(), p.value.begin(), p.value.end());
        label.insert(label.end(), p.label.begin(), p.label.end());
    }
    for (analysis::LocationResult& f : a.found) append_found(out.location, f);

    int inliers = 0;
    cv::Mat mask;
    const int r = confirm_location_info(key, value, inliers, mask);
    if (r != 0) return r;
    QLOG(Info) << "confirm_location_info over";

    std::set<int> matchedLabels;
    const unsigned char* m = mask.ptr<unsigned char>(0);
    for (size_t i = 0; i < label.size() && i < mask.total(); ++i) {
        if (m[i]) matchedLabels.insert(label[i]);
    }
    out.mathed = true;
    out.templateIndex = a.page;
    out.orientation = a.code;
    out.matched = static_cast<int>(matchedLabels.size());
    out.scale = dScale;
    out.total = a.total();
    copy_affine(matAffine, out.affine);
    copy_affine(matAffineInv, out.affineInv);
    return 0;
}

int CPageMatcher::identifi_with_angle(const cv::Mat& gray, int page, int code, analysis::MatchResult& out,
                                      bool full) {
    // The same scan must give the same pairs whatever ran on this thread before.
    const quarn::FixedRngScope fixedRng;
    try {
        out.mathed = false;
        Attempt a;
        const int r = begin_attempt(gray, page, code, full, a);
        if (r != 0) return r;
        // Found marks reach the record as each source is searched, so that those found before an
        // error stay in it.
        for (int source = 0; source < Attempt::kSources; ++source) {
            while (!a.done[source]) run_source(gray, a, source);
            append_found(out.location, a.found[source]);
        }
        return finish_attempt(a, out);
    } catch (const std::exception& e) {
        QLOG(Trace) << "identifi_with_angle catch error :" << e.what();
    } catch (...) {
        QLOG(Trace) << "identifi_with_angle catch some error";
    }
    return 1;
}
