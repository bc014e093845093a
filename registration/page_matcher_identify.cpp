// Anchor-based identification: which template page a scan shows, in which orientation, and the
// affine between them, from the page's anchor points, anchor areas, text blocks and cross marks;
// the choice among the attempts, and the estimation that ends each attempt.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "registration/affine2d_estimator.h"
#include "registration/fixed_rng.h"
#include "registration/identify_rules.h"
#include "registration/page_agreement.h"
#include "registration/page_matcher.h"

namespace {

// Scans smaller than this on either side carry too little to find anchors in.
constexpr int kMinScanSide = 200;
// Largest difference of the long/short side ratios of scan and page.
constexpr double kMaxAspectDifference = 0.2;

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

int score_of(const analysis::MatchResult& r) { return quarn::page_score(r.matched, r.total); }

bool acceptable(const analysis::MatchResult& r, bool full) { return quarn::page_acceptable(r.matched, r.total, full); }

void log_kept(int page, const std::vector<analysis::MatchResult>& found) {
    for (const analysis::MatchResult& r : found) {
        QLOG(Info) << page << " max:" << r.total << " match:" << r.matched << "dir :" << r.orientation;
    }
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

    // The same scan must give the same record whatever ran on this thread before.
    const quarn::FixedRngScope fixedRng;
    std::vector<int> pages(vecTpPages.size());
    for (size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<int>(i);
    const std::vector<std::vector<analysis::MatchResult>> found = search(gray, pages, full, true);
    quarn::AgreementScan scan(gray);
    std::vector<analysis::MatchResult> results(vecTpPages.size());
    for (size_t i = 0; i < results.size(); ++i) {
        log_kept(static_cast<int>(i), found[i]);
        const int best = choose_orientation(scan, found[i]);
        if (best >= 0) results[i] = found[i][best];
    }
    const int chosen = choose_page(scan, results, full);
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
    const quarn::FixedRngScope fixedRng;
    const std::vector<analysis::MatchResult> found = search(gray, {page}, full, false).front();
    out.matched = 0;
    log_kept(page, found);
    quarn::AgreementScan scan(gray);
    const int best = choose_orientation(scan, found);
    if (best < 0) return 1;
    out = found[best];
    return 0;
}

int CPageMatcher::choose_orientation(const cv::Mat& gray, const std::vector<analysis::MatchResult>& found) {
    quarn::AgreementScan scan(gray);
    return choose_orientation(scan, found);
}

int CPageMatcher::choose_orientation(quarn::AgreementScan& scan, const std::vector<analysis::MatchResult>& found) {
    // Most matched anchors wins, and never one with none.
    int bestMatched = 0;
    for (const analysis::MatchResult& r : found) bestMatched = std::max(bestMatched, r.matched);
    if (bestMatched == 0) return -1;
    std::vector<size_t> tied;
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i].matched == bestMatched) tied.push_back(i);
    }
    if (tied.size() == 1 || !can_break_ties()) return static_cast<int>(tied.front());
    return static_cast<int>(break_tie(scan, found, tied, "dir"));
}

int CPageMatcher::choose_page(const cv::Mat& gray, const std::vector<analysis::MatchResult>& results, bool full) {
    quarn::AgreementScan scan(gray);
    return choose_page(scan, results, full);
}

int CPageMatcher::choose_page(quarn::AgreementScan& scan, const std::vector<analysis::MatchResult>& results, bool full) {
    // Equal scores keep the earliest page unless the template images tell them apart; a better
    // page that is not acceptable blocks nothing.
    int best = kNoScore;
    std::vector<size_t> tied;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].mathed || !acceptable(results[i], full)) continue;
        const int score = score_of(results[i]);
        if (score > best) {
            best = score;
            tied.clear();
        }
        if (score == best) tied.push_back(i);
    }
    if (tied.empty()) return -1;
    if (tied.size() == 1 || !can_break_ties()) return static_cast<int>(tied.front());
    return static_cast<int>(break_tie(scan, results, tied, "page"));
}

bool CPageMatcher::can_break_ties() const {
    if (vecTpPages.empty() || vecAgreementImages.size() != vecTpPages.size()) return false;
    for (const cv::Mat& m : vecAgreementImages)
        if (m.empty()) return false;
    return true;
}

size_t CPageMatcher::break_tie(quarn::AgreementScan& scan, const std::vector<analysis::MatchResult>& results,
                               const std::vector<size_t>& candidates, const char* tag) {
    size_t chosen = candidates.front();
    double bestAgreement = -2;  // below any correlation
    for (size_t i : candidates) {
        const analysis::MatchResult& r = results[i];
        const preinfo::PaperTemplateInfo& page = vecTpPages[r.templateIndex];
        const double a = scan.agreement(vecAgreementImages[r.templateIndex], cv::Size(page.width, page.height),
                                        r.affineInv);
        QLOG(Info) << " tie of " << r.matched << " matched, page " << r.templateIndex << " dir :" << r.orientation
                   << " agreement with the template page: " << a;
        if (a > bestAgreement) {
            bestAgreement = a;
            chosen = i;
        }
    }
    QLOG(Info) << " tie broken by the template page: " << tag << " page " << results[chosen].templateIndex
               << " dir :" << results[chosen].orientation;
    return chosen;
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
