// Template-to-scan point pairs from the printed cross marks of one template page.
#include "common/opencv_util.h"
#include "registration/cross_detector.h"
#include "registration/page_matcher.h"

namespace {

// Search window side, in template pixels.
constexpr double kCrossWindow = 200;

// CrossDetector(n, a0, step, gap, nearlyFull, armLength, cornerPercent) as used for the
// template's cross marks: 31 angles from -7.5 to 7.5 degrees.
constexpr int kAngleHalfCount = 15;
constexpr double kAngleStart = 0;
constexpr double kAngleStep = 0.5;
constexpr int kArmGap = 4;
constexpr int kNearlyFullArm = 15;
constexpr int kArmLength = 20;
constexpr int kCornerPercent = 80;

// An arm of the template page as it appears in a scan of the given orientation.
int turn_arm(int bit, int orientation)
{
    // up, down, left, right
    static const int kTurned[4][4] = {
        {kCrossArmLeft, kCrossArmRight, kCrossArmDown, kCrossArmUp},   // 2: counter-clockwise
        {kCrossArmDown, kCrossArmUp, kCrossArmRight, kCrossArmLeft},    // 4: upside down
        {kCrossArmRight, kCrossArmLeft, kCrossArmUp, kCrossArmDown},    // 8: clockwise
        {kCrossArmUp, kCrossArmDown, kCrossArmLeft, kCrossArmRight},    // 1: upright
    };
    // Any orientation other than 2, 4 or 8 falls through to the last row, so its arms stay as they
    // are.
    const int row = orientation == 2 ? 0 : orientation == 4 ? 1 : orientation == 8 ? 2 : 3;
    // Expects exactly one arm bit: whatever is not up, down or left is taken as right.
    const int arm = bit == kCrossArmUp ? 0 : bit == kCrossArmDown ? 1 : bit == kCrossArmLeft ? 2 : 3;
    return kTurned[row][arm];
}

// Turns each arm on its own and joins the results, so up and right at orientation 2 become left
// and up. A sign of 0 stays 0, and bits outside the four arms are dropped.
int turn_sign(int sign, int orientation)
{
    int out = 0;
    for (int bit : {kCrossArmUp, kCrossArmDown, kCrossArmLeft, kCrossArmRight})
        if (sign & bit) out |= turn_arm(bit, orientation);
    return out;
}

}  // namespace

CrossDetector CPageMatcher::cross_mark_detector()
{
    return CrossDetector(kAngleHalfCount, kAngleStart, kAngleStep, kArmGap, kNearlyFullArm, kArmLength,
                         kCornerPercent);
}

// Appends to the four output vectors in step, one entry in each per accepted cross, and clears
// none of them, so entries from earlier calls stay.
int CPageMatcher::match_location_crosses(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                                         double scale, int orientation,
                                         std::vector<cv::Point2d>& vecRelationKey,
                                         std::vector<cv::Point2d>& vecRelationValue,
                                         std::vector<int>& vecRelationIndex,
                                         std::vector<preinfo::LocationCrossPoint>& found,
                                         int labelBase)
{
    // Truncated to whole pixels: a scale of 0.504 gives 100, not 100.8, and a half side of 50.
    const int d = static_cast<int>(kCrossWindow * scale);
    const double half = d / 2.0;
    crossDetector_.set_plain(exhaustiveSearch);
    for (size_t i = 0; i < page.vecLocationCrossPoint.size(); ++i) {
        const preinfo::LocationCrossPoint& mark = page.vecLocationCrossPoint[i];
        const cv::Point2d e = quarn::expected_scan_point(mark.box.centerx, mark.box.centery,
                                                         page.width, page.height, scale, orientation);
        cv::Rect window = quarn::window_around(e.x, e.y, half, half, gray.cols, gray.rows);
        clamp_rect(window, gray.cols, gray.rows);

        // Declared inside the loop so that crosses found for one mark are not paired with the
        // next.
        std::vector<SelfCross> vecCrosses;
        crossDetector_.detect(gray, window, vecCrosses);

        const int expected = turn_sign(mark.sign, orientation);
        for (const SelfCross& c : vecCrosses) {
            // The arms must agree exactly; a cross with one arm more or fewer is passed over.
            if (c.nSign != expected) continue;
            // Every agreeing cross is kept, not just the nearest, so one mark can give several
            // pairs with the same key.
            vecRelationKey.emplace_back(mark.box.centerx, mark.box.centery);
            vecRelationValue.emplace_back(c.x, c.y);
            preinfo::LocationCrossPoint fc;
            fc.box.centerx = c.x;
            fc.box.centery = c.y;
            fc.box.width = 0;
            fc.box.height = 0;
            // The sign is stored as seen in the scan, already turned, not as the template has it.
            fc.sign = expected;
            found.push_back(fc);
            // With labelBase 10, each pair from the third mark gets label 12.
            vecRelationIndex.push_back(labelBase + static_cast<int>(i));
        }
    }
    // Also 0 when no cross agreed; only the vectors show whether pairs were added.
    return 0;
}
