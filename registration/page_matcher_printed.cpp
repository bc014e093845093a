// The window matching of an anchor area with much print: found by patches of its print
// (registration/printed_area.h) instead of by its features.
#include <vector>

#include <opencv2/core.hpp>

#include "registration/page_geometry.h"
#include "registration/page_matcher.h"
#include "registration/printed_area.h"

namespace {

// The affine that takes template-window pixels to where the scan window shows them when the scan
// is the page at `scale` in `orientation`, as every window's prediction assumes.
cv::Mat predicted_transform(const preinfo::PaperTemplateInfo& page, const cv::Point& origin, const cv::Rect& window,
                            double scale, int orientation) {
    auto at = [&](double x, double y) {
        return quarn::expected_scan_point(origin.x + x, origin.y + y, page.width, page.height, scale, orientation) -
               cv::Point2d(window.x, window.y);
    };
    const cv::Point2d o = at(0, 0);
    const cv::Point2d ex = at(1, 0) - o;
    const cv::Point2d ey = at(0, 1) - o;
    return (cv::Mat_<double>(2, 3) << ex.x, ey.x, o.x, ex.y, ey.y, o.y);
}

}  // namespace

void CPageMatcher::match_printed_area(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                                      const LocationAreaFeatures& rec, const cv::Rect& window, double scale,
                                      int orientation, std::vector<cv::Point2d>& vecRelationKey,
                                      std::vector<cv::Point2d>& vecRelationValue, std::vector<int>& vecRelationIndex,
                                      std::vector<preinfo::LocationArea>& found, int label) const {
    if (window.width <= 0 || window.height <= 0) return;
    const cv::Mat predicted = predicted_transform(page, rec.ptOrigin, window, scale, orientation);
    cv::Mat fitted;
    int agreeing = 0;
    if (!quarn::locate_printed_area(gray(window), *rec.printed, predicted, scale, fitted, agreeing)) return;
    const preinfo::CenterBox& b = rec.lcArea.box;
    const cv::Point2d centre = ::map_point(fitted, cv::Point2d(b.centerx - rec.ptOrigin.x, b.centery - rec.ptOrigin.y));
    accept_area_centre(rec, window, centre, vecRelationKey, vecRelationValue, vecRelationIndex, found, label);
}
