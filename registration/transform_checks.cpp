// Plausibility checks of a registration: the shape of the mapped page outline, and the darkness
// of the printed anchor points where the registration puts them.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "registration/page_matcher.h"

namespace {

// The scan's corners are tested this far inside the scan, away from torn or folded edges.
constexpr float kCornerInset = 200.f;
// A scan corner may land this far above or left of the template page and no further.
constexpr float kMinMappedCoordinate = -200.f;
// Two neighbouring sides of the mapped outline must incline by 90 degrees together, within 1:
// a rotation keeps that, a shear of more than about a degree does not.
constexpr float kMinAngleSum = 89.f;
constexpr float kMaxAngleSum = 91.f;
constexpr int kMaxAngleMisses = 2;

// Grey levels below this count as printed ink on an anchor point.
constexpr int kDarkBelow = 180;

bool within_int_range(const cv::Point2d& p) {
    constexpr double kLimit = 1e9;
    return std::fabs(p.x) < kLimit && std::fabs(p.y) < kLimit;  // false for NaN too
}

}  // namespace

bool CPageMatcher::check_affine_matix(cv::Mat affine, int scanCols, int scanRows, int tpWidth,
                                      int tpHeight, bool angleTest, bool boundsTest) {
    (void)tpWidth;  // the tests measure the mapped scan outline alone
    (void)tpHeight;
    try {
        if (affine.rows != 2 || affine.cols != 3 || affine.type() != CV_64F) return false;
        // Every comparison with NaN is false, so no limit below would reject a matrix holding one.
        if (!cv::checkRange(affine)) return false;
        const float d = kCornerInset;
        const cv::Point2f corners[4] = {{d, d},
                                        {scanCols - d, d},
                                        {scanCols - d, scanRows - d},
                                        {d, scanRows - d}};
        cv::Point2f dst[4];
        for (int i = 0; i < 4; ++i) dst[i] = map_point(affine, corners[i]);

        if (boundsTest) {
            for (const cv::Point2f& p : dst) {
                if (p.x < kMinMappedCoordinate || p.y < kMinMappedCoordinate) return false;
            }
        }
        if (angleTest) {
            float angles[4];
            for (int i = 0; i < 4; ++i) angles[i] = segment_angle(dst[i], dst[(i + 1) % 4]);
            int misses = 0;
            for (int k = 0; k < 4; ++k) {
                const float sum = angles[k] + angles[(k + 1) % 4];
                if (sum > kMaxAngleSum || sum < kMinAngleSum) ++misses;
            }
            if (misses > kMaxAngleMisses) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CPageMatcher::check_affine_lcpt(cv::Mat image, cv::Mat pageImage,
                                     const analysis::MatchResult& res, double minRatio) {
    (void)image;  // callers pass the grey scan as both images; the second is measured
    try {
        const preinfo::PaperTemplateInfo& page = vecTpPages.at(res.templateIndex);
        const cv::Mat matix(2, 3, CV_64F, const_cast<double*>(res.affine));
        for (const preinfo::LocationPoint& lp : page.vecLocationPoint) {
            const cv::Point2d a(lp.box.get_left(), lp.box.get_top());
            const cv::Point2d b(a.x + lp.box.width, a.y + lp.box.height);
            const cv::Point2d p1 = map_point(matix, a);
            const cv::Point2d p2 = map_point(matix, b);
            // Beyond any image: the box leaves the page (and would not fit an int).
            if (!within_int_range(p1) || !within_int_range(p2)) throw std::out_of_range("box");
            const cv::Rect box(static_cast<int>(std::min(p1.x, p2.x)),
                               static_cast<int>(std::min(p1.y, p2.y)),
                               static_cast<int>(std::fabs(p2.x - p1.x)),
                               static_cast<int>(std::fabs(p2.y - p1.y)));
            // A box without area holds no ink to measure: the registration cannot be confirmed
            // there (its ratio would be 0 / 0, which no comparison rejects).
            if (box.area() <= 0) return false;
            const cv::Mat cut = pageImage(box);
            const int dark = cv::countNonZero(cut < kDarkBelow);
            const double ratio = static_cast<double>(dark) / box.area();
            if (ratio < minRatio) return false;
        }
        return true;
    } catch (...) {
        QLOG(Trace) << "check_affine_lcpt catch some error";
        return false;
    }
}
