// The rules by which a scan window is accepted as showing an anchor area or text block, shared by
// the matching by features and the matching of printed areas by patches.
#pragma once

#include <algorithm>
#include <cstddef>

namespace quarn {

// RANSAC over the window's matches: reprojection threshold (window pixels) and confidence.
constexpr double kAreaRansacThresh = 2.0;
constexpr double kAreaRansacConfidence = 0.99;
// Fewer matches than this give no estimate.
constexpr size_t kMinAreaMatches = 3;
constexpr double kMinAreaInliers = 5;
constexpr double kMinAreaInlierShare = 0.1;

// Accepted with more inliers than kMinAreaInliers and than kMinAreaInlierShare of the template
// window's keypoints.
inline bool enough_area_inliers(int inliers, size_t templateKeyPoints) {
    return inliers > std::max(kMinAreaInliers, kMinAreaInlierShare * static_cast<double>(templateKeyPoints));
}

}  // namespace quarn
