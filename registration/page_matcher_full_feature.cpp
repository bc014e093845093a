// Whole-page feature matching: registers a scan onto one template page without anchors, from
// the features of both whole pages at a reduced working size.
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "registration/feature_detector.h"
#include "registration/fixed_rng.h"
#include "registration/gms_filter.h"
#include "registration/page_matcher.h"

namespace {

// Code for a template page without a readable image (or an unusable working size): no working
// size exists, so nothing can be matched.
constexpr int kNoTemplateImage = 2;
constexpr int kTooFewMatches = 1;
constexpr size_t kMinMatches = 3;
constexpr double kProbeLength = 1000.0;

// The image's own proportions with its longer side brought to longSide.
cv::Size working_size(int width, int height, int longSide) {
    if (width > height) return {longSide, height * longSide / width};
    return {width * longSide / height, longSide};
}

void copy_affine(const double (&m)[6], double (&out)[6]) {
    for (int i = 0; i < 6; ++i) out[i] = m[i];
}

}  // namespace

int CPageMatcher::template_full_feature_mathch(const cv::Mat& img, unsigned int t,
                                               analysis::MatchResult& res, int longSide) {
    if (t >= vecTpPages.size() || longSide <= 0) return kNoTemplateImage;
    const cv::Mat imgTp = cv::imread(vecTpPages[t].pageName, cv::IMREAD_GRAYSCALE);
    if (imgTp.empty()) return kNoTemplateImage;
    CV_Assert(!img.empty());

    // Each image keeps its own proportions: a quarter-turned scan squeezed into the template's
    // proportions would be stretched along one axis and fail the scale test of the estimate.
    const cv::Size tpSize = working_size(imgTp.cols, imgTp.rows, longSide);
    const cv::Size scanSize = working_size(img.cols, img.rows, longSide);
    if (tpSize.area() <= 0 || scanSize.area() <= 0) return kNoTemplateImage;

    cv::Mat imgTpResize;
    cv::Mat imgResize;
    cv::resize(imgTp, imgTpResize, tpSize, 0, 0, cv::INTER_AREA);
    cv::resize(img, imgResize, scanSize, 0, 0, cv::INTER_AREA);

    const cv::Ptr<cv::Feature2D> pDetector = quarn::create_feature_detector();
    std::vector<cv::KeyPoint> vecKeyPtsTp;
    std::vector<cv::KeyPoint> vecKeyPts;
    cv::Mat descriptorTp;
    cv::Mat descriptor;
    quarn::describe_blurred(pDetector, imgTpResize, vecKeyPtsTp, descriptorTp);
    quarn::describe_blurred(pDetector, imgResize, vecKeyPts, descriptor);

    std::vector<cv::DMatch> matches;
    if (descriptorTp.rows > 0 && descriptor.rows > 0) {
        const quarn::FixedRngScope fixedRng;
        quarn::create_feature_matcher()->match(descriptor, descriptorTp, matches);
    }
    std::vector<cv::DMatch> vecMatchesGMS;
    quarn::match_gms(scanSize, tpSize, vecKeyPts, vecKeyPtsTp, matches, vecMatchesGMS, true, true,
                     quarn::kGmsThresholdFactor);
    matches.swap(vecMatchesGMS);
    if (matches.size() < kMinMatches) return kTooFewMatches;

    std::vector<cv::Point2d> from;
    std::vector<cv::Point2d> to;
    for (const cv::DMatch& m : matches) {
        from.emplace_back(vecKeyPtsTp[m.trainIdx].pt);
        to.emplace_back(vecKeyPts[m.queryIdx].pt);
    }
    int count = 0;
    cv::Mat inliers;
    const int r = confirm_location_info(from, to, count, inliers);
    if (r != 0) return r;
    QLOG(Info) << "confirm_location_info over";

    // From working pixels back to full pixels of either image.
    const double sxt = static_cast<double>(tpSize.width) / imgTp.cols;
    const double syt = static_cast<double>(tpSize.height) / imgTp.rows;
    const double sxs = static_cast<double>(scanSize.width) / img.cols;
    const double sys = static_cast<double>(scanSize.height) / img.rows;
    const cv::Mat& A = matAffine;
    const cv::Mat& B = matAffineInv;
    const double toScan[6] = {A.at<double>(0, 0) * sxt / sxs, A.at<double>(0, 1) * syt / sxs,
                              A.at<double>(0, 2) / sxs,       A.at<double>(1, 0) * sxt / sys,
                              A.at<double>(1, 1) * syt / sys, A.at<double>(1, 2) / sys};
    const double toTemplate[6] = {B.at<double>(0, 0) * sxs / sxt, B.at<double>(0, 1) * sys / sxt,
                                  B.at<double>(0, 2) / sxt,       B.at<double>(1, 0) * sxs / syt,
                                  B.at<double>(1, 1) * sys / syt, B.at<double>(1, 2) / syt};
    // The scale as the estimation measures it: the length of a mapped template x-axis segment.
    const double scale = std::hypot(toScan[0] * kProbeLength, toScan[3] * kProbeLength) /
                         kProbeLength;

    res.mathed = true;
    res.templateIndex = static_cast<int>(t);
    res.orientation = 0;
    res.matched = count;
    res.scale = scale;
    copy_affine(toScan, res.affine);
    copy_affine(toTemplate, res.affineInv);
    return 0;
}
