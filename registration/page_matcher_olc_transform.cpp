// From the found printed marks to the template page and the scan-to-template transform: the
// spacing of the top row picks the page, each mark is paired with the nearest mark of that page.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/opencv_util.h"
#include "registration/olc_mark_search.h"
#include "registration/page_matcher.h"

namespace {

// A printed-mark page carries three top and two bottom marks.
constexpr size_t kPageMarks = 5;
constexpr int kNoDistance = 100000000;
// A scan-to-template map that shrinks areas below this factor folds the page onto a line: the
// marks it came from were collinear or coincided.
constexpr double kMinAreaFactor = 1e-6;

// Clockwise turn that brings the page's top edge to the top of the scan.
double upright_angle(int orientation) {
    switch (orientation) {
    case analysis::ORIENT_UPRIGHT: return 0;
    case analysis::ORIENT_CCW: return 90;
    case analysis::ORIENT_CW: return 270;
    default: return 180;
    }
}

// Destination of every source point: the centre of the template mark nearest to it once the scan
// is turned upright and the template marks are scaled to it. Returns false when a point has no
// nearest mark or two points pick the same mark (the transform would fold the page).
bool match_template_marks(const cv::Mat& img, const cv::Size& templateSize, const std::vector<cv::Rect>& lcpts,
                          int orientation, const std::vector<cv::Point2f>& src, std::vector<cv::Point2f>& dst) {
    const double angle = upright_angle(orientation);
    const bool turned = analysis::ORIENT_CCW == orientation || analysis::ORIENT_CW == orientation;
    const double useW = turned ? img.rows : img.cols;
    const double useH = turned ? img.cols : img.rows;
    const double sx = useW / templateSize.width, sy = useH / templateSize.height;

    std::vector<cv::Rect> scaled;
    for (const cv::Rect& r : lcpts) {
        scaled.emplace_back(static_cast<int>(r.x * sx), static_cast<int>(r.y * sy), static_cast<int>(r.width * sx),
                            static_cast<int>(r.height * sy));
    }
    std::vector<size_t> picked;
    dst.clear();
    for (const cv::Point2f& p : src) {
        const cv::Point2f q = angle > 1 ? rotate_point(p, img.cols, img.rows, angle) : p;
        int best = kNoDistance;
        size_t index = scaled.size();
        for (size_t i = 0; i < scaled.size(); ++i) {
            const cv::Point2f c = quarn::rect_center(scaled[i]);
            const int dist = static_cast<int>(std::hypot(static_cast<double>(c.x) - q.x, static_cast<double>(c.y) - q.y));
            if (dist < best) {
                best = dist;
                index = i;
            }
        }
        if (index == scaled.size()) return false;
        if (std::find(picked.begin(), picked.end(), index) != picked.end()) return false;
        picked.push_back(index);
        dst.push_back(quarn::rect_center(lcpts[index]));
    }
    return true;
}

bool usable_inputs(const cv::Mat& img, const cv::Size& templateSize, const std::vector<cv::Rect>& lcpts,
                   const std::vector<cv::Rect>& tops, const std::vector<cv::Rect>& bottoms) {
    return !img.empty() && lcpts.size() == kPageMarks && templateSize.width > 0 && templateSize.height > 0 &&
           tops.size() >= 2 && !bottoms.empty();
}

bool all_finite(const cv::Mat& m) { return cv::checkRange(m); }

}  // namespace

int CPageMatcher::choose_olc_template(std::vector<cv::Rect>& tops, const std::vector<cv::Rect>& /*bottoms*/,
                                      analysis::MatchResult& out) {
    const int code = out.orientation;
    if (tops.size() < 3) return 0;
    const bool byY = analysis::ORIENT_CCW == code || analysis::ORIENT_CW == code;
    quarn::sort_along_strip(tops, byY);
    const auto pos = [byY](const cv::Rect& r) { return byY ? r.y : r.x; };
    const int gap01 = pos(tops[1]) - pos(tops[0]);
    const int gap12 = pos(tops[2]) - pos(tops[1]);
    // Page 0's middle mark stands nearer the page's left edge; where that edge lies on the scan
    // follows from the orientation.
    switch (code) {
    case analysis::ORIENT_UPRIGHT:
    case analysis::ORIENT_CW: out.templateIndex = gap01 < gap12 ? 0 : 1; break;
    case analysis::ORIENT_FLIP:
    case analysis::ORIENT_CCW: out.templateIndex = gap01 > gap12 ? 0 : 1; break;
    default: break;
    }
    return 0;
}

int CPageMatcher::olc_affine_from_marks(const cv::Mat& img, const cv::Size& mbSize, const std::vector<cv::Rect>& lcpts,
                                        const std::vector<cv::Rect>& tops, const std::vector<cv::Rect>& bottoms,
                                        analysis::MatchResult& out) {
    if (!usable_inputs(img, mbSize, lcpts, tops, bottoms)) return 1;
    const bool lastBottom = analysis::ORIENT_FLIP == out.orientation || analysis::ORIENT_CCW == out.orientation;
    const std::vector<cv::Point2f> pointSrc = {quarn::rect_center(tops.front()), quarn::rect_center(tops.back()),
                                               quarn::rect_center(lastBottom ? bottoms.back() : bottoms.front())};
    std::vector<cv::Point2f> pointsDst;
    if (!match_template_marks(img, mbSize, lcpts, out.orientation, pointSrc, pointsDst)) return -1;

    const cv::Mat affine = cv::getAffineTransform(pointSrc, pointsDst);
    const double det = affine.at<double>(0, 0) * affine.at<double>(1, 1) - affine.at<double>(0, 1) * affine.at<double>(1, 0);
    if (!all_finite(affine) || std::fabs(det) < kMinAreaFactor) return -1;
    out.mathed = true;
    for (int i = 0; i < 6; ++i) out.affineInv[i] = affine.at<double>(i / 3, i % 3);
    return 0;
}

int CPageMatcher::olc_perspective_from_marks(const cv::Mat& img, const cv::Size& mbSize,
                                             const std::vector<cv::Rect>& lcpts, const std::vector<cv::Rect>& tops,
                                             const std::vector<cv::Rect>& bottoms, analysis::MatchResult& out) {
    if (!usable_inputs(img, mbSize, lcpts, tops, bottoms) || bottoms.size() != 2) return 1;
    const std::vector<cv::Point2f> pointSrc = {quarn::rect_center(tops.front()), quarn::rect_center(tops.back()),
                                               quarn::rect_center(bottoms[0]), quarn::rect_center(bottoms[1])};
    std::vector<cv::Point2f> pointsDst;
    if (!match_template_marks(img, mbSize, lcpts, out.orientation, pointSrc, pointsDst)) return -1;

    const cv::Mat perspective = cv::getPerspectiveTransform(pointSrc, pointsDst, cv::DECOMP_LU);
    if (!all_finite(perspective) || std::fabs(cv::determinant(perspective)) < kMinAreaFactor) return -1;
    out.mathed = true;
    out.isPerspective = true;
    for (int i = 0; i < 9; ++i) out.perspective[i] = perspective.at<double>(i / 3, i % 3);
    return 0;
}
