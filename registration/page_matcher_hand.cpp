// Hand-anchored registration: template-to-scan point pairs from anchors that a person marked on
// the scan (anchor points and cross marks paired by distance, anchor areas by overlap and by
// their image features), and the transform estimated from those pairs.
#include <algorithm>
#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "common/opencv_util.h"
#include "registration/affine2d_estimator.h"
#include "registration/area_match_rules.h"
#include "registration/feature_detector.h"
#include "registration/fixed_rng.h"
#include "registration/page_matcher.h"

namespace {

using Cups = ErLcpt2Info::Cups;

// A template anchor pairs with the nearest scan anchor closer than this (template pixels).
constexpr int kMaxPairDistance = 300;

// Anchor areas are paired by the overlap of their boxes grown by this much to the left, right and
// bottom and by kAreaGrowthUp upwards, so that a box marked a little off the printed area still
// finds it; below kMinAreaOverlap they are not the same area.
constexpr int kAreaGrowth = 100;
constexpr int kAreaGrowthUp = 200;
constexpr double kMinAreaOverlap = 0.1;

constexpr size_t kExactAffinePairs = 3;
constexpr size_t kPerspectivePairs = 4;

// Hand-given coordinates come from outside: a value no image can have (NaN, infinite or beyond
// any page) cannot become a pixel rectangle, and is treated like a box outside its image.
constexpr double kMaxCoordinate = 1e7;

// The box truncated to whole pixels: left, top, width and height each toward zero. False when a
// coordinate is one no image can have.
bool pixel_box(const preinfo::CenterBox& b, double sx, double sy, cv::Rect& out) {
    const double v[4] = {b.get_left() * sx, b.get_top() * sy, b.width * sx, b.height * sy};
    for (double x : v)
        if (!(std::fabs(x) < kMaxCoordinate)) return false;
    out = cv::Rect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    return true;
}

// Whether the box can be cut from the image: of no negative size and nowhere past its edges.
bool can_cut(const cv::Rect& box, const cv::Mat& img) {
    return box.width >= 0 && box.height >= 0 && box.x >= 0 && box.y >= 0 && box.x + box.width <= img.cols &&
           box.y + box.height <= img.rows;
}

// The box grown by kAreaGrowth (kAreaGrowthUp upwards), its right and bottom edges kept inside a
// cols x rows image.
cv::Rect grown_box(const cv::Rect& b, int cols, int rows) {
    const int x0 = std::max(b.x - kAreaGrowth, 0);
    const int y0 = std::max(b.y - kAreaGrowthUp, 0);
    const int right = b.x + b.width + kAreaGrowth;
    const int bottom = b.y + b.height + kAreaGrowth;
    const int w = right < cols - 1 ? right - x0 : cols - 1 - x0;
    const int h = bottom < rows - 1 ? bottom - y0 : rows - 1 - y0;
    return cv::Rect(x0, y0, w, h);
}

// Pairs a template anchor with its nearest scaled scan anchor within kMaxPairDistance. Every
// nearer candidate met on the way is recorded in vecCupsAll, the nearest in vecCups; `same`
// tells whether a candidate may be recorded at all (the nearest is chosen by distance alone).
template <class Same>
void pair_nearest(const cv::Point2d& tp, const std::vector<cv::Point2d>& scan,
                  const std::vector<cv::Point2d>& scaled, Same same, ErLcpt2Info& info) {
    int best = kMaxPairDistance;
    int chosen = -1;
    for (size_t k = 0; k < scaled.size(); ++k) {
        const double d = std::hypot(scaled[k].x - tp.x, scaled[k].y - tp.y);
        // The distance counts in whole pixels; comparing before truncating keeps a NaN or an
        // infinite distance out of the integer.
        if (!(d < best)) continue;
        best = static_cast<int>(d);
        chosen = static_cast<int>(k);
        if (same(k)) info.vecCupsAll.push_back(Cups{tp, scan[k]});
    }
    if (chosen >= 0 && same(static_cast<size_t>(chosen))) {
        info.vecCups.push_back(Cups{tp, scan[static_cast<size_t>(chosen)]});
    }
}

template <class Item>
void collect_scan_centres(const std::vector<Item>& items, double sx, double sy, ErLcpt2Info& info,
                          std::vector<cv::Point2d>& scan, std::vector<cv::Point2d>& scaled) {
    for (const Item& item : items) {
        const cv::Point2d c(item.box.centerx, item.box.centery);
        info.vecPtPoints.push_back(c);
        scan.push_back(c);
        scaled.emplace_back(c.x * sx, c.y * sy);
    }
}

// The robust estimate from pairs (template side to scan side), written into the record.
int affine_from_cups(CPageMatcher& matcher, const std::vector<Cups>& cups, size_t total,
                     analysis::MatchResult& out, int pageIndex) {
    std::vector<cv::Point2d> from;
    std::vector<cv::Point2d> to;
    for (const Cups& c : cups) {
        from.push_back(c.mbPoint);
        to.push_back(c.ptPoint);
    }
    int count = 0;
    cv::Mat mask;
    if (matcher.confirm_location_info(from, to, count, mask) != 0) return -1;
    out.mathed = true;
    out.templateIndex = pageIndex;
    out.orientation = 0;
    out.matched = count;
    out.scale = matcher.dScale;
    out.total = static_cast<int>(total);
    for (int i = 0; i < 6; ++i) {
        out.affine[i] = matcher.matAffine.at<double>(i / 3, i % 3);
        out.affineInv[i] = matcher.matAffineInv.at<double>(i / 3, i % 3);
    }
    return 0;
}

// OpenCV's exact solvers answer a degenerate set of pairs (three points on one line) with an
// all-zero matrix instead of an error; such a transform would warp every page to black.
bool is_invertible(const cv::Mat& m, int n) {
    if (!cv::checkRange(m)) return false;
    const double det = cv::determinant(m(cv::Rect(0, 0, n, n)));
    return std::isfinite(det) && det != 0.0;
}

// The cut as match_area_center describes it: itself, or reduced to hand_area_work_size.
cv::Mat work_cut(const cv::Mat& cut) {
    const cv::Size size = hand_area_work_size(cut.size());
    if (size == cut.size()) return cut;
    cv::Mat reduced;
    cv::resize(cut, reduced, size, 0, 0, cv::INTER_AREA);
    return reduced;
}

// A point of an image of size `from` in the image resized to `to`, pixel centres mapped as the
// resize maps them; the point itself when the sizes are equal, so that a cut described at its
// own size keeps its result to the last bit.
cv::Point2d between_sizes(const cv::Point2d& p, const cv::Size& from, const cv::Size& to) {
    if (from == to) return p;
    const double fx = static_cast<double>(to.width) / from.width;
    const double fy = static_cast<double>(to.height) / from.height;
    return {(p.x + 0.5) * fx - 0.5, (p.y + 0.5) * fy - 0.5};
}

}  // namespace

int CPageMatcher::make_point_cups(double sx, double sy, const analysis::LocationResult& tpAnchors,
                                  const analysis::LocationResult& scanAnchors, ErLcpt2Info& info) {
    try {
        std::vector<cv::Point2d> scan;
        std::vector<cv::Point2d> scaled;
        collect_scan_centres(scanAnchors.vecLocationPoint, sx, sy, info, scan, scaled);
        for (const preinfo::LocationPoint& p : tpAnchors.vecLocationPoint) {
            const cv::Point2d c(p.box.centerx, p.box.centery);
            info.vecMbPoints.push_back(c);
            pair_nearest(c, scan, scaled, [](size_t) { return true; }, info);
        }
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int CPageMatcher::make_cross_cups(double sx, double sy, const analysis::LocationResult& tpAnchors,
                                  const analysis::LocationResult& scanAnchors, ErLcpt2Info& info) {
    try {
        const std::vector<preinfo::LocationCrossPoint>& scanCrosses = scanAnchors.vecLocationCrossPoint;
        std::vector<cv::Point2d> scan;
        std::vector<cv::Point2d> scaled;
        collect_scan_centres(scanCrosses, sx, sy, info, scan, scaled);
        for (const preinfo::LocationCrossPoint& p : tpAnchors.vecLocationCrossPoint) {
            const cv::Point2d c(p.box.centerx, p.box.centery);
            info.vecMbPoints.push_back(c);
            pair_nearest(c, scan, scaled, [&](size_t k) { return scanCrosses[k].sign == p.sign; }, info);
        }
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int CPageMatcher::make_area_cups(double sx, double sy, const cv::Mat& tpImg, const cv::Mat& img,
                                 const analysis::LocationResult& tpAnchors,
                                 const analysis::LocationResult& scanAnchors, ErLcpt2Info& info) {
    if (tpImg.empty() || img.empty()) return -1;
    try {
        // A box marked by hand that cannot be cut from its image loses its own area only; one at
        // no place at all is no scan area to pair with.
        std::vector<cv::Rect> scanBoxes;
        std::vector<cv::Rect> scaledBoxes;
        for (const preinfo::LocationArea& a : scanAnchors.vecLocationArea) {
            cv::Rect box;
            cv::Rect scaled;
            if (!pixel_box(a.box, 1.0, 1.0, box) || !pixel_box(a.box, sx, sy, scaled)) continue;
            scanBoxes.push_back(box);
            scaledBoxes.push_back(scaled);
        }
        for (const preinfo::LocationArea& a : tpAnchors.vecLocationArea) {
            cv::Rect b;
            if (!pixel_box(a.box, 1.0, 1.0, b) || !can_cut(b, tpImg)) continue;
            const cv::Rect grown = grown_box(b, tpImg.cols, tpImg.rows);
            double bestOverlap = kMinAreaOverlap;
            int chosen = -1;
            for (size_t k = 0; k < scaledBoxes.size(); ++k) {
                const double overlap = rect_iou(grown, grown_box(scaledBoxes[k], tpImg.cols, tpImg.rows));
                if (overlap > bestOverlap) {
                    bestOverlap = overlap;
                    chosen = static_cast<int>(k);
                }
            }
            if (chosen < 0) continue;
            const cv::Rect& s = scanBoxes[static_cast<size_t>(chosen)];
            if (!can_cut(s, img)) continue;
            cv::Point2d tpPoint(-1, -1);
            cv::Point2d scanPoint(-1, -1);
            match_area_center(tpImg(b), img(s), tpPoint, scanPoint);
            if (!(tpPoint.x > 0 && scanPoint.x > 0)) continue;
            const Cups pair{cv::Point2d(b.x + tpPoint.x, b.y + tpPoint.y),
                            cv::Point2d(s.x + scanPoint.x, s.y + scanPoint.y)};
            info.vecCups.push_back(pair);
            info.vecCupsAll.push_back(pair);
            info.vecMbPoints.push_back(pair.mbPoint);
            info.vecPtPoints.push_back(pair.ptPoint);
        }
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int CPageMatcher::get_usable_points(const cv::Mat& tpImg, const cv::Mat& img,
                                    const analysis::LocationResult& tpAnchors,
                                    const analysis::LocationResult& scanAnchors, ErLcpt2Info& info) {
    // Without both images there is no scale between scan and template to pair anchors by.
    if (tpImg.empty() || img.empty()) return -1;
    try {
        const double sx = static_cast<double>(tpImg.cols) / img.cols;
        const double sy = static_cast<double>(tpImg.rows) / img.rows;
        make_point_cups(sx, sy, tpAnchors, scanAnchors, info);
        make_area_cups(sx, sy, tpImg, img, tpAnchors, scanAnchors, info);
        make_cross_cups(sx, sy, tpAnchors, scanAnchors, info);

        // Pairs from one side of the page leave the transform free to tilt about them.
        const double halfW = tpImg.cols / 2.0;
        const double halfH = tpImg.rows / 2.0;
        bool covered[4] = {false, false, false, false};
        for (const Cups& c : info.vecCupsAll) {
            covered[(c.mbPoint.x > halfW ? 1 : 0) + (c.mbPoint.y > halfH ? 2 : 0)] = true;
        }
        info.nQuadrants += static_cast<int32_t>(std::count(covered, covered + 4, true));
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int CPageMatcher::get_affine_matix(const ErLcpt2Info& info, analysis::MatchResult& out, int pageIndex) {
    return affine_from_cups(*this, info.vecCupsAll, info.vecMbPoints.size(), out, pageIndex);
}

int CPageMatcher::get_transform_by_cups(const ErLcpt2Info& info, analysis::MatchResult& out,
                                        int pageIndex) {
    const std::vector<Cups>& cups = info.vecCups;
    if (cups.size() < kExactAffinePairs) return -1;
    if (cups.size() > kPerspectivePairs) {
        return affine_from_cups(*this, cups, info.vecMbPoints.size(), out, pageIndex);
    }
    cv::Point2f scan[kPerspectivePairs];
    cv::Point2f tp[kPerspectivePairs];
    for (size_t i = 0; i < cups.size(); ++i) {
        scan[i] = cv::Point2f(cups[i].ptPoint);
        tp[i] = cv::Point2f(cups[i].mbPoint);
    }
    if (cups.size() == kExactAffinePairs) {
        const cv::Mat m = cv::getAffineTransform(scan, tp);
        if (!is_invertible(m, 2)) return -1;
        out.mathed = true;
        out.templateIndex = pageIndex;
        out.orientation = 0;
        for (int i = 0; i < 6; ++i) out.affineInv[i] = m.at<double>(i / 3, i % 3);
        return 0;
    }
    const cv::Mat h = cv::getPerspectiveTransform(scan, tp, cv::DECOMP_LU);
    if (!is_invertible(h, 3)) return -1;
    out.mathed = true;
    out.templateIndex = pageIndex;
    out.orientation = 0;
    out.isPerspective = true;
    for (int i = 0; i < 9; ++i) out.perspective[i] = h.at<double>(i / 3, i % 3);
    return 0;
}

cv::Size hand_area_work_size(const cv::Size& cut) {
    const double pixels = static_cast<double>(cut.width) * cut.height;
    if (pixels <= kMaxHandAreaPixels) return cut;
    const double f = std::sqrt(kMaxHandAreaPixels / pixels);
    int w = std::max(1, static_cast<int>(cut.width * f));
    int h = std::max(1, static_cast<int>(cut.height * f));
    // Only a side kept at one pixel can leave the product above the budget.
    if (static_cast<double>(w) * h > kMaxHandAreaPixels) {
        if (h == 1) w = kMaxHandAreaPixels;
        else h = kMaxHandAreaPixels;
    }
    return {w, h};
}

void match_area_center(const cv::Mat& tpCut, const cv::Mat& scanCut, cv::Point2d& tpPoint,
                       cv::Point2d& scanPoint) {
    if (tpCut.empty() || scanCut.empty()) return;
    const cv::Mat tpWork = work_cut(tpCut);
    const cv::Mat scanWork = work_cut(scanCut);
    const cv::Ptr<cv::Feature2D> detector = quarn::create_feature_detector();
    std::vector<cv::KeyPoint> tpKeyPts;
    std::vector<cv::KeyPoint> scanKeyPts;
    cv::Mat tpDescriptors;
    cv::Mat scanDescriptors;
    quarn::describe_blurred(detector, tpWork, tpKeyPts, tpDescriptors);
    quarn::describe_blurred(detector, scanWork, scanKeyPts, scanDescriptors);
    if (tpDescriptors.rows == 0 || scanDescriptors.rows == 0) return;

    std::vector<cv::DMatch> matches;
    {
        const quarn::FixedRngScope fixedRng;
        quarn::create_default_feature_matcher()->match(scanDescriptors, tpDescriptors, matches);
    }
    // The feature match of an anchor area keeps the rules of the anchor-based identification.
    if (matches.size() < quarn::kMinAreaMatches) return;
    std::vector<cv::Point2f> from;
    std::vector<cv::Point2f> to;
    for (const cv::DMatch& m : matches) {
        from.push_back(tpKeyPts[static_cast<size_t>(m.trainIdx)].pt);
        to.push_back(scanKeyPts[static_cast<size_t>(m.queryIdx)].pt);
    }
    cv::Mat a;
    cv::Mat inliers;
    const int count =
        estimateAffine2D_Self(from, to, a, inliers, quarn::kAreaRansacThresh, quarn::kAreaRansacConfidence);
    if (!quarn::enough_area_inliers(count, tpKeyPts.size())) return;
    const cv::Point2d c(tpCut.cols / 2.0, tpCut.rows / 2.0);
    const cv::Point2d m = between_sizes(map_point(a, between_sizes(c, tpCut.size(), tpWork.size())), scanWork.size(),
                                        scanCut.size());
    if (m.x >= 0 && m.x < scanCut.cols && m.y >= 0 && m.y < scanCut.rows) {
        tpPoint = c;
        scanPoint = m;
    }
}
