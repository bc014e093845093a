// Small geometry helpers shared by the registration steps.
#pragma once

#include <Eigen/Core>
#include <opencv2/core.hpp>

// (A00 x + A01 y + A02, A10 x + A11 y + A12) for a 2 x 3 CV_64F matrix A.
cv::Point2f map_point(const cv::Mat& A, const cv::Point2f& pt);
cv::Point2d map_point(const cv::Mat& A, const cv::Point2d& pt);

// Inclination of the segment p1-p2 in degrees, 0 (horizontal) to 90 (vertical).
float segment_angle(cv::Point2f p1, cv::Point2f p2);

// CV_32S matrix with the shape and values of an integer Eigen matrix.
cv::Mat eigen_to_mat(const Eigen::MatrixXi& m);

namespace quarn {

// Where template point (x, y) of a W x H page is expected in a scan at scale s (scan pixels per
// template pixel) for orientation code 1, 2, 4 or 8. Any other code is taken as upright.
cv::Point2d expected_scan_point(double x, double y, int W, int H, double s, int orientation);

// True for orientation codes 2 and 8, where the template's width runs along the scan's height.
inline bool is_turned(int orientation) { return (orientation & 10) != 0; }

// trunc(v + 0.55): the rounding of window edges around an expected position.
inline int window_edge(double v) { return static_cast<int>(v + 0.55); }

// Window of half extents (hw, hh) around (cx, cy), edges by window_edge, cut to cols x rows.
// Width or height may come out 0 or negative when the centre lies far outside the frame;
// callers clamp it once more.
cv::Rect window_around(double cx, double cy, double hw, double hh, int cols, int rows);

}  // namespace quarn
