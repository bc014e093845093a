/*
 * Builds a FLANN index over the template descriptors once, then turns each one-nearest-neighbour
 * search into DMatch records.
 */
#include "registration/descriptor_index.h"

#include <cmath>

#include "registration/feature_detector.h"
#include "registration/fixed_rng.h"

namespace quarn {

DescriptorIndex::DescriptorIndex(const cv::Mat& descriptors) : descriptors_(descriptors) {
    // Must be alive before build, which draws random numbers for its trees; index_ is therefore
    // filled here, not in the initialiser list.
    const FixedRngScope fixedRng;
    index_.build(descriptors_, *feature_index_params());
}

void DescriptorIndex::nearest(const cv::Mat& query, std::vector<cv::DMatch>& matches) const {
    matches.clear();
    if (query.rows == 0) return;
    cv::Mat indices(query.rows, 1, CV_32SC1);
    cv::Mat dists(query.rows, 1, CV_32FC1);
    index_.knnSearch(query, indices, dists, 1, *feature_search_params());
    matches.reserve(query.rows);
    for (int i = 0; i < query.rows; ++i) {
        // A negative index means no neighbour was found, so matches can be shorter than query.
        const int idx = indices.at<int>(i, 0);
        // FLANN reports squared distances, the matcher their roots.
        if (idx >= 0) matches.emplace_back(i, idx, 0, std::sqrt(dists.at<float>(i, 0)));
    }
}

}  // namespace quarn
