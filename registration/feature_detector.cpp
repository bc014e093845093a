/*
 * Makes the SIFT detector and the FLANN matchers, and blurs an image before describing it. The k-d
 * tree parameters come from two functions that both create_feature_matcher and DescriptorIndex
 * call, so a change to them reaches both searches alike.
 */
#include "registration/feature_detector.h"

#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>

namespace quarn {

namespace {
// SURF is described with 3 layers per octave; SIFT's octave count follows the image size.
constexpr int kOctaveLayers = 3;
constexpr double kContrastThreshold = 0.04;
constexpr double kEdgeThreshold = 10;
constexpr double kSigma = 1.6;
constexpr int kKdTrees = 4;
constexpr int kChecks = 32;
constexpr int kBlurKernel = 5;
}  // namespace

cv::Ptr<cv::Feature2D> create_feature_detector()
{
    // The leading 0 sets no limit on the number of keypoints kept.
    return cv::SIFT::create(0, kOctaveLayers, kContrastThreshold, kEdgeThreshold, kSigma);
}

cv::Ptr<cv::DescriptorMatcher> create_feature_matcher()
{
    return cv::makePtr<cv::FlannBasedMatcher>(feature_index_params(), feature_search_params());
}

cv::Ptr<cv::flann::IndexParams> feature_index_params()
{
    return cv::makePtr<cv::flann::KDTreeIndexParams>(kKdTrees);
}

cv::Ptr<cv::flann::SearchParams> feature_search_params()
{
    return cv::makePtr<cv::flann::SearchParams>(kChecks);
}

cv::Ptr<cv::DescriptorMatcher> create_default_feature_matcher()
{
    return cv::makePtr<cv::FlannBasedMatcher>();
}

void blur_for_features(const cv::Mat& src, cv::Mat& dst)
{
    // Sigma 0 lets OpenCV derive it from the kernel side: 0.3 * ((5 - 1) * 0.5 - 1) + 0.8 = 1.1.
    cv::GaussianBlur(src, dst, cv::Size(kBlurKernel, kBlurKernel), 0);
}

void describe_blurred(const cv::Ptr<cv::Feature2D>& detector, const cv::Mat& image,
                      std::vector<cv::KeyPoint>& keyPts, cv::Mat& descriptors)
{
    // A separate buffer leaves the caller's image unblurred.
    cv::Mat blurred;
    blur_for_features(image, blurred);
    detector->detectAndCompute(blurred, cv::noArray(), keyPts, descriptors);
}

}  // namespace quarn
