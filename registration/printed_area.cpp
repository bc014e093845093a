#include "registration/printed_area.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "registration/area_match_rules.h"
#include "registration/feature_detector.h"
#include "registration/page_geometry.h"

namespace quarn {

namespace {

// The template's pyramid stops where a level would be smaller than this.
constexpr int kMinLevelSide = 16;

// At most this many patches, spread along the box, each kPatchExtent template pixels square; at
// least kMinPrintedPatches for an area to be found by them.
constexpr int kMaxPatches = 16;
constexpr double kPatchExtent = 104;
constexpr size_t kMinPrintedPatches = 8;
// Patches are chosen on the template's pyramid level kChoiceLevel: candidates every
// kChoiceStep pixels there, each compared with the print around it up to kChoiceReach pixels
// away (about 120 template pixels, the search's reach at scale 0.5); a candidate whose best
// likeness there, away from itself, exceeds kMaxLikeness is passed over.
constexpr int kChoiceLevel = 3;
constexpr int kChoiceStep = 4;
constexpr int kChoiceReach = 15;
constexpr int kChoiceExclusion = 2;
constexpr double kMaxLikeness = 0.8;
// First search: a quarter of the scan's resolution (two pyrDowns), across the window's margin of
// 50 scan pixels and a little more for a box's far end on a turned page.
constexpr int kCoarseLevels = 2;
constexpr double kSearchReach = 60;
// Second search: the scan's resolution, a few pixels about the first fit.
constexpr int kFineRadius = 3;
// The area is taken where more than this share of the patches searched (and more than
// kMinAreaInliers) agree on the second fit.
constexpr double kMinFineAgreeingShare = 0.5;
// A patch counts where its correlation peaks this high, inside its search.
constexpr double kMinCoarseCorrelation = 0.5;
constexpr double kMinFineCorrelation = 0.6;
// At a quarter of the scan's resolution small print blurs away, and a cell of a ruled table looks
// like the cell below it: a patch's second peak, where nearly as high as its first and this far
// from it, also takes part in the first fit, which then finds the place where the most patches
// agree whichever of their peaks shows it.
constexpr double kMaxSecondPeakDrop = 0.1;
constexpr int kMinPeakSeparation = 3;
// A patch as flat as this (grey levels of standard deviation) has nothing to correlate.
constexpr double kMinPatchContrast = 2.0;
// RANSAC of the similarity over the patches: thresholds in scan pixels, iterations, confidence.
constexpr double kCoarseFitThresh = 2.0 * (1 << kCoarseLevels);
constexpr double kFineFitThresh = 1.5;
constexpr int kFitIterations = 500;
constexpr double kFitConfidence = 0.99;
constexpr int kFitRefinements = 10;

// Offset of a parabola's vertex through three samples from the middle one.
// A ridge (a patch of one ruled line, alike all along it) has no vertex to speak of: at most half
// a pixel either way.
double parabola_peak(float left, float middle, float right) {
    const double curvature = static_cast<double>(left) - 2.0 * middle + right;
    if (!(curvature < 0)) return 0.0;
    return std::clamp(0.5 * (static_cast<double>(left) - right) / curvature, -0.5, 0.5);
}

// An odd patch side near `pixels`, at least 5.
int odd_side(double pixels) { return std::max(2, static_cast<int>(std::lround(pixels / 2))) * 2 + 1; }

// The box's patch centres (window pixels): in each of kMaxPatches stretches along its longer
// side, the candidate least like the print around it, if that is unlike enough.
std::vector<cv::Point2d> choose_patch_points(const cv::Mat& level, const cv::Rect2d& box) {
    const double unit = static_cast<double>(1 << kChoiceLevel);
    const int side = odd_side(kPatchExtent / unit);
    const int c = side / 2;
    const cv::Rect frame(0, 0, level.cols, level.rows);
    const bool wide = box.width >= box.height;
    struct Candidate {
        cv::Point2d at;  // window pixels
        double likeness;
        int stretch;
    };
    std::vector<Candidate> candidates;
    cv::Mat correlation;
    const int x0 = static_cast<int>(std::ceil(box.x / unit)), x1 = static_cast<int>((box.x + box.width) / unit);
    const int y0 = static_cast<int>(std::ceil(box.y / unit)), y1 = static_cast<int>((box.y + box.height) / unit);
    for (int y = y0 + kChoiceStep / 2; y <= y1; y += kChoiceStep) {
        for (int x = x0 + kChoiceStep / 2; x <= x1; x += kChoiceStep) {
            const cv::Rect own(x - c, y - c, side, side);
            if ((own & frame) != own) continue;
            cv::Scalar mean, sdev;
            cv::meanStdDev(level(own), mean, sdev);
            if (sdev[0] < kMinPatchContrast) continue;
            const cv::Rect around = cv::Rect(x - c - kChoiceReach, y - c - kChoiceReach, side + 2 * kChoiceReach,
                                             side + 2 * kChoiceReach) & frame;
            cv::matchTemplate(level(around), level(own), correlation, cv::TM_CCOEFF_NORMED);
            const cv::Point self(own.x - around.x, own.y - around.y);
            cv::rectangle(correlation, cv::Rect(self.x - kChoiceExclusion, self.y - kChoiceExclusion,
                                                2 * kChoiceExclusion + 1, 2 * kChoiceExclusion + 1),
                          cv::Scalar(-1), cv::FILLED);
            double likeness = 0;
            cv::minMaxLoc(correlation, nullptr, &likeness);
            const double along = wide ? (x * unit - box.x) / box.width : (y * unit - box.y) / box.height;
            const int stretch = std::clamp(static_cast<int>(along * kMaxPatches), 0, kMaxPatches - 1);
            candidates.push_back({cv::Point2d(x * unit, y * unit), likeness, stretch});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.likeness < b.likeness; });
    std::vector<cv::Point2d> points;
    std::vector<bool> taken(kMaxPatches, false);
    for (const Candidate& k : candidates) {
        if (k.likeness > kMaxLikeness || taken[static_cast<size_t>(k.stretch)]) continue;
        taken[static_cast<size_t>(k.stretch)] = true;
        points.push_back(k.at);
    }
    return points;
}

// toOut moved so that it takes point t to (c, c), the centre of a patch of side 2c + 1.
cv::Mat centred_on(const cv::Mat& toOut, const cv::Point2d& t, int c) {
    cv::Mat m = toOut.clone();
    const cv::Point2d q = map_point(toOut, t);
    m.at<double>(0, 2) += c - q.x;
    m.at<double>(1, 2) += c - q.y;
    return m;
}

// Sub-pixel position of a correlation peak at `at` (not on the map's border), in map pixels.
cv::Point2d peak_position(const cv::Mat& correlation, const cv::Point& at) {
    const float* row = correlation.ptr<float>(at.y);
    const double dx = parabola_peak(row[at.x - 1], row[at.x], row[at.x + 1]);
    const double dy = parabola_peak(correlation.at<float>(at.y - 1, at.x), row[at.x], correlation.at<float>(at.y + 1, at.x));
    return cv::Point2d(at.x + dx, at.y + dy);
}

bool on_border(const cv::Mat& correlation, const cv::Point& at) {
    return at.x == 0 || at.y == 0 || at.x == correlation.cols - 1 || at.y == correlation.rows - 1;
}

// Where the image may show template point t: the patch rendered through toImage (template window
// to image pixels) at `reduction` is searched within `radius` pixels of where toImage puts t.
// Appends the image position of its correlation peak when that reaches minPeak inside the search,
// and with secondPeak also that of a second peak nearly as high. Returns -1 for a flat patch (not
// searched), else the number of positions appended.
int search_patch(const cv::Mat& image, const PrintedArea& area, const cv::Mat& toImage, double reduction,
                 const cv::Point2d& t, int side, int radius, double minPeak, bool secondPeak, cv::Mat& patch,
                 cv::Mat& correlation, std::vector<cv::Point2d>& found) {
    const int c = side / 2;
    area.render(centred_on(toImage, t, c), reduction, cv::Size(side, side), patch);
    cv::Scalar mean, sdev;
    cv::meanStdDev(patch, mean, sdev);
    if (sdev[0] < kMinPatchContrast) return -1;
    const cv::Point2d q = map_point(toImage, t);
    const int left = static_cast<int>(std::lround(q.x)) - c - radius;
    const int top = static_cast<int>(std::lround(q.y)) - c - radius;
    const cv::Rect search = cv::Rect(left, top, side + 2 * radius, side + 2 * radius) & cv::Rect(0, 0, image.cols, image.rows);
    if (search.width < side + 2 || search.height < side + 2) return 0;
    cv::matchTemplate(image(search), patch, correlation, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(correlation, nullptr, &best, nullptr, &at);
    if (best < minPeak || on_border(correlation, at)) return 0;
    const cv::Point2d offset(search.x + c, search.y + c);
    found.push_back(peak_position(correlation, at) + offset);
    if (!secondPeak) return 1;
    cv::rectangle(correlation, cv::Rect(at.x - kMinPeakSeparation, at.y - kMinPeakSeparation, 2 * kMinPeakSeparation + 1,
                                        2 * kMinPeakSeparation + 1), cv::Scalar(-1), cv::FILLED);
    double second = 0;
    cv::minMaxLoc(correlation, nullptr, &second, nullptr, &at);
    if (second < std::max(minPeak, best - kMaxSecondPeakDrop) || on_border(correlation, at)) return 1;
    found.push_back(peak_position(correlation, at) + offset);
    return 2;
}

// Searches every patch and fits a similarity to the positions found: template-window pixels to
// scan-window pixels (`unit` scan pixels per image pixel). Returns the patches with a position
// that agrees with the fit (0 without a fit) and counts the patches searched.
int fit_patches(const cv::Mat& image, double unit, const PrintedArea& area, const cv::Mat& toImage, double reduction,
                const std::vector<cv::Point2d>& grid, int side, int radius, double minPeak, bool secondPeaks,
                double thresh, cv::Mat& fitted, int& searched) {
    std::vector<cv::Point2f> from, to;
    std::vector<size_t> owner;  // the patch of each position
    std::vector<cv::Point2d> found;
    cv::Mat patch, correlation;
    searched = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
        found.clear();
        if (search_patch(image, area, toImage, reduction, grid[i], side, radius, minPeak, secondPeaks, patch,
                         correlation, found) < 0)
            continue;
        ++searched;
        for (const cv::Point2d& q : found) {
            from.emplace_back(static_cast<float>(grid[i].x), static_cast<float>(grid[i].y));
            to.emplace_back(static_cast<float>(q.x * unit), static_cast<float>(q.y * unit));
            owner.push_back(i);
        }
    }
    if (from.size() < 2) return 0;
    cv::Mat inliers;
    fitted = cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, thresh, kFitIterations, kFitConfidence,
                                         kFitRefinements);
    if (fitted.empty()) return 0;
    std::vector<bool> agrees(grid.size(), false);
    for (size_t k = 0; k < owner.size(); ++k)
        if (inliers.at<uchar>(static_cast<int>(k))) agrees[owner[k]] = true;
    return static_cast<int>(std::count(agrees.begin(), agrees.end(), true));
}

}  // namespace

PrintedArea::PrintedArea(const cv::Mat& window, const cv::Rect2d& box) : box_(box) {
    cv::Mat level;
    // Blurred as every window is before it is described: the scan's print is never sharper.
    blur_for_features(window, level);
    levels_.push_back(level);
    while (std::min(level.cols, level.rows) / 2 >= kMinLevelSide) {
        cv::Mat next;
        cv::pyrDown(level, next);
        levels_.push_back(next);
        level = next;
    }
    if (levels_.size() > static_cast<size_t>(kChoiceLevel)) patchPoints_ = choose_patch_points(levels_[kChoiceLevel], box_);
}

std::shared_ptr<const PrintedArea> make_printed_area(const cv::Mat& window, const cv::Rect2d& box) {
    if (std::max(box.width, box.height) < kMinPrintedPatches * kPatchExtent / 2) return nullptr;
    auto area = std::make_shared<const PrintedArea>(window, box);
    if (area->patch_points().size() < kMinPrintedPatches) return nullptr;
    return area;
}

void PrintedArea::render(const cv::Mat& toOut, double reduction, const cv::Size& size, cv::Mat& out) const {
    // The coarsest level still at least as fine as out; pyrDown centres level k's pixel x on the
    // template's 2^k x.
    int k = reduction > 0 ? static_cast<int>(std::floor(std::log2(1.0 / reduction))) : 0;
    k = std::clamp(k, 0, static_cast<int>(levels_.size()) - 1);
    cv::Mat fromLevel = toOut.clone();
    fromLevel.colRange(0, 2) *= static_cast<double>(1 << k);
    cv::warpAffine(levels_[static_cast<size_t>(k)], out, fromLevel, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
}

bool locate_printed_area(const cv::Mat& scanWindow, const PrintedArea& area, const cv::Mat& predicted, double scale,
                         cv::Mat& fitted, int& agreeing) {
    const std::vector<cv::Point2d>& grid = area.patch_points();
    const int coarseSide = odd_side(kPatchExtent * scale / (1 << kCoarseLevels));
    const int fineSide = odd_side(kPatchExtent * scale);
    cv::Mat coarse = scanWindow;
    for (int i = 0; i < kCoarseLevels; ++i) cv::pyrDown(coarse, coarse);
    const double unit = static_cast<double>(1 << kCoarseLevels);
    const cv::Mat toCoarse = predicted / unit;
    const int reach = static_cast<int>(std::ceil(kSearchReach / unit));

    cv::Mat first;
    int searched = 0;
    const int coarseAgreeing = fit_patches(coarse, unit, area, toCoarse, scale / unit, grid, coarseSide, reach,
                                           kMinCoarseCorrelation, true, kCoarseFitThresh, first, searched);
    if (!enough_area_inliers(coarseAgreeing, static_cast<size_t>(searched))) return false;

    cv::Mat second;
    const int fineAgreeing = fit_patches(scanWindow, 1.0, area, first, scale, grid, fineSide, kFineRadius,
                                         kMinFineCorrelation, false, kFineFitThresh, second, searched);
    // The print must be there at the scan's resolution too: a window of other print that the blurred
    // patches happened to fit (another page's header in the same place) fails here.
    if (!(fineAgreeing > std::max(kMinAreaInliers, kMinFineAgreeingShare * searched))) return false;
    fitted = second;
    agreeing = fineAgreeing;
    return true;
}

}  // namespace quarn
