// The one place where the keypoint detector and the descriptor matcher of the registration
// steps are chosen. SIFT stands in for the SURF detector the design describes (xfeatures2d is
// not available); its parameters are made here once.
#pragma once

#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>

namespace quarn {

// Window and template features: float descriptors, orientation estimated, whole image.
cv::Ptr<cv::Feature2D> create_feature_detector();

// Nearest-descriptor matcher: FLANN KD-tree of 4 trees, 32 checks per search.
cv::Ptr<cv::DescriptorMatcher> create_feature_matcher();

// The index and search parameters of that matcher, for an index trained once (DescriptorIndex).
cv::Ptr<cv::flann::IndexParams> feature_index_params();
cv::Ptr<cv::flann::SearchParams> feature_search_params();

// FLANN matcher at OpenCV's default index and search parameters.
cv::Ptr<cv::DescriptorMatcher> create_default_feature_matcher();

// A feature detector owned by one object: a copy of the object gets a detector of its own.
class OwnFeatureDetector {
public:
    OwnFeatureDetector() : detector_(create_feature_detector()) {}
    OwnFeatureDetector(const OwnFeatureDetector&) : OwnFeatureDetector() {}
    OwnFeatureDetector& operator=(const OwnFeatureDetector&) { return *this; }
    cv::Feature2D& operator*() const { return *detector_; }
    cv::Feature2D* operator->() const { return detector_.get(); }

private:
    cv::Ptr<cv::Feature2D> detector_;
};

// Blurs an 8-bit grey image with the 5 x 5 Gaussian used before every feature detection.
void blur_for_features(const cv::Mat& src, cv::Mat& dst);

// Keypoints and descriptors of the whole image, blurred first, from one detector.
void describe_blurred(const cv::Ptr<cv::Feature2D>& detector, const cv::Mat& image,
                      std::vector<cv::KeyPoint>& keyPts, cv::Mat& descriptors);

}  // namespace quarn
