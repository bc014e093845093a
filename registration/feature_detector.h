// The one place where the keypoint detector and the descriptor matcher of the registration
// steps are chosen. SIFT stands in for the SURF detector the design describes (xfeatures2d is
// not available); its parameters are made here once.
#pragma once

#include <vector>

#include <opencv2/features2d.hpp>

namespace quarn {

// Window and template features: float descriptors, orientation estimated, whole image.
cv::Ptr<cv::Feature2D> create_feature_detector();

// Nearest-descriptor matcher: FLANN KD-tree of 4 trees, 32 checks per search.
cv::Ptr<cv::DescriptorMatcher> create_feature_matcher();

// FLANN matcher at OpenCV's default index and search parameters.
cv::Ptr<cv::DescriptorMatcher> create_default_feature_matcher();

// Blurs an 8-bit grey image with the 5 x 5 Gaussian used before every feature detection.
void blur_for_features(const cv::Mat& src, cv::Mat& dst);

// Keypoints and descriptors of the whole image, blurred first, from one detector.
void describe_blurred(const cv::Ptr<cv::Feature2D>& detector, const cv::Mat& image,
                      std::vector<cv::KeyPoint>& keyPts, cv::Mat& descriptors);

}  // namespace quarn
