/*
 * Carries points and windows between template and scan coordinates, and converts or measures small
 * geometric values; nothing here keeps state.
 */
#include "registration/page_geometry.h"

#include <algorithm>
#include <cmath>

cv::Point2d map_point(const cv::Mat& A, const cv::Point2d& pt)
{
    const double* a = A.ptr<double>(0);
    const double* b = A.ptr<double>(1);
    return {a[0] * pt.x + a[1] * pt.y + a[2], b[0] * pt.x + b[1] * pt.y + b[2]};
}

cv::Point2f map_point(const cv::Mat& A, const cv::Point2f& pt)
{
    // The Point2d argument selects the double overload, so rounding to float happens once, at the
    // end.
    const cv::Point2d p = map_point(A, cv::Point2d(pt.x, pt.y));
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

float segment_angle(cv::Point2f p1, cv::Point2f p2)
{
    // With p1 on the right the x difference is never negative, so atan2 stays within -90 to 90
    // degrees.
    if (p2.x > p1.x) std::swap(p1, p2);
    constexpr float kPi = 3.1415926f;
    return std::fabs(std::atan2(p1.y - p2.y, p1.x - p2.x)) * 180.0f / kPi;
}

cv::Mat eigen_to_mat(const Eigen::MatrixXi& m)
{
    cv::Mat out(static_cast<int>(m.rows()), static_cast<int>(m.cols()), CV_32S);
    // Copied by element because MatrixXi stores columns contiguously and cv::Mat rows.
    for (int r = 0; r < out.rows; ++r) {
        int* row = out.ptr<int>(r);
        for (int c = 0; c < out.cols; ++c) row[c] = m(r, c);
    }
    return out;
}

namespace quarn {

cv::Point2d expected_scan_point(double x, double y, int W, int H, double s, int orientation)
{
    switch (orientation) {
    // With W = 100 and s = 2, template point (10, 20) lands at (40, 178).
    case 2: return {y * s, (W - 1 - x) * s};
    case 4: return {(W - 1 - x) * s, (H - 1 - y) * s};
    case 8: return {(H - 1 - y) * s, x * s};
    default: return {x * s, y * s};
    }
}

cv::Rect window_around(double cx, double cy, double hw, double hh, int cols, int rows)
{
    const int left = std::max(0, window_edge(cx - hw));
    const int top = std::max(0, window_edge(cy - hh));
    const int right = std::min(cols - 1, window_edge(cx + hw));
    const int bottom = std::min(rows - 1, window_edge(cy + hh));
    // Both edges are inclusive, hence the + 1: left 6 and right 11 give width 6.
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace quarn
