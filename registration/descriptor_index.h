// The nearest-descriptor search over one template window's descriptors, trained once when the
// template is prepared and then searched for every scan window matched against it.
//
// A FlannBasedMatcher given the template descriptors at every match builds its randomised k-d
// trees anew each time (a tenth of identification's time went to that); this index builds the
// same trees once, from the same fixed random state, so every search answers exactly as the
// matcher did. Searching writes nothing of the index (FLANN keeps its search heap per thread), so
// one index serves every matcher that shares it, from any thread.
#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>

namespace quarn {

class DescriptorIndex {
public:
    // descriptors: one row of 32-bit floats per keypoint, at least one row; kept by reference.
    explicit DescriptorIndex(const cv::Mat& descriptors);
    DescriptorIndex(const DescriptorIndex&) = delete;
    DescriptorIndex& operator=(const DescriptorIndex&) = delete;

    // For every row of query its nearest template descriptor, as FlannBasedMatcher::match gives
    // it: query row, template row, distance. query: rows of 32-bit floats of the same width.
    void nearest(const cv::Mat& query, std::vector<cv::DMatch>& matches) const;

private:
    cv::Mat descriptors_;
    // Searched through a const index: knnSearch is declared non-const but reads the trees only.
    mutable cv::flann::Index index_;
};

}  // namespace quarn
