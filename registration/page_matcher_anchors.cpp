// Template-to-scan point pairs from the anchor points, the anchor areas and the self-found text
// blocks of one template page, for one assumed orientation and scale of the scan.
#include <algorithm>
#include <cmath>
#include <future>

#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "common/opencv_util.h"
#include "common/thread_pool.h"
#include "registration/affine2d_estimator.h"
#include "registration/area_match_rules.h"
#include "registration/feature_detector.h"
#include "registration/fixed_rng.h"
#include "registration/page_matcher.h"

namespace {

// Anchor points are searched in a window of this many template pixels around the prediction.
constexpr double kPointWindow = 400;
constexpr int kCleanKernel = 5;
// Size tolerance of a found mark: the wider of +-20 % and +-2 pixels.
constexpr double kSizeLow = 0.8;
constexpr double kSizeHigh = 1.2;
constexpr int kSizeSlack = 2;
constexpr double kMinMarkFill = 0.75;

// Area windows: the template box widened by this much in all (50 on each side).
constexpr double kAreaWidening = 100;
constexpr unsigned kTextBlockWorkers = 10;

// Blurs, describes and matches a scan window against a template window's descriptors (nearest
// template descriptor per window descriptor, no ratio test), through the record's trained index.
// A record without one (made by hand) is matched by a matcher trained here from a fixed random
// state, so that a window matched on a worker thread gives the same pairs whatever ran on that
// thread before. May throw.
void describe_and_match(cv::Feature2D& detector, const cv::Mat& window, std::vector<cv::KeyPoint>& keyPts,
                        std::vector<cv::DMatch>& matches, const LocationAreaFeatures& rec)
{
    cv::Mat blurred, descriptors;
    quarn::blur_for_features(window, blurred);
    detector.detectAndCompute(blurred, cv::noArray(), keyPts, descriptors);
    if (descriptors.rows == 0 || rec.matDescriptors.rows == 0) return;
    if (rec.index) {
        rec.index->nearest(descriptors, matches);
        return;
    }
    const quarn::FixedRngScope fixedRng;
    quarn::create_feature_matcher()->match(descriptors, rec.matDescriptors, matches);
}

// The pool task of one text block: as location_area_mathch, through the record's trained index,
// which every task reads and none writes. Each task has a detector of its own.
int match_block_window(const cv::Mat& window, std::vector<cv::KeyPoint>& keyPts, std::vector<cv::DMatch>& matches,
                       const LocationAreaFeatures& rec)
{
    if (window.empty()) return 0;
    try {
        describe_and_match(*quarn::create_feature_detector(), window, keyPts, matches, rec);
    } catch (...) {
        QLOG(Trace) << "location_area_mathch catch some error!";
    }
    return 0;
}

}  // namespace

int location_area_mathch(cv::Mat& window, std::vector<cv::KeyPoint>& keyPts,
                         std::vector<cv::DMatch>& matches, cv::Mat tpDescriptors,
                         std::vector<cv::KeyPoint> tpKeyPts)
{
    LocationAreaFeatures rec;
    rec.matDescriptors = tpDescriptors;
    rec.vecKeyPts = std::move(tpKeyPts);
    return match_block_window(window, keyPts, matches, rec);
}

int CPageMatcher::match_lc_points(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                                  double scale, int orientation,
                                  std::vector<cv::Point2d>& vecRelationKey,
                                  std::vector<cv::Point2d>& vecRelationValue,
                                  std::vector<int>& vecRelationIndex,
                                  std::vector<preinfo::LocationPoint>& found, int labelBase)
{
    const int K = static_cast<int>(kPointWindow * scale);
    const double half = K / 2.0;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kCleanKernel, kCleanKernel));
    std::vector<std::vector<cv::Point2d>> candidates(page.vecLocationPoint.size());

    for (size_t i = 0; i < page.vecLocationPoint.size(); ++i) {
        const preinfo::CenterBox& b = page.vecLocationPoint[i].box;
        const cv::Point2d p = quarn::expected_scan_point(b.centerx, b.centery, page.width, page.height,
                                                         scale, orientation);
        cv::Rect window = quarn::window_around(p.x, p.y, half, half, gray.cols, gray.rows);
        clamp_rect(window, gray.cols, gray.rows);

        int sw = static_cast<int>(b.width), sh = static_cast<int>(b.height);
        if (quarn::is_turned(orientation)) std::swap(sw, sh);
        const double minW = std::min(kSizeLow * sw, double(sw - kSizeSlack)) * scale;
        const double maxW = std::max(kSizeHigh * sw, double(sw + kSizeSlack)) * scale;
        const double minH = std::min(kSizeLow * sh, double(sh - kSizeSlack)) * scale;
        const double maxH = std::max(kSizeHigh * sh, double(sh + kSizeSlack)) * scale;
        const double minDark = kMinMarkFill * (b.width * scale) * (b.height * scale);

        cv::Mat bin;
        cv::LUT(gray(window), matLut, bin);
        // A closing then an opening; outside the window counts as light.
        const cv::Point anchor(-1, -1);
        const cv::Scalar outside(0);
        cv::dilate(bin, bin, kernel, anchor, 1, cv::BORDER_CONSTANT, outside);
        cv::erode(bin, bin, kernel, anchor, 1, cv::BORDER_CONSTANT, outside);
        cv::erode(bin, bin, kernel, anchor, 1, cv::BORDER_CONSTANT, outside);
        cv::dilate(bin, bin, kernel, anchor, 1, cv::BORDER_CONSTANT, outside);

        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        for (const std::vector<cv::Point>& contour : contours) {
            cv::Rect r = cv::minAreaRect(contour).boundingRect();
            clamp_rect(r, window.width, window.height);
            if (r.width < minW || r.width > maxW || r.height < minH || r.height > maxH) continue;
            if (count_nonzero_in_rect(bin, r) < minDark) continue;
            const cv::Point2d centre(window.x + r.x + r.width / 2.0, window.y + r.y + r.height / 2.0);
            preinfo::LocationPoint pt;
            pt.box.centerx = centre.x;
            pt.box.centery = centre.y;
            pt.box.width = r.width;
            pt.box.height = r.height;
            found.push_back(pt);
            candidates[i].push_back(centre);
        }
    }
    // All candidates of one anchor point share its label; estimation decides between them.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const preinfo::CenterBox& b = page.vecLocationPoint[i].box;
        for (const cv::Point2d& c : candidates[i]) {
            vecRelationKey.emplace_back(b.centerx, b.centery);
            vecRelationValue.push_back(c);
            vecRelationIndex.push_back(labelBase + static_cast<int>(i));
        }
    }
    return 0;
}

cv::Rect CPageMatcher::area_window(const LocationAreaFeatures& rec,
                                   const preinfo::PaperTemplateInfo& page, double scale,
                                   int orientation, int cols, int rows) const
{
    const preinfo::CenterBox& b = rec.lcArea.box;
    const cv::Point2d p = quarn::expected_scan_point(b.centerx, b.centery, page.width, page.height,
                                                     scale, orientation);
    // The window follows the scan's scale where the scan is larger than the template: at scale 2
    // an area is twice as large in the scan and would not fit a window of template size. Below
    // scale 1 it keeps the template's size: a window cut to the scale (2.25 times fewer pixels at
    // scale 0.67) registers as accurately, but the feature matches change with the window and
    // with them, through the estimation's choice of three pairs, the transform, by up to a few
    // template pixels at the page corners, and the same scan is to give the same transform as
    // before.
    const double grow = std::max(1.0, scale);
    double htw = (b.width + kAreaWidening) / 2 * grow;
    double hth = (b.height + kAreaWidening) / 2 * grow;
    if (rec.printed) {
        // An area found by its print has its window cut to the scan's scale: its box as the scan
        // shows it, widened by as many scan pixels as any window.
        htw = (b.width * scale + kAreaWidening * grow) / 2;
        hth = (b.height * scale + kAreaWidening * grow) / 2;
    }
    if (quarn::is_turned(orientation)) std::swap(htw, hth);
    cv::Rect window = quarn::window_around(p.x, p.y, htw, hth, cols, rows);
    clamp_rect(window, cols, rows);
    return window;
}

void CPageMatcher::accept_window_match(const LocationAreaFeatures& rec, const cv::Rect& window,
                                       const std::vector<cv::KeyPoint>& keyPts,
                                       const std::vector<cv::DMatch>& matches,
                                       std::vector<cv::Point2d>& vecRelationKey,
                                       std::vector<cv::Point2d>& vecRelationValue,
                                       std::vector<int>& vecRelationIndex,
                                       std::vector<preinfo::LocationArea>& found, int label) const
{
    if (matches.size() < quarn::kMinAreaMatches) return;
    std::vector<cv::Point2f> from, to;
    from.reserve(matches.size());
    to.reserve(matches.size());
    for (const cv::DMatch& m : matches) {
        from.push_back(rec.vecKeyPts[m.trainIdx].pt);
        to.push_back(keyPts[m.queryIdx].pt);
    }
    cv::Mat affine, inliers;
    const int good =
        estimateAffine2D_Self(from, to, affine, inliers, quarn::kAreaRansacThresh, quarn::kAreaRansacConfidence);
    if (!quarn::enough_area_inliers(good, rec.vecKeyPts.size())) return;

    const preinfo::CenterBox& b = rec.lcArea.box;
    const cv::Point2d c = ::map_point(affine, cv::Point2d(b.centerx - rec.ptOrigin.x, b.centery - rec.ptOrigin.y));
    accept_area_centre(rec, window, c, vecRelationKey, vecRelationValue, vecRelationIndex, found, label);
}

void CPageMatcher::accept_area_centre(const LocationAreaFeatures& rec, const cv::Rect& window, const cv::Point2d& c,
                                      std::vector<cv::Point2d>& vecRelationKey,
                                      std::vector<cv::Point2d>& vecRelationValue,
                                      std::vector<int>& vecRelationIndex, std::vector<preinfo::LocationArea>& found,
                                      int label) const
{
    if (!(c.x >= 0 && c.x < window.width && c.y >= 0 && c.y < window.height)) return;

    const preinfo::CenterBox& b = rec.lcArea.box;
    const cv::Point2d scanCentre(window.x + c.x, window.y + c.y);
    preinfo::LocationArea area;
    area.box.centerx = scanCentre.x;
    area.box.centery = scanCentre.y;
    area.box.width = b.width;
    area.box.height = b.height;
    found.push_back(area);
    vecRelationKey.emplace_back(b.centerx, b.centery);
    vecRelationValue.push_back(scanCentre);
    vecRelationIndex.push_back(label);
}

int CPageMatcher::match_lc_areas(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                                 const std::vector<std::vector<LocationAreaFeatures>>& features,
                                 double scale, int orientation,
                                 std::vector<cv::Point2d>& vecRelationKey,
                                 std::vector<cv::Point2d>& vecRelationValue,
                                 std::vector<int>& vecRelationIndex,
                                 std::vector<preinfo::LocationArea>& found, int labelBase)
{
    const size_t n = page_features(features, page.index).size();
    for (size_t k = 0; k < n; ++k)
        match_lc_area(gray, page, features, k, scale, orientation, vecRelationKey, vecRelationValue, vecRelationIndex,
                      found, labelBase);
    return 0;
}

int CPageMatcher::match_lc_area(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                                const std::vector<std::vector<LocationAreaFeatures>>& features, size_t k,
                                double scale, int orientation, std::vector<cv::Point2d>& vecRelationKey,
                                std::vector<cv::Point2d>& vecRelationValue, std::vector<int>& vecRelationIndex,
                                std::vector<preinfo::LocationArea>& found, int labelBase)
{
    const std::vector<LocationAreaFeatures>& records = page_features(features, page.index);
    if (k >= records.size()) return 0;
    const cv::Rect window = area_window(records[k], page, scale, orientation, gray.cols, gray.rows);
    if (records[k].printed) {
        match_printed_area(gray, page, records[k], window, scale, orientation, vecRelationKey, vecRelationValue,
                           vecRelationIndex, found, labelBase + static_cast<int>(k));
        return 0;
    }
    std::vector<cv::KeyPoint> keyPts;
    std::vector<cv::DMatch> matches;
    describe_and_match(*featureDetector_, gray(window), keyPts, matches, records[k]);
    accept_window_match(records[k], window, keyPts, matches, vecRelationKey, vecRelationValue, vecRelationIndex,
                        found, labelBase + static_cast<int>(k));
    return 0;
}

int CPageMatcher::match_text_blocks(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                                    const std::vector<std::vector<LocationAreaFeatures>>& features,
                                    double scale, int orientation,
                                    std::vector<cv::Point2d>& vecRelationKey,
                                    std::vector<cv::Point2d>& vecRelationValue,
                                    std::vector<int>& vecRelationIndex,
                                    std::vector<preinfo::LocationArea>& found, int labelBase)
{
    const std::vector<LocationAreaFeatures>& records = page_features(features, page.index);
    const size_t n = records.size();
    // Every task owns its slot, sized before the first task starts and read only after all
    // futures have been waited for.
    std::vector<std::vector<cv::KeyPoint>> keyPtSlots(n);
    std::vector<std::vector<cv::DMatch>> matchSlots(n);
    std::vector<cv::Mat> windowImages(n);
    std::vector<cv::Rect> windows(n);
    {
        ThreadPool pool(kTextBlockWorkers);
        std::vector<std::future<int>> futures;
        futures.reserve(n);
        for (size_t j = 0; j < n; ++j) {
            windows[j] = area_window(records[j], page, scale, orientation, gray.cols, gray.rows);
            windowImages[j] = gray(windows[j]).clone();
            futures.push_back(pool.enqueue(match_block_window, std::cref(windowImages[j]), std::ref(keyPtSlots[j]),
                                           std::ref(matchSlots[j]), std::cref(records[j])));
        }
        for (std::future<int>& f : futures) f.get();
    }
    for (size_t j = 0; j < n; ++j) {
        if (keyPtSlots[j].empty()) continue;
        accept_window_match(records[j], windows[j], keyPtSlots[j], matchSlots[j], vecRelationKey,
                            vecRelationValue, vecRelationIndex, found, labelBase + static_cast<int>(j));
    }
    return 0;
}
