// Grid-based motion statistics (GMS) match filter.
//
// A true correspondence has neighbours that move the same way, a false one has not. Both images
// are cut into a grid; every cell of the first image is paired with the cell of the second that
// receives most of its matches, and the pair is kept when the matches of its 3 x 3 neighbourhood
// that follow the same cell motion clearly outnumber what chance would give
// (score >= factor * sqrt(mean points per neighbouring cell)). The first grid is also tried
// shifted by half a cell in x, y and both, so that motions cut by a cell border are not lost;
// a match kept in any shift is kept.
//
// With rotation the 3 x 3 neighbourhood of the second image is also tried turned by each of the
// eight 45-degree steps; with scale the second grid is also tried 1/2, 1/sqrt2, sqrt2 and 2
// times as fine. The combination with most kept matches wins.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace quarn {

// The threshold factor the whole-page matching uses.
constexpr double kGmsThresholdFactor = 6.0;

// Filters matches1to2 (queryIdx into keypoints1, trainIdx into keypoints2, keypoint positions in
// pixels of images of size1 and size2) and writes the kept matches, in input order, to
// matchesGMS. A match whose indices lie outside the keypoint lists, or whose point lies outside
// its image, is never kept. An image size without area keeps nothing.
void match_gms(const cv::Size& size1, const cv::Size& size2,
               const std::vector<cv::KeyPoint>& keypoints1,
               const std::vector<cv::KeyPoint>& keypoints2,
               const std::vector<cv::DMatch>& matches1to2, std::vector<cv::DMatch>& matchesGMS,
               bool withRotation = false, bool withScale = false,
               double thresholdFactor = kGmsThresholdFactor);

}  // namespace quarn
