// Detector of printed cross marks: two dark strokes meeting at right angles, with two to four
// arms (plus, T and L shapes). Each candidate pixel is tested under a list of small rotations.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Arm bits of a cross mark.
constexpr int kCrossArmUp = 1;
constexpr int kCrossArmDown = 2;
constexpr int kCrossArmLeft = 4;
constexpr int kCrossArmRight = 8;

// One detected mark: its arm bits and its centre in the coordinates of the whole image.
struct SelfCross {
    int nSign = 0;
    int x = 0;
    int y = 0;
};

class CrossDetector {
public:
    // n: extra angles on each side of a0, spaced by step degrees (2n + 1 angles in all);
    // gap: light pixels in a row an arm may cross; nearlyFull: an arm longer than this but short
    // of armLength makes the candidate ambiguous; armLength: length an arm must reach;
    // cornerPercent: share of light pixels required in each corner region (0 disables the test).
    CrossDetector(int n, double a0, double step, int gap, int nearlyFull, int armLength,
                  int cornerPercent);
    ~CrossDetector();

    // Appends the marks found in roi of a single-channel 8-bit image. Raises an OpenCV assertion
    // error for an image with more than one channel. Returns 0.
    int detect(const cv::Mat& image, const cv::Rect& roi, std::vector<SelfCross>& crosses);

    const std::vector<double>& angles() const { return vecAngles; }

private:
    struct Candidate {
        int x = 0;
        int y = 0;
        int nSign = 0;
    };

    bool quick_test(const cv::Mat& bin, int x, int y) const;
    // The mark of a start pixel that passed both tests: the mean position (in roi coordinates) and
    // the joined arm bits of it and of the untested neighbours within the merge radius that pass
    // the full test; marks them and the start pixel handled.
    SelfCross merge_neighbours(const cv::Mat& bin, cv::Mat& handledMask, const Candidate& start) const;
    // pixel: the byte that must be 0 for the test to run (start pixels: the binary value,
    // neighbours: their handled flag).
    bool full_test(const cv::Mat& bin, int x, int y, unsigned char pixel, Candidate& out) const;
    // offsets: the arm's entry of vecArmOffsets for the angle.
    int walk_arm(const cv::Mat& bin, int x, int y, const cv::Point* offsets) const;
    bool corner_passes(const cv::Mat& bin, int x, int y, int su, int sv, double c) const;

    // Unit steps of the arms up, down, left and right, one per entry of vecAngles.
    std::vector<double> vecAngles;
    std::vector<cv::Point2d> vecArmSteps[4];
    // Per arm, the rounded offsets of steps 1 to nArmLength at each angle in turn; the cosine of
    // each angle.
    std::vector<cv::Point> vecArmOffsets[4];
    std::vector<double> vecCos;
    int nArmLength = 0;
    int nGap = 0;
    int nNearlyFull = 0;
    int nCornerPercent = 0;
};
