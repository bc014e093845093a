// Anchor-based identification: which template page a scan shows, in which orientation, and the
// affine between them, from the page's anchor points, anchor areas, text blocks and cross marks.
#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "registration/affine2d_estimator.h"
#include "registration/fixed_rng.h"
#include "registration/page_matcher.h"

namespace {

// Scans smaller than this on either side carry too little to find anchors in.
constexpr int kMinScanSide = 200;
// Largest difference of the long/short side ratios of scan and page.
constexpr double kMaxAspectDifference = 0.2;
// A page whose long/short ratio is within this of 1 may lie either way round in the scan.
constexpr double kSquareTolerance = 0.15;

// Full mode: a page is acceptable when more than this share of its anchors matched.
constexpr double kFullModeMinShare = 0.2;
// Plain mode: a page is acceptable when it matched at least this many more anchors than it missed.
constexpr int kPlainModeMinScore = 1;
constexpr int kNoScore = -10000;

// The estimation: RANSAC threshold (scan pixels) and confidence, the minimum pairs and inliers.
constexpr double kEstimateThreshold = 4.0;
constexpr double kEstimateConfidence = 0.99;
constexpr int kMinPairs = 3;
constexpr int kMinInliers = 3;
// Side of the triangle whose mapped sides measure the estimate's magnification.
constexpr float kProbeSide = 1000.f;
// Largest difference between the magnifications along x, y and the diagonal: paper is not
// stretched more than that by a scanner, a larger one is a wrong estimate.
constexpr double kMaxScaleDifference = 0.15;

constexpr int kOrientations[] = {1, 2, 4, 8};

void copy_affine(const cv::Mat& m, double (&out)[6]) {
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) out[r * 3 + c] = m.at<double>(r, c);
    }
}

int score_of(const analysis::MatchResult& r) { return 2 * r.matched - r.total; }

bool acceptable(const analysis::MatchResult& r, bool full) {
    if (full) return r.matched > kFullModeMinShare * r.total;
    return score_of(r) >= kPlainModeMinScore;
}

}  // namespace

int CPageMatcher::thread_identify(const cv::Mat& img, analysis::MatchResult& out, bool full) {
    QLOG(Debug) << "CPageMatcher::thread_identify" << " get in!";
    if (img.empty()) {
        QLOG(Info) << " img.empty()";
        QLOG(Debug) << "CPageMatcher::thread_identify" << " return " << 1;
        return 1;
    }
    if (vecTpPages.empty()) {
        QLOG(Debug) << "CPageMatcher::thread_identify" << " return " << 2;
        return 2;
    }
    cv::Mat gray = img;
    if (img.channels() != 1) cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);

    std::vector<analysis::MatchResult> results(vecTpPages.size());
    for (size_t i = 0; i < vecTpPages.size(); ++i) {
        identifi(gray, static_cast<int>(i), results[i], full);
    }

    // Equal scores keep the earliest page; a better page that is not acceptable blocks nothing.
    int best = kNoScore;
    int chosen = -1;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].mathed) continue;
        const int score = score_of(results[i]);
        if (score > best && acceptable(results[i], full)) {
            best = score;
            chosen = static_cast<int>(i);
        }
    }
    QLOG(Info) << " matchedIndex :" << chosen;

    if (chosen >= 0) {
        const preinfo::PaperTemplateInfo& page = vecTpPages[chosen];
        const cv::Mat inv(2, 3, CV_64F, results[chosen].affineInv);
        if (check_affine_matix(inv, gray.cols, gray.rows, page.width, page.height, true, true)) {
            out = results[chosen];
            QLOG(Debug) << "CPageMatcher::thread_identify" << " return " << 0;
            return 0;
        }
    }
    QLOG(Info) << "matchIndex: " << chosen << " check_affine_matix failed!";
    out.status = analysis::kStatusNotMatched;
    QLOG(Debug) << "CPageMatcher::thread_identify" << " return " << 6;
    return 6;
}

int CPageMatcher::identifi(const cv::Mat& gray, int page, analysis::MatchResult& out, bool full) {
    std::vector<analysis::MatchResult> found;
    for (int code : kOrientations) {
        analysis::MatchResult r;
        if (identifi_with_angle(gray, page, code, r, full) == 0) found.push_back(r);
    }
    out.matched = 0;
    // Most matched anchors wins; among equals the earlier orientation, and never one with none.
    const analysis::MatchResult* best = nullptr;
    int bestMatched = 0;
    for (const analysis::MatchResult& r : found) {
        QLOG(Info) << page << " max:" << r.total << " match:" << r.matched << "dir :"
                   << r.orientation;
        if (r.matched > bestMatched) {
            bestMatched = r.matched;
            best = &r;
        }
    }
    if (!best) return 1;
    out = *best;
    return 0;
}

int CPageMatcher::check_image_size(const cv::Mat& img, const preinfo::PaperTemplateInfo& page) {
    if (img.cols < kMinScanSide || img.rows < kMinScanSide) return 3;
    // A page without a size has no shape to compare with (and must not be divided by).
    if (page.width <= 0 || page.height <= 0) return 4;
    const double scanRatio =
        static_cast<double>(std::max(img.cols, img.rows)) / std::min(img.cols, img.rows);
    const double pageRatio = static_cast<double>(std::max(page.width, page.height)) /
                             std::min(page.width, page.height);
    return std::fabs(scanRatio - pageRatio) > kMaxAspectDifference ? 4 : 0;
}

int CPageMatcher::identifi_with_angle(const cv::Mat& gray, int page, int code,
                                      analysis::MatchResult& out, bool full) {
    // The anchor areas are matched on this thread; the same scan must give the same pairs.
    const quarn::FixedRngScope fixedRng;
    try {
        out.mathed = false;
        const preinfo::PaperTemplateInfo& tp = vecTpPages.at(page);
        const int sizeCheck = check_image_size(gray, tp);
        if (sizeCheck != 0) return sizeCheck;

        const double W = tp.width;
        const double H = tp.height;
        const double s = std::sqrt(static_cast<double>(gray.rows) * gray.rows +
                                   static_cast<double>(gray.cols) * gray.cols) /
                         std::sqrt(W * W + H * H);

        // A clearly oblong page shows its long side along the scan's long side when upright or
        // upside down, across it when turned.
        if (std::fabs(1.0 - std::max(W, H) / std::min(W, H)) > kSquareTolerance) {
            const bool wide = W > H;
            const bool expectWide = (code & 5) ? gray.cols > gray.rows : gray.cols < gray.rows;
            if (wide != expectWide) return 1;
        }

        std::vector<cv::Point2d> key;
        std::vector<cv::Point2d> value;
        std::vector<int> label;
        const int areas = static_cast<int>(page_features(vecAreaFeatures, tp.index).size());
        const int blocks = static_cast<int>(page_features(vecBlockFeatures, tp.index).size());
        int base = 0;
        int r = match_lc_points(gray, tp, s, code, key, value, label,
                                out.location.vecLocationPoint, base);
        if (r != 0) return r;
        base += static_cast<int>(tp.vecLocationPoint.size());
        r = match_lc_areas(gray, tp, vecAreaFeatures, s, code, key, value, label,
                           out.location.vecLocationArea, base);
        if (r != 0) return r;
        base += areas;
        if (full) {
            r = match_text_blocks(gray, tp, vecBlockFeatures, s, code, key, value, label,
                                  out.location.vecLocationArea, base);
            if (r != 0) return r;
            base += blocks;
        }
        r = match_location_crosses(gray, tp, s, code, key, value, label,
                                   out.location.vecLocationCrossPoint, base);
        if (r != 0) return r;

        int inliers = 0;
        cv::Mat mask;
        r = confirm_location_info(key, value, inliers, mask);
        if (r != 0) return r;
        QLOG(Info) << "confirm_location_info over";

        std::set<int> matchedLabels;
        const unsigned char* m = mask.ptr<unsigned char>(0);
        for (size_t i = 0; i < label.size() && i < mask.total(); ++i) {
            if (m[i]) matchedLabels.insert(label[i]);
        }

        out.mathed = true;
        out.templateIndex = page;
        out.orientation = code;
        out.matched = static_cast<int>(matchedLabels.size());
        out.scale = dScale;
        out.total = static_cast<int>(tp.vecLocationPoint.size()) + areas +
                    static_cast<int>(tp.vecLocationCrossPoint.size()) + (full ? blocks : 0);
        copy_affine(matAffine, out.affine);
        copy_affine(matAffineInv, out.affineInv);
        return 0;
    } catch (const std::exception& e) {
        QLOG(Trace) << "identifi_with_angle catch error :" << e.what();
    } catch (...) {
        QLOG(Trace) << "identifi_with_angle catch some error";
    }
    return 1;
}

int CPageMatcher::confirm_location_info(const std::vector<cv::Point2d>& from,
                                        const std::vector<cv::Point2d>& to, int& count,
                                        cv::Mat& mask) {
    if (from.size() < kMinPairs || to.size() < kMinPairs) return 5;
    std::vector<cv::Point2f> fromF(from.begin(), from.end());
    std::vector<cv::Point2f> toF(to.begin(), to.end());

    cv::Mat model;
    cv::Mat inliers;
    const int n = estimateAffine2D_Out(fromF, toF, model, inliers, kEstimateThreshold,
                                       kEstimateConfidence);
    if (n < kMinInliers) return 1;
    // Kept before the test below: a rejected estimate stays here while the inverse and the
    // scale keep the last accepted one.
    matAffine = model.clone();

    const cv::Point2f src[3] = {{0.f, 0.f}, {kProbeSide, 0.f}, {0.f, kProbeSide}};
    cv::Point2f dst[3];
    for (int i = 0; i < 3; ++i) dst[i] = map_point(matAffine, src[i]);
    const double dSrc[3] = {point_distance(src[0], src[1]), point_distance(src[0], src[2]),
                            point_distance(src[1], src[2])};
    const double dDst[3] = {point_distance(dst[0], dst[1]), point_distance(dst[0], dst[2]),
                            point_distance(dst[1], dst[2])};
    double scales[3];
    for (int i = 0; i < 3; ++i) scales[i] = dDst[i] / dSrc[i];
    const double spread = std::max({std::fabs(scales[0] - scales[1]),
                                    std::fabs(scales[0] - scales[2]),
                                    std::fabs(scales[1] - scales[2])});
    if (!(spread <= kMaxScaleDifference)) return 1;

    matAffineInv = cv::getAffineTransform(dst, src);
    dScale = scales[0];
    count = n;
    mask = inliers;
    return 0;
}
